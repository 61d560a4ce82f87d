#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "lib/decimal.h"
#include "lib/fatal.h"
#include "lib/handle.h"
#include "lib/registry.h"
#include "lib/system_error.h"

namespace palisade {

namespace {

// Values larger than this are refused rather than read.
constexpr DWORD kMaxValueBytes = 0x100000;
// The first query of a value uses a buffer of this size.
constexpr DWORD kFirstQueryBytes = 32;
// The registry's longest key name, plus its terminator.
constexpr DWORD kKeyNameBuffer = 256;

// The predefined handles are constants of the system. A value outside the enumeration gives null.
HKEY rootHandle(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegistryRoot::Users: return HKEY_USERS;
    case RegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
    case RegistryRoot::DynData: return HKEY_DYN_DATA;
  }
  return nullptr;
}

HKEY asKey(void* handle) { return static_cast<HKEY>(handle); }

// A wide name or text given as UTF-16 bytes.
std::wstring wideFromBytes(const String& bytes) {
  // Two bytes make one UTF-16 unit, low byte first: 41 00 becomes 0x0041. An odd last byte is
  // dropped, so three bytes give one unit. The casts to unsigned char keep a byte such as 0xE9
  // from being sign-extended into the upper half.
  std::wstring wide(bytes.size() / 2, L'\0');
  for (size_t i = 0; i < wide.size(); ++i)
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return wide;
}

void defaultErrorDisplay(const String& text) {
  MessageBoxA(nullptr, text.c_str(), "Registry Error", MB_OK | MB_ICONERROR);
}

// Shared by the whole process and never null: setRegistryErrorDisplay turns null back into the
// default, so showRegistryError calls it without a test.
RegistryErrorDisplay gErrorDisplay = defaultErrorDisplay;

// RegDeleteKeyExA exists from Vista (and the 64-bit XP) on; it is needed only
// to reach a registry view other than the process's own.
using RegDeleteKeyExAFn = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);

// Deletes a single key without descending. RegDeleteKeyA has no way to name a view, so a request
// with a view bit goes to RegDeleteKeyExA, looked up at run time so that the program still loads
// on systems that lack it. When it is absent, the plain call is the fallback.
LONG deleteOneKey(HKEY parent, const String& name, uint32_t rights) {
  const uint32_t view = rights & RegistryRights::Views;
  if (view) {
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    auto deleteEx = advapi ? reinterpret_cast<RegDeleteKeyExAFn>(
                                 reinterpret_cast<void*>(GetProcAddress(advapi, "RegDeleteKeyExA")))
                           : nullptr;
    if (deleteEx) return deleteEx(parent, name.c_str(), view, 0);
  }
  return RegDeleteKeyA(parent, name.c_str());
}

// Deletes `name` below `parent` with everything under it: the subkeys first,
// depth first, then the key.
LONG deleteTree(HKEY parent, const String& name, uint32_t rights) {
  OwnedKey key;
  // The view bits must travel with each open, or the walk could look at the other view's copy of
  // the key.
  const REGSAM access = KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE | (rights & RegistryRights::Views);
  LONG result = RegOpenKeyExA(parent, name.c_str(), 0, access, key.out());
  if (result != ERROR_SUCCESS) return result;
  // Collect the names first: deleting while enumerating shifts the indexes.
  std::vector<String> children;
  char buffer[kKeyNameBuffer];
  for (DWORD index = 0;; ++index) {
    // The call overwrites length with the number of characters it stored, so it is set to the full
    // buffer size again for each index.
    DWORD length = kKeyNameBuffer;
    result = RegEnumKeyExA(key.get(), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) return result;
    children.emplace_back(buffer, length);
  }
  for (const String& child : children) {
    result = deleteTree(key.get(), child, rights);
    // A child that has vanished since it was listed is as good as deleted. Another error ends the
    // walk, and the children deleted before it stay deleted.
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) return result;
  }
  // The key is closed before it is deleted.
  key.reset();
  return deleteOneKey(parent, name, rights);
}

}  // namespace

void setRegistryErrorDisplay(RegistryErrorDisplay display) {
  gErrorDisplay = display ? display : defaultErrorDisplay;
}

// Shows the message of the current last error, so callers set that first. The code is saved at the
// start and put back at the end because the display may change it. Error 0 has an empty text and
// shows nothing.
void showRegistryError() {
  const DWORD error = GetLastError();
  String text = systemErrorText(error);
  if (!text.empty()) gErrorDisplay(text);
  SetLastError(error);
}

RegistryKey::~RegistryKey() { closeAll(); }

bool RegistryKey::exists(RegistryRoot root, const String& subkey, uint32_t flags) {
  // An empty subkey would name the root itself, so it is refused rather than reported as existing.
  if (subkey.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The test is an open with these rights, so a key that exists but denies them counts as missing.
  // With the default of all access, that can happen to a user who may only read the key; the
  // ReadOnly flag asks for less.
  const REGSAM rights = (flags & RegistryExists::ReadOnly) ? RegistryRights::ReadOnly : RegistryRights::All;
  OwnedKey key;
  const LONG result = RegOpenKeyExA(rootHandle(root), subkey.c_str(), 0, rights, key.out());
  if (result != ERROR_SUCCESS) {
    SetLastError(result);
    return false;
  }
  // Closed before the last error is set, so that closing cannot alter the code the caller reads.
  key.reset();
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Takes ownership of a freshly opened handle and makes it the current key. The previous key is
// pushed for close to return to, or closed for good with NoPush; parents already on the stack stay
// there either way. Returns 2 when the key was created and 1 when it existed, which leaves 0 to
// failOpen.
int RegistryKey::adopt(void* handle, String path, uint32_t rights, unsigned long disposition, uint32_t openFlags) {
  if (handle_) {
    if (openFlags & RegistryOpen::NoPush)
      RegCloseKey(asKey(handle_));
    else
      parents_.push_back({handle_, path_, rights_});
  }
  handle_ = handle;
  path_ = std::move(path);
  rights_ = rights;
  SetLastError(ERROR_SUCCESS);
  return disposition == REG_CREATED_NEW_KEY ? 2 : 1;
}

namespace {

// Opens or creates `subkey` below `parent`; 0 on failure with the last error
// set (and the box shown when asked for).
LONG openOrCreate(HKEY parent, const String& subkey, uint32_t openFlags, uint32_t rights, HKEY& key,
                  DWORD& disposition) {
  // RegOpenKeyExA reports no disposition, so this preset makes adopt return 1 for a plain open.
  disposition = REG_OPENED_EXISTING_KEY;
  if (openFlags & RegistryOpen::OpenOnly) return RegOpenKeyExA(parent, subkey.c_str(), 0, rights, &key);
  // A new key takes the default security it inherits from its parent.
  return RegCreateKeyExA(parent, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, rights, nullptr, &key,
                         &disposition);
}

// The common failure exit of the open methods. The code must be stored before the box is shown,
// since showRegistryError reads it from the last error. The current key and the stack are
// untouched, as adopt has not run.
int failOpen(LONG result, uint32_t openFlags) {
  SetLastError(result);
  if (openFlags & RegistryOpen::ErrorBox) showRegistryError();
  return 0;
}

}  // namespace

int RegistryKey::open(RegistryRoot root, const String& subkey, uint32_t openFlags, uint32_t rights) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  const LONG result = openOrCreate(rootHandle(root), subkey, openFlags, rights, key, disposition);
  if (result != ERROR_SUCCESS) return failOpen(result, openFlags);
  // Kept as text for messages: LocalMachine with "Software\X" gives
  // "HKEY_LOCAL_MACHINE\Software\X", and openSubkey("Y") then extends it to
  // "HKEY_LOCAL_MACHINE\Software\X\Y".
  String path = String(registryRootLongName(root)) + "\\" + subkey;
  return adopt(key, std::move(path), rights, disposition, openFlags);
}

int RegistryKey::openSubkey(const String& subkey, uint32_t openFlags, uint32_t rights) {
  // Without a current key there is nothing to open below, and a null parent must not reach the
  // system call.
  if (!handle_) return failOpen(ERROR_INVALID_HANDLE, openFlags);
  HKEY key = nullptr;
  DWORD disposition = 0;
  const LONG result = openOrCreate(asKey(handle_), subkey, openFlags, rights, key, disposition);
  if (result != ERROR_SUCCESS) return failOpen(result, openFlags);
  String path = path_ + "\\" + subkey;
  return adopt(key, std::move(path), rights, disposition, openFlags);
}

int RegistryKey::openPath(const String& path, uint32_t openFlags, uint32_t rights) {
  RegistryRoot root;
  String subkey;
  if (!parseRegistryPathA(path, root, subkey)) return failOpen(ERROR_BAD_PATHNAME, openFlags);
  return open(root, subkey, openFlags, rights);
}

// Closes the current key and makes the most recently pushed parent current again, with its own
// path and rights. Without a parent the object ends up empty; closing an empty object does
// nothing.
void RegistryKey::close() {
  if (!handle_) return;
  RegCloseKey(asKey(handle_));
  handle_ = nullptr;
  path_.clear();
  rights_ = 0;
  if (!parents_.empty()) {
    handle_ = parents_.back().handle;
    path_ = std::move(parents_.back().path);
    rights_ = parents_.back().rights;
    parents_.pop_back();
  }
}

// Ends because adopt pushes only non-null handles: handle_ becomes null exactly when the stack has
// run out.
void RegistryKey::closeAll() {
  while (handle_) close();
}

// ---------------------------------------------------------------- reading

bool RegistryKey::query(const String& name, uint32_t flags, unsigned long& type, String& data) {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const bool wide = flags & RegistryRead::Wide;
  const std::wstring wideName = wide ? wideFromBytes(name) : std::wstring();
  auto call = [&](BYTE* buffer, DWORD* size) {
    // Both forms write to the caller's type and to size, which holds the buffer's capacity going
    // in and the data's length coming out.
    return wide ? RegQueryValueExW(asKey(handle_), wideName.c_str(), nullptr, &type, buffer, size)
                : RegQueryValueExA(asKey(handle_), name.c_str(), nullptr, &type, buffer, size);
  };
  data.assign(kFirstQueryBytes, '\0');
  DWORD size = kFirstQueryBytes;
  LONG result = call(reinterpret_cast<BYTE*>(data.data()), &size);
  // Longer data is fetched in a second call, for which size now holds the needed length: a
  // 100-byte value fails with the 32-byte buffer, sets size to 100 and is read again. Should the
  // value grow between the two calls, the second fails too and the query reports that error.
  if (result == ERROR_MORE_DATA) {
    if (size > kMaxValueBytes) {
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
    data.assign(size, '\0');
    result = call(reinterpret_cast<BYTE*>(data.data()), &size);
  }
  if (result != ERROR_SUCCESS) {
    SetLastError(result);
    return false;
  }
  // Cuts the buffer to the bytes really received; without this a short value would carry the zero
  // padding along.
  data.resize(size);
  const size_t unit = wide ? 2 : 1;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      // Removes at most one terminator, of one byte or, for wide text, two: "abc" stored as four
      // bytes becomes three. Text stored without a terminator stays whole.
      if (!(flags & RegistryRead::KeepTerminator) && data.size() >= unit &&
          data.compare(data.size() - unit, unit, String(unit, '\0')) == 0)
        data.resize(data.size() - unit);
      return true;
    case REG_BINARY:
    case REG_MULTI_SZ:
      return true;
    case REG_DWORD:
      // The number readers index four bytes without checking, so a REG_DWORD of another size is
      // refused here.
      if (data.size() == 4) return true;
      SetLastError(ERROR_INVALID_DATA);
      return false;
    default:
      SetLastError(ERROR_UNSUPPORTED_TYPE);
      return false;
  }
}

namespace {

[[noreturn]] void requiredValueMissing(const String& path, const String& name) {
  fatalStop(
      "The following registry key is required by %s, but is invalid or does not exist:\n\n%s%s\n\nIf you have "
      "tried moving this program to a different computer by copying files, this will not work.  This program "
      "must be reinstalled.",
      kProductFamily, path.c_str(), name.c_str());
}

// An expandable value's text with the environment's variables replaced; as
// it is when the system cannot expand it. `wide` text is UTF-16 bytes.
String expandedText(const String& data, bool wide) {
  if (wide) {
    const std::wstring text = wideFromBytes(data);
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0) return data;
    std::wstring out(needed, L'\0');
    if (ExpandEnvironmentStringsW(text.c_str(), out.data(), needed) == 0) return data;
    out.resize(wcslen(out.c_str()));
    return String(reinterpret_cast<const char*>(out.data()), out.size() * 2);
  }
  const String text(data.c_str());  // up to a kept terminator
  const DWORD needed = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
  if (needed == 0) return data;
  String out(needed, '\0');
  if (ExpandEnvironmentStringsA(text.c_str(), out.data(), needed) == 0) return data;
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Builds the number from the highest byte down, so the first byte ends up lowest: 01 02 00 00
// gives 2 * 256 + 1 = 513, and FF FF FF FF gives -1. Needs at least four bytes, which query
// guarantees for REG_DWORD.
int32_t numberFromBytes(const String& data) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(data[i]);
  return static_cast<int32_t>(value);
}

}  // namespace

String RegistryKey::readText(const String& name, const String& defaultValue, uint32_t flags) {
  unsigned long type = 0;
  String data;
  if (!query(name, flags, type, data)) {
    if (flags & RegistryRead::Required) requiredValueMissing(path_, name);
    return defaultValue;
  }
  if (type == REG_DWORD) return format("%d", numberFromBytes(data));
  if (type == REG_EXPAND_SZ && (flags & RegistryRead::ExpandVariables))
    return expandedText(data, flags & RegistryRead::Wide);
  return data;
}

// The default stands only for a value that query cannot deliver. A value that exists but does not
// start with a number gives 0, and "12abc" gives 12.
int32_t RegistryKey::readNumber(const String& name, int32_t defaultValue, uint32_t flags) {
  unsigned long type = 0;
  String data;
  if (!query(name, flags, type, data)) {
    if (flags & RegistryRead::Required) requiredValueMissing(path_, name);
    return defaultValue;
  }
  if (type == REG_DWORD) return numberFromBytes(data);
  // A number kept as text: its decimal digits.
  const bool wide = flags & RegistryRead::Wide;
  String text;
  // For wide data only the low byte of each unit is taken, which is enough for digits and a sign.
  // The copy stops at the first zero.
  for (size_t i = 0; i < data.size(); i += wide ? 2 : 1) {
    if (data[i] == '\0') break;
    text += data[i];
  }
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// Accepts a REG_DWORD as well as text. Text that readDecimal refuses gives the default, where
// readNumber would give 0.
double RegistryKey::readDouble(const String& name, double defaultValue) {
  unsigned long type = 0;
  String data;
  if (!query(name, 0, type, data)) return defaultValue;
  if (type == REG_DWORD) return numberFromBytes(data);
  double value = defaultValue;
  const char* end = data.data() + data.size();
  const char* start = data.data();
  while (start < end && *start == ' ') ++start;
  if (!readDecimal(std::string_view(start, static_cast<size_t>(end - start)), value)) return defaultValue;
  return value;
}

bool RegistryKey::readBool(const String& name, bool defaultValue) {
  // Nonzero is true. Text goes through readNumber, so "1" is true while "true" has no digits and
  // reads as false.
  return readNumber(name, defaultValue ? 1 : 0, 0) != 0;
}

bool RegistryKey::readMultiString(const String& name, std::vector<String>& list, uint32_t flags) {
  list.clear();
  unsigned long type = 0;
  String data;
  // KeepTerminator matters when the value is a plain REG_SZ: its closing zero then still reaches
  // splitMultiString, as it would in real multi-string data.
  if (!query(name, flags | RegistryRead::KeepTerminator, type, data)) {
    if (flags & RegistryRead::Required) requiredValueMissing(path_, name);
    return false;
  }
  list = splitMultiString(data, flags & RegistryRead::Wide, flags & RegistryRead::UnquoteItems);
  return true;
}

bool RegistryKey::valueExists(const String& name) {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // With no type, buffer or size the call tests presence alone, so a value of a type that query
  // refuses also counts as existing.
  const LONG result = RegQueryValueExA(asKey(handle_), name.c_str(), nullptr, nullptr, nullptr, nullptr);
  SetLastError(result);
  return result == ERROR_SUCCESS;
}

bool RegistryKey::valueExistsWide(const std::u16string& name) {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // wchar_t has 16 bits on Windows, so the UTF-16 units can be passed as they are.
  const LONG result = RegQueryValueExW(asKey(handle_), reinterpret_cast<const wchar_t*>(name.c_str()), nullptr,
                                       nullptr, nullptr, nullptr);
  SetLastError(result);
  return result == ERROR_SUCCESS;
}

// ---------------------------------------------------------------- writing

bool RegistryKey::setValue(const String& name, unsigned long type, const String& data, uint32_t flags) {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The system stores the terminator of a text whose size leaves it out
  // when the character after the data is zero. A String always ends in one
  // zero byte; wide text gets its second one here, so that the stored value
  // does not depend on whatever memory follows the data.
  const String wideData = (flags & RegistryWrite::Wide) ? data + String(2, '\0') : String();
  const BYTE* bytes = reinterpret_cast<const BYTE*>((flags & RegistryWrite::Wide) ? wideData.data() : data.data());
  // The size of the caller's data alone; the two zero bytes added to wide text are not counted.
  const DWORD size = static_cast<DWORD>(data.size());
  const LONG result = (flags & RegistryWrite::Wide)
                          ? RegSetValueExW(asKey(handle_), wideFromBytes(name).c_str(), 0, type, bytes, size)
                          : RegSetValueExA(asKey(handle_), name.c_str(), 0, type, bytes, size);
  SetLastError(result);
  return result == ERROR_SUCCESS;
}

bool RegistryKey::writeText(const String& name, const String& text, uint32_t flags) {
  if (text.empty() && (flags & RegistryWrite::DeleteWhenEmpty))
    return deleteValue(name) != RegistryDeleteResult::Failed;
  // Binary wins when both type flags are given.
  const DWORD type = (flags & RegistryWrite::Binary)       ? REG_BINARY
                     : (flags & RegistryWrite::Expandable) ? REG_EXPAND_SZ
                                                           : REG_SZ;
  return setValue(name, type, text, flags);
}

bool RegistryKey::writeNumber(const String& name, int32_t value, uint32_t flags) {
  if (value == 0 && (flags & RegistryWrite::DeleteWhenEmpty))
    return deleteValue(name) != RegistryDeleteResult::Failed;
  const uint32_t bits = static_cast<uint32_t>(value);
  String data(4, '\0');
  // Lowest byte first, the order numberFromBytes reads back: 513 is stored as 01 02 00 00.
  // Shifting the unsigned copy keeps negative numbers well defined.
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return setValue(name, REG_DWORD, data, flags);
}

bool RegistryKey::writeValue(const String& name, const RegistryVariant& value, uint32_t flags) {
  if (const int32_t* number = std::get_if<int32_t>(&value)) return writeNumber(name, *number, flags);
  if (const String* text = std::get_if<String>(&value)) return writeText(name, *text, flags);
  // A variant holding neither a number nor text means "no value". One that is already absent
  // counts as success.
  return deleteValue(name) != RegistryDeleteResult::Failed;
}

bool RegistryKey::writeDouble(const String& name, double value) {
  // Stored as REG_SZ text, which readDouble parses again.
  return writeText(name, decimalText(value), 0);
}

// No flags are passed, so false is stored as 0 and does not delete the value.
bool RegistryKey::writeBool(const String& name, bool value) { return writeNumber(name, value ? 1 : 0, 0); }

bool RegistryKey::writeMultiString(const String& name, const std::vector<String>& items, uint32_t flags) {
  const String data =
      joinMultiString(items, flags & RegistryWrite::Wide, flags & RegistryWrite::QuoteItems);
  return setValue(name, REG_MULTI_SZ, data, flags);
}

// ---------------------------------------------------------------- deleting

int RegistryKey::deleteValue(const String& name) {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return RegistryDeleteResult::NotFound;
  }
  const LONG result = RegDeleteValueA(asKey(handle_), name.c_str());
  SetLastError(result);
  if (result == ERROR_SUCCESS) return RegistryDeleteResult::Deleted;
  if (result == ERROR_FILE_NOT_FOUND) return RegistryDeleteResult::NotFound;
  return RegistryDeleteResult::Failed;
}

int RegistryKey::deleteKey(const String& name, uint32_t flags) {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return RegistryDeleteResult::NotFound;
  }
  // An empty name would name the open key itself, and the tree deletion
  // below would then empty it of all its subkeys.
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    if (flags & RegistryDelete::ErrorBox) showRegistryError();
    return RegistryDeleteResult::Failed;
  }
  LONG result;
  // The explicit count is needed because the system call refuses a key with subkeys but would
  // delete one that still has values.
  if (flags & RegistryDelete::OnlyIfEmpty) {
    OwnedKey key;
    // rights_ supplies the view in which the current key was opened, so the check and the deletion
    // concern the same key.
    result = RegOpenKeyExA(asKey(handle_), name.c_str(), 0, KEY_QUERY_VALUE | (rights_ & RegistryRights::Views),
                           key.out());
    if (result == ERROR_SUCCESS) {
      DWORD subkeys = 0, values = 0;
      result = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                nullptr, nullptr, nullptr);
      key.reset();
      if (result == ERROR_SUCCESS && (subkeys != 0 || values != 0)) {
        // Finding the key in use is an answer and not an error: the last error is cleared, no box
        // appears, and only the result tells the caller.
        SetLastError(ERROR_SUCCESS);
        return RegistryDeleteResult::NotEmpty;
      }
      if (result == ERROR_SUCCESS) result = deleteOneKey(asKey(handle_), name, rights_);
    }
  } else {
    result = deleteTree(asKey(handle_), name, rights_);
  }
  SetLastError(result);
  if (result == ERROR_SUCCESS) return RegistryDeleteResult::Deleted;
  if (result == ERROR_FILE_NOT_FOUND) return RegistryDeleteResult::NotFound;
  if (flags & RegistryDelete::ErrorBox) showRegistryError();
  return RegistryDeleteResult::Failed;
}

// ---------------------------------------------------------------- enumerating

namespace {
bool keyCounts(void* handle, DWORD& subkeys, DWORD& values) {
  // Set first, so the counts are defined even when there is no key to ask.
  subkeys = values = 0;
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const LONG result = RegQueryInfoKeyA(asKey(handle), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                       &values, nullptr, nullptr, nullptr, nullptr);
  SetLastError(result);
  return result == ERROR_SUCCESS;
}
}  // namespace

bool RegistryKey::hasSubkeys() {
  DWORD subkeys, values;
  return keyCounts(handle_, subkeys, values) && subkeys != 0;
}

// False on failure as well, like hasSubkeys, so both returning false can mean that the key could
// not be queried. The last error tells the cases apart.
bool RegistryKey::isEmpty() {
  DWORD subkeys, values;
  return keyCounts(handle_, subkeys, values) && subkeys == 0 && values == 0;
}

// Running out of entries is the successful end and clears the last error. After another error the
// list keeps the names gathered so far. Deleting subkeys should wait until this returns, since it
// would shift the indexes.
bool RegistryKey::enumerateSubkeys(std::vector<String>& names) {
  names.clear();
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  char buffer[kKeyNameBuffer];
  for (DWORD index = 0;; ++index) {
    DWORD length = kKeyNameBuffer;
    const LONG result = RegEnumKeyExA(asKey(handle_), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) {
      SetLastError(ERROR_SUCCESS);
      return true;
    }
    if (result != ERROR_SUCCESS) {
      SetLastError(result);
      return false;
    }
    names.emplace_back(buffer, length);
  }
}

// ---------------------------------------------------------------- deleting by name

int deleteRegistryKeyUnder(RegistryRoot root, const String& parentPath, const String& name, uint32_t flags,
                           uint32_t rights) {
  RegistryKey parent;
  // OpenOnly keeps a missing parent from being created just to delete something below it. The
  // delete and write rights are added to whatever the caller asked for, including its view bits.
  if (!parent.open(root, parentPath, RegistryOpen::OpenOnly, rights | RegistryRights::ReadWriteDelete)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return RegistryDeleteResult::NotFound;
    if (flags & RegistryDelete::ErrorBox) showRegistryError();
    return RegistryDeleteResult::Failed;
  }
  const int result = parent.deleteKey(name, flags);
  const DWORD error = GetLastError();
  // Closed by hand between saving and restoring the code, so the destructor finds nothing left to
  // close and cannot disturb the last error.
  parent.closeAll();
  SetLastError(error);
  return result;
}

int deleteRegistryKeyFullName(RegistryRoot root, const String& path, uint32_t flags, uint32_t rights) {
  String parent, name;
  // "Software\X" gives the parent "Software" and the key "X". A path ending in a backslash gives
  // an empty name, which deleteKey refuses.
  splitAtLastBackslash(path, parent, name);
  return deleteRegistryKeyUnder(root, parent, name, flags, rights);
}

int deleteRegistryKeyByPath(const String& path, uint32_t flags, uint32_t rights) {
  RegistryKeyPath parsed;
  if (!parseRegistryPathB(path, parsed)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return RegistryDeleteResult::BadRoot;
  }
  return deleteRegistryKeyUnder(parsed.root, parsed.parent, parsed.name, flags, rights);
}

}  // namespace palisade
