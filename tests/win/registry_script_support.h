// Helpers of the registry-stage tests: keys removed when a test ends, and
// values read back through the system, outside the registry layer.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

#include "lib/handle.h"
#include "lib/text.h"

namespace registrytest {

using palisade::String;

// Removes a key tree when the test ends, whatever happened.
class ScopedKey {
 public:
  ScopedKey(HKEY root, String subkey) : root_(root), subkey_(std::move(subkey)) { RegDeleteTreeA(root_, subkey_.c_str()); }
  ~ScopedKey() { RegDeleteTreeA(root_, subkey_.c_str()); }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  const String& path() const { return subkey_; }

 private:
  HKEY root_;
  String subkey_;
};

struct RawValue {
  LONG result = ERROR_FILE_NOT_FOUND;
  DWORD type = 0;
  std::string bytes;
};

// The value as the system holds it, through the single-byte call (which
// converts texts back to Windows-1252); a text's terminating zero, which the
// system adds, is dropped.
inline RawValue readRaw(HKEY root, const String& subkey, const char* name) {
  RawValue raw;
  palisade::OwnedKey key;
  raw.result = RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, key.out());
  if (raw.result != ERROR_SUCCESS) return raw;
  char buffer[4096];
  DWORD size = sizeof(buffer);
  raw.result = RegQueryValueExA(key.get(), name, nullptr, &raw.type, reinterpret_cast<BYTE*>(buffer), &size);
  if (raw.result != ERROR_SUCCESS) return raw;
  raw.bytes.assign(buffer, size);
  const bool text = raw.type == REG_SZ || raw.type == REG_EXPAND_SZ;
  if (text && !raw.bytes.empty() && raw.bytes.back() == '\0') raw.bytes.pop_back();
  return raw;
}

inline bool keyExists(HKEY root, const String& subkey) {
  palisade::OwnedKey key;
  return RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, key.out()) == ERROR_SUCCESS;
}

inline String bytes(std::initializer_list<int> values) {
  String out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

inline String uniqueName(const char* what) {
  return palisade::format("PalisadeTest-%s-%lu", what, static_cast<unsigned long>(GetCurrentProcessId()));
}

// Creates the key when needed and writes a text value through the system.
inline bool writeText(HKEY root, const String& subkey, const char* name, const String& text) {
  palisade::OwnedKey key;
  if (RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.out(), nullptr) != ERROR_SUCCESS)
    return false;
  return RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

// A text value; "<missing>" when there is none.
inline String readText(HKEY root, const String& subkey, const char* name) {
  const RawValue raw = readRaw(root, subkey, name);
  return raw.result == ERROR_SUCCESS ? raw.bytes : String("<missing>");
}

}  // namespace registrytest
