// The registry access layer: every registry change of the installer and the
// uninstaller goes through a `RegistryKey`. Windows only (the path syntax and
// the constants are in lib/registry_path.h).
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "lib/registry_path.h"
#include "lib/text.h"

#ifdef _WIN32
namespace palisade {

// A value to write: none (the value is deleted), a number or a text.
using RegistryVariant = std::variant<std::monostate, int32_t, String>;

// Texts are written and read as bytes: with the Wide flag a name or a text
// holds UTF-16 code units as bytes (little-endian, no terminator), as the
// File layer's wide paths do.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens (all access, or read only with RegistryExists::ReadOnly) and closes
  // again; the system error stays set on failure. An empty subkey fails with
  // ERROR_INVALID_PARAMETER.
  static bool exists(RegistryRoot root, const String& subkey, uint32_t flags = 0);

  // Results: 0 failed, 1 opened an existing key, 2 created a new key. Unless
  // RegistryOpen::NoPush, the current key is kept on the parent stack.
  int open(RegistryRoot root, const String& subkey, uint32_t openFlags, uint32_t rights);
  // Relative to the current key; ERROR_INVALID_HANDLE when none is open.
  int openSubkey(const String& subkey, uint32_t openFlags, uint32_t rights);
  // Path syntax A; ERROR_BAD_PATHNAME when no root fits.
  int openPath(const String& path, uint32_t openFlags, uint32_t rights);
  // Closes the current key and returns to the one it came from.
  void close();
  void closeAll();

  bool isOpen() const { return handle_ != nullptr; }
  void* handle() const { return handle_; }
  // The root's long name, a backslash and the subkey path.
  const String& path() const { return path_; }

  String readText(const String& name, const String& defaultValue = String(), uint32_t flags = 0);
  int32_t readNumber(const String& name, int32_t defaultValue = 0, uint32_t flags = 0);
  double readDouble(const String& name, double defaultValue = 0.0);
  bool readBool(const String& name, bool defaultValue = false);
  bool readMultiString(const String& name, std::vector<String>& list, uint32_t flags = 0);
  bool valueExists(const String& name);
  bool valueExistsWide(const std::u16string& name);

  bool writeText(const String& name, const String& text, uint32_t flags = 0);
  bool writeNumber(const String& name, int32_t value, uint32_t flags = 0);
  bool writeValue(const String& name, const RegistryVariant& value, uint32_t flags = 0);
  bool writeDouble(const String& name, double value);
  bool writeBool(const String& name, bool value);
  bool writeMultiString(const String& name, const std::vector<String>& items, uint32_t flags = 0);

  // RegistryDeleteResult: 1 deleted, 2 not there (or no key open), 3 failed.
  int deleteValue(const String& name);
  // 1 deleted, 2 not found (or no key open), 3 failed, 4 not empty (only
  // with RegistryDelete::OnlyIfEmpty); without that flag the whole tree goes.
  int deleteKey(const String& name, uint32_t flags = 0);

  bool hasSubkeys();
  // No subkeys and no values.
  bool isEmpty();
  bool enumerateSubkeys(std::vector<String>& names);

 private:
  struct Level {
    void* handle;
    String path;
    uint32_t rights;
  };
  bool query(const String& name, uint32_t flags, unsigned long& type, String& data);
  bool setValue(const String& name, unsigned long type, const String& data, uint32_t flags);
  int adopt(void* handle, String path, uint32_t rights, unsigned long disposition, uint32_t openFlags);

  void* handle_ = nullptr;
  String path_;
  uint32_t rights_ = 0;
  std::vector<Level> parents_;
};

// Deletions by name, each opening the parent with read, write and delete
// rights (plus the view bits of `rights`); results as RegistryKey::deleteKey.
// Path syntax B; 5 when the path has no valid root.
int deleteRegistryKeyByPath(const String& path, uint32_t flags, uint32_t rights);
int deleteRegistryKeyUnder(RegistryRoot root, const String& parentPath, const String& name, uint32_t flags,
                           uint32_t rights);
int deleteRegistryKeyFullName(RegistryRoot root, const String& path, uint32_t flags, uint32_t rights);

// The same change under every user profile's hive (HKEY_USERS\<profile>).
// `path` is relative to the hive; the view bits of `rights` pass through. A
// profile whose hive is not loaded is skipped. True only when no profile
// failed; false (and nothing done) when no profile can be listed.
std::vector<String> userProfiles();
bool allUsersCreateKey(const String& path, uint32_t rights);
bool allUsersWriteValue(const String& path, const String& name, const RegistryVariant& value, uint32_t valueFlags,
                        uint32_t rights);
bool allUsersDeleteValue(const String& path, const String& name, uint32_t flags, uint32_t rights);
bool allUsersDeleteKey(const String& path, uint32_t flags, uint32_t rights);

// The error box of RegistryOpen::ErrorBox and RegistryDelete::ErrorBox: the
// system's text of the last error, captioned "Registry Error". Tests replace
// the display; nullptr restores the message box.
using RegistryErrorDisplay = void (*)(const String& text);
void setRegistryErrorDisplay(RegistryErrorDisplay display);
void showRegistryError();

}  // namespace palisade
#endif
