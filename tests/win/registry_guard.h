// Test helpers that change a registry value or key of the Wine prefix for
// one test and put it back as it was when the test ends.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "lib/handle.h"
#include "lib/text.h"

namespace testsupport {

// Remembers a value (or that it was missing) and restores it on destruction.
class SavedRegistryValue {
 public:
  SavedRegistryValue(HKEY root, std::string subkey, std::string name)
      : root_(root), subkey_(std::move(subkey)), name_(std::move(name)) {
    palisade::OwnedKey key;
    if (RegOpenKeyExA(root_, subkey_.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return;
    keyExisted_ = true;
    DWORD size = 0;
    if (RegQueryValueExA(key.get(), name_.c_str(), nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
      data_.assign(size, '\0');
      existed_ = RegQueryValueExA(key.get(), name_.c_str(), nullptr, &type_, reinterpret_cast<BYTE*>(data_.data()),
                                  &size) == ERROR_SUCCESS;
      data_.resize(size);
    }
  }
  ~SavedRegistryValue() {
    if (!keyExisted_) {
      RegDeleteTreeA(root_, subkey_.c_str());
      return;
    }
    palisade::OwnedKey key;
    if (RegOpenKeyExA(root_, subkey_.c_str(), 0, KEY_SET_VALUE, key.out()) != ERROR_SUCCESS) return;
    if (existed_)
      RegSetValueExA(key.get(), name_.c_str(), 0, type_, reinterpret_cast<const BYTE*>(data_.data()), data_.size());
    else
      RegDeleteValueA(key.get(), name_.c_str());
  }
  SavedRegistryValue(const SavedRegistryValue&) = delete;
  SavedRegistryValue& operator=(const SavedRegistryValue&) = delete;

  bool set(const std::string& text, DWORD type = REG_SZ) {
    palisade::OwnedKey key;
    if (RegCreateKeyExA(root_, subkey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.out(), nullptr) !=
        ERROR_SUCCESS)
      return false;
    return RegSetValueExA(key.get(), name_.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          text.size() + 1) == ERROR_SUCCESS;
  }
  void remove() {
    palisade::OwnedKey key;
    if (RegOpenKeyExA(root_, subkey_.c_str(), 0, KEY_SET_VALUE, key.out()) != ERROR_SUCCESS) return;
    RegDeleteValueA(key.get(), name_.c_str());
  }

 private:
  HKEY root_;
  std::string subkey_;
  std::string name_;
  bool keyExisted_ = false;
  bool existed_ = false;
  DWORD type_ = REG_SZ;
  std::string data_;
};

// Remembers a key of values (its subkeys are not kept) and puts it back as
// it was on destruction: removed when it did not exist, else with exactly
// the values it had.
class SavedRegistryKey {
 public:
  SavedRegistryKey(HKEY root, std::string subkey) : root_(root), subkey_(std::move(subkey)) {
    palisade::OwnedKey key;
    if (RegOpenKeyExA(root_, subkey_.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return;
    existed_ = true;
    for (DWORD index = 0;; ++index) {
      wchar_t name[16384];
      DWORD nameLength = 16384, type = 0, size = 0;
      if (RegEnumValueW(key.get(), index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
      Value value{std::wstring(name, nameLength), type, std::string(size, '\0')};
      nameLength = 16384;
      RegEnumValueW(key.get(), index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(value.data.data()),
                    &size);
      values_.push_back(value);
    }
  }
  ~SavedRegistryKey() {
    RegDeleteTreeA(root_, subkey_.c_str());
    if (!existed_) return;
    palisade::OwnedKey key;
    if (RegCreateKeyExA(root_, subkey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.out(), nullptr) !=
        ERROR_SUCCESS)
      return;
    for (const Value& value : values_)
      RegSetValueExW(key.get(), value.name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                     DWORD(value.data.size()));
  }
  SavedRegistryKey(const SavedRegistryKey&) = delete;
  SavedRegistryKey& operator=(const SavedRegistryKey&) = delete;

 private:
  struct Value {
    std::wstring name;
    DWORD type;
    std::string data;
  };
  HKEY root_;
  std::string subkey_;
  bool existed_ = false;
  std::vector<Value> values_;
};

// A text value read outside the layer; empty when missing.
inline std::string registryText(HKEY root, const std::string& subkey, const std::string& name) {
  char buffer[4096];
  DWORD size = sizeof(buffer);
  if (RegGetValueA(root, subkey.c_str(), name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                   nullptr, buffer, &size) != ERROR_SUCCESS)
    return std::string();
  return std::string(buffer);
}

}  // namespace testsupport
