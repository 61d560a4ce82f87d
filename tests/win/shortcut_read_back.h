// Reads a saved shell link back through the shell (IShellLinkW and
// IPersistFile). COM must be initialised on the calling thread.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "lib/handle.h"
#include "win/scratch_folder.h"
#include "win/support/process.h"

namespace testsupport {

struct LinkFields {
  bool loaded = false;
  std::string target, arguments, workingFolder, icon;
  int iconIndex = -1;
  int showCommand = -1;
};

inline LinkFields readLink(const std::string& path) {
  LinkFields fields;
  palisade::OwnedCom<IShellLinkW> owned;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(owned.out()))))
    return fields;
  IShellLinkW* const link = owned.get();
  palisade::OwnedCom<IPersistFile> file;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out())))) {
    if (SUCCEEDED(file.get()->Load(widen(path).c_str(), STGM_READ))) {
      fields.loaded = true;
      wchar_t buffer[MAX_PATH * 2] = {};
      if (SUCCEEDED(link->GetPath(buffer, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) fields.target = narrow1252(buffer);
      buffer[0] = 0;
      if (SUCCEEDED(link->GetArguments(buffer, MAX_PATH * 2))) fields.arguments = narrow1252(buffer);
      buffer[0] = 0;
      if (SUCCEEDED(link->GetWorkingDirectory(buffer, MAX_PATH * 2))) fields.workingFolder = narrow1252(buffer);
      buffer[0] = 0;
      if (SUCCEEDED(link->GetIconLocation(buffer, MAX_PATH * 2, &fields.iconIndex))) fields.icon = narrow1252(buffer);
    }
  }
  // Wine's link object does not give the saved show command back, so it is
  // read from the file's header (the ShowCommand field at offset 60).
  const std::string bytes = readWholeFile(widen(path));
  if (bytes.size() >= 64)
    fields.showCommand = static_cast<unsigned char>(bytes[60]) | static_cast<unsigned char>(bytes[61]) << 8 |
                         static_cast<unsigned char>(bytes[62]) << 16 | static_cast<unsigned char>(bytes[63]) << 24;
  return fields;
}

}  // namespace testsupport
