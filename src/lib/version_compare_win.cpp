#include <windows.h>

#include <vector>

#include "lib/path.h"
#include "lib/system_functions_win.h"
#include "lib/version_compare.h"

namespace palisade {

namespace {

// The version library is not one of the system's known libraries, so it is
// loaded from the system folder when first needed instead of imported.
struct VersionFunctions {
  decltype(&GetFileVersionInfoSizeA) infoSizeA = nullptr;
  decltype(&GetFileVersionInfoSizeW) infoSizeW = nullptr;
  decltype(&GetFileVersionInfoA) infoA = nullptr;
  decltype(&GetFileVersionInfoW) infoW = nullptr;
  decltype(&VerQueryValueA) queryA = nullptr;
  decltype(&VerQueryValueW) queryW = nullptr;
};

// Null when the library or one of its functions is missing.
const VersionFunctions* versionFunctions() {
  static const VersionFunctions functions = [] {
    VersionFunctions loaded;
    HMODULE module = loadSystemLibrary("version.dll");
    if (!module) return loaded;
    takeProcedure(module, "GetFileVersionInfoSizeA", loaded.infoSizeA);
    takeProcedure(module, "GetFileVersionInfoSizeW", loaded.infoSizeW);
    takeProcedure(module, "GetFileVersionInfoA", loaded.infoA);
    takeProcedure(module, "GetFileVersionInfoW", loaded.infoW);
    takeProcedure(module, "VerQueryValueA", loaded.queryA);
    takeProcedure(module, "VerQueryValueW", loaded.queryW);
    return loaded;
  }();
  const bool complete = functions.infoSizeA && functions.infoSizeW && functions.infoA && functions.infoW &&
                        functions.queryA && functions.queryW;
  return complete ? &functions : nullptr;
}

// The first translation of the resource: language and code page.
bool firstTranslation(const VersionFunctions& api, const void* block, bool wide, WORD& language, WORD& codePage) {
  void* value = nullptr;
  UINT length = 0;
  const BOOL found = wide ? api.queryW(block, L"\\VarFileInfo\\Translation", &value, &length)
                          : api.queryA(block, "\\VarFileInfo\\Translation", &value, &length);
  if (!found || !value || length < 2 * sizeof(WORD)) return false;
  language = static_cast<const WORD*>(value)[0];
  codePage = static_cast<const WORD*>(value)[1];
  return true;
}

// The characters of a text that the resource reports, kept inside the block.
UINT charactersInside(const std::vector<unsigned char>& block, const void* value, UINT length, size_t unit) {
  const unsigned char* start = static_cast<const unsigned char*>(value);
  if (start < block.data() || start >= block.data() + block.size()) return 0;
  const size_t available = static_cast<size_t>(block.data() + block.size() - start) / unit;
  return length < available ? length : static_cast<UINT>(available);
}

}  // namespace

String fileVersion(const String& path) {
  // A "|" path goes through the wide functions; the version text itself is
  // plain ASCII in practice and is brought back to 8 bits.
  const VersionFunctions* functions = versionFunctions();
  if (!functions) return String();
  const VersionFunctions& api = *functions;
  const bool wide = isUtf8Path(path);
  const std::u16string widePath = wide ? toWidePath(path) : std::u16string();
  DWORD ignored = 0;
  const DWORD size = wide ? api.infoSizeW(wideChars(widePath), &ignored)
                          : api.infoSizeA(path.c_str(), &ignored);
  if (size == 0) return String();
  std::vector<unsigned char> block(size);
  const BOOL read = wide ? api.infoW(wideChars(widePath), 0, size, block.data())
                         : api.infoA(path.c_str(), 0, size, block.data());
  if (!read) return String();

  WORD language = 0, codePage = 0;
  if (!firstTranslation(api, block.data(), wide, language, codePage)) return String();
  const String query = format("\\StringFileInfo\\%04x%04x\\FileVersion", language, codePage);

  void* value = nullptr;
  UINT length = 0;
  String text;
  if (wide) {
    const std::u16string wideQuery = ansiToWide(query);
    if (!api.queryW(block.data(), wideChars(wideQuery), &value, &length) || !value) return String();
    const char16_t* characters = static_cast<const char16_t*>(value);
    std::u16string versionText(characters, charactersInside(block, value, length, sizeof(char16_t)));
    versionText.resize(std::char_traits<char16_t>::length(versionText.c_str()));
    text = wideToAnsi(versionText);
  } else {
    if (!api.queryA(block.data(), query.c_str(), &value, &length) || !value) return String();
    // The length counts characters, the terminator included or not.
    text.assign(static_cast<const char*>(value), charactersInside(block, value, length, 1));
    text.resize(std::char_traits<char>::length(text.c_str()));
  }
  return normalizeFileVersion(text);
}

}  // namespace palisade
