// Reads an extended dialog template (DLGTEMPLATEEX and its items) from the
// bytes of a dialog resource, so that tests can check a template's layout as
// it was compiled.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct DialogItem {
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, width = 0, height = 0;
  DWORD id = 0;
  std::wstring className;  // predefined classes by name: "Button", "Edit", "Static", ...
  std::wstring text;
};

struct DialogTemplate {
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, width = 0, height = 0;
  std::wstring caption;
  WORD pointSize = 0;
  std::wstring typeface;
  std::vector<DialogItem> items;

  const DialogItem* item(DWORD id) const;
};

// nullopt when the bytes are not a well-formed extended template.
std::optional<DialogTemplate> parseDialogTemplateEx(const void* bytes, std::size_t size);

}  // namespace testsupport
