// The registry layer against Wine's real registry. Every test works below a
// fresh key of its own, which the fixture removes again.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/fatal.h"
#include "lib/handle.h"
#include "lib/registry.h"
#include "lib/system_error.h"

namespace palisade {
namespace {

// Drives the registry layer through RegistryKey and the free delete and all-users functions, and
// checks the outcome with plain Windows calls, so that a mistake in the layer cannot hide itself.
// The fixture names a key below HKEY_CURRENT_USER, the tests create what they need under it with
// sub(), and TearDown removes the tree. writeRaw plants values the layer did not write, readRaw
// and readText fetch values the layer wrote, and widen copies characters one for one, which fits
// the ASCII paths used here. Last errors are compared right after the call that set them, before
// another system call can change them.
std::wstring widen(const String& text) { return std::wstring(text.begin(), text.end()); }

// UTF-16 text as the layer's wide bytes.
String wideBytes(const std::u16string& text) {
  // Low byte first, with no terminator added: U+0416 becomes the bytes 16 04. A caller that wants
  // a terminator appends two zero bytes itself.
  String bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// A value as the system reports it, outside the layer.
struct RawValue {
  // Starts as a failure, so a RawValue that was never filled cannot pass for a successful read.
  LONG result = ERROR_FILE_NOT_FOUND;
  DWORD type = 0;
  std::string bytes;
};

// A text value through the single-byte call, without a terminating zero
// (which Wine adds on write).
std::string readText(HKEY root, const String& subkey, const char* name) {
  HKEY key;
  // The two markers differ so that a failed comparison shows whether the key or the value was
  // missing.
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buffer[1024];
  // Holds the buffer's capacity on entry and the data's length afterwards. A value above 1024
  // bytes makes the query fail and comes back as "<no value>".
  DWORD size = sizeof(buffer);
  const LONG result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return "<no value>";
  std::string text(buffer, size);
  // Drops one zero at most, so further zeros in the data would still show up in a comparison.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// Unlike readText, this keeps the bytes exactly as stored, terminators included, and takes a wide
// name, so names outside the single-byte code page can be checked.
RawValue readRaw(HKEY root, const String& subkey, const std::wstring& name) {
  RawValue raw;
  HKEY key;
  raw.result = RegOpenKeyExW(root, widen(subkey).c_str(), 0, KEY_READ, &key);
  if (raw.result != ERROR_SUCCESS) return raw;
  DWORD size = 0;
  // Asked without a buffer, the system reports just the type and the length. The second call then
  // fetches the data into a string of that size.
  raw.result = RegQueryValueExW(key, name.c_str(), nullptr, &raw.type, nullptr, &size);
  if (raw.result == ERROR_SUCCESS) {
    raw.bytes.assign(size, '\0');
    raw.result = RegQueryValueExW(key, name.c_str(), nullptr, &raw.type, reinterpret_cast<BYTE*>(raw.bytes.data()),
                                  &size);
    raw.bytes.resize(size);
  }
  RegCloseKey(key);
  return raw;
}

// Creates the key, with missing parents, and stores the bytes untouched. Terminators are the
// caller's business, which lets tests plant data of odd lengths, such as a REG_DWORD of 8 bytes.
bool writeRaw(HKEY root, const String& subkey, const std::wstring& name, DWORD type, const std::string& bytes) {
  HKEY key;
  if (RegCreateKeyExW(root, widen(subkey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // The result is kept so that the key is closed on failure as well.
  const LONG result =
      RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

// Any failure to open counts as absent, a refused access included.
bool keyExists(HKEY root, const String& subkey) {
  HKEY key;
  if (RegOpenKeyExW(root, widen(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A fresh key below HKCU\Software\PalisadeTests, removed with its tree.
class RegistryTest : public testing::Test {
 protected:
  // Picks the name without creating the key, so the first open in a test can expect 2 for
  // "created". The process id keeps parallel runs apart and the counter keeps tests of one process
  // apart.
  void SetUp() override {
    static int counter = 0;
    base_ = "Software\\PalisadeTests\\Registry-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++counter);
    // Wine reuses process ids, and a death test's child ends without its
    // TearDown: a key of an earlier process may stand under this name.
    RegDeleteTreeW(HKEY_CURRENT_USER, widen(base_).c_str());
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, widen(base_).c_str());
    // The display callback outlives a single test; without this reset captureError would go on
    // collecting errors of later tests.
    setRegistryErrorDisplay(nullptr);
  }
  String sub(const char* name) const { return base_ + "\\" + name; }

  String base_;
};

TEST_F(RegistryTest, ShortPathOpensCreatesAndKeepsItsLongPathText) {
  RegistryKey key;
  // The open calls return 2 when the key was created, 1 when it was there already and 0 on
  // failure. These tests rely on that difference throughout.
  EXPECT_EQ(key.openPath("\\HKCU\\" + sub("A"), 0, RegistryRights::ReadWrite), 2);
  EXPECT_EQ(key.path(), "HKEY_CURRENT_USER\\" + sub("A"));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, sub("A")));
  key.close();
  EXPECT_FALSE(key.isOpen());
  // The prefix is found without regard to letter case; the key now exists.
  EXPECT_EQ(key.openPath("\\hkcu\\" + sub("A"), 0, RegistryRights::ReadWrite), 1);
  EXPECT_EQ(key.path(), "HKEY_CURRENT_USER\\" + sub("A"));
}

TEST_F(RegistryTest, LongNamesBelongToTheDeletionSyntaxOnly) {
  ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, sub("Long"), L"v", REG_SZ, std::string("x\0", 2)));
  RegistryKey key;
  // The same long path that openPath refuses as a bad path name is accepted by the deletion below,
  // so the key planted above must survive this call.
  EXPECT_EQ(key.openPath("HKEY_CURRENT_USER\\" + sub("Long"), 0, RegistryRights::ReadWrite), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
  EXPECT_FALSE(key.isOpen());

  // The deletion returns 1 for a removed key, 2 for one that is not there and 5 for an unknown
  // root. The later call finds the key gone although it spells the root in another way.
  EXPECT_EQ(deleteRegistryKeyByPath("HKEY_CURRENT_USER\\" + sub("Long"), 0, RegistryRights::ReadWriteDelete), 1);
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, sub("Long")));
  EXPECT_EQ(deleteRegistryKeyByPath("\\hkcu\\" + sub("Long"), 0, RegistryRights::ReadWriteDelete), 2);
  EXPECT_EQ(deleteRegistryKeyByPath("HKXX\\" + sub("Long"), 0, RegistryRights::ReadWriteDelete), 5);
}

TEST_F(RegistryTest, OpenOnlyFailsForMissingKeysAndCreatesNothing) {
  RegistryKey key;
  EXPECT_EQ(key.open(RegistryRoot::CurrentUser, sub("Missing"), RegistryOpen::OpenOnly, RegistryRights::Read), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, sub("Missing")));
  EXPECT_FALSE(RegistryKey::exists(RegistryRoot::CurrentUser, sub("Missing")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // An empty name is refused as an invalid parameter and does not stand for the root key itself,
  // which would exist.
  EXPECT_FALSE(RegistryKey::exists(RegistryRoot::CurrentUser, ""));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The same name without OpenOnly creates the key. This has to come after the checks for absence
  // above.
  ASSERT_EQ(key.open(RegistryRoot::CurrentUser, sub("Missing"), 0, RegistryRights::ReadWrite), 2);
  EXPECT_TRUE(RegistryKey::exists(RegistryRoot::CurrentUser, sub("Missing")));
  EXPECT_TRUE(RegistryKey::exists(RegistryRoot::CurrentUser, sub("Missing"), RegistryExists::ReadOnly));
}

TEST_F(RegistryTest, SubkeysStackOnTheirParents) {
  RegistryKey key;
  // A subkey needs an open parent; with none the call fails before it creates anything.
  EXPECT_EQ(key.openSubkey("X", 0, RegistryRights::ReadWrite), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  ASSERT_EQ(key.open(RegistryRoot::CurrentUser, sub("P"), 0, RegistryRights::ReadWrite), 2);
  ASSERT_EQ(key.openSubkey("C1", 0, RegistryRights::ReadWrite), 2);
  ASSERT_EQ(key.openSubkey("C2", 0, RegistryRights::ReadWrite), 2);
  EXPECT_EQ(key.path(), "HKEY_CURRENT_USER\\" + sub("P") + "\\C1\\C2");
  // Writing at each level shows that close() brings back the parent's handle and not just its path
  // text: the values must land in C2 and then in C1.
  EXPECT_TRUE(key.writeText("here", "c2"));
  key.close();
  EXPECT_EQ(key.path(), "HKEY_CURRENT_USER\\" + sub("P") + "\\C1");
  EXPECT_TRUE(key.writeText("here", "c1"));
  key.close();
  EXPECT_EQ(key.path(), "HKEY_CURRENT_USER\\" + sub("P"));
  key.close();
  EXPECT_FALSE(key.isOpen());
  key.close();  // nothing open: nothing happens
  EXPECT_EQ(readText(HKEY_CURRENT_USER, sub("P\\C1\\C2"), "here"), "c2");
  EXPECT_EQ(readText(HKEY_CURRENT_USER, sub("P\\C1"), "here"), "c1");

  // Without pushing, the new key replaces the current one.
  ASSERT_EQ(key.open(RegistryRoot::CurrentUser, sub("P"), 0, RegistryRights::ReadWrite), 1);
  // With NoPush the parent P is not kept, so a single close leaves nothing open, where the stacked
  // opens above needed three.
  ASSERT_EQ(key.openSubkey("C1", RegistryOpen::NoPush, RegistryRights::ReadWrite), 1);
  key.close();
  EXPECT_FALSE(key.isOpen());

  // A failed open keeps the current key.
  ASSERT_EQ(key.open(RegistryRoot::CurrentUser, sub("P"), 0, RegistryRights::ReadWrite), 1);
  EXPECT_EQ(key.openSubkey("Nope", RegistryOpen::OpenOnly, RegistryRights::ReadWrite), 0);
  EXPECT_EQ(key.path(), "HKEY_CURRENT_USER\\" + sub("P"));
}

TEST_F(RegistryTest, TypedWritesStoreExactBytesAndReadBack) {
  RegistryKey key;
  ASSERT_EQ(key.open(RegistryRoot::CurrentUser, sub("T"), 0, RegistryRights::ReadWrite), 2);
  ASSERT_TRUE(key.writeText("text", "hello"));
  ASSERT_TRUE(key.writeText("expand", "%SystemRoot%\\x", RegistryWrite::Expandable));
  ASSERT_TRUE(key.writeText("binary", String("\x01\x00\xFF", 3), RegistryWrite::Binary));
  ASSERT_TRUE(key.writeNumber("number", -2));
  ASSERT_TRUE(key.writeBool("yes", true));
  ASSERT_TRUE(key.writeDouble("size", 12.5));
  ASSERT_TRUE(key.writeValue("variantNumber", RegistryVariant(int32_t{7})));
  ASSERT_TRUE(key.writeValue("variantText", RegistryVariant(String("v"))));
  ASSERT_TRUE(key.writeMultiString("multi", {"a b", "c"}, RegistryWrite::QuoteItems));

  // What the system holds: no terminator is added to text.
  const String k = sub("T");
  RawValue text = readRaw(HKEY_CURRENT_USER, k, L"text");
  EXPECT_EQ(text.type, static_cast<DWORD>(REG_SZ));
  RawValue expand = readRaw(HKEY_CURRENT_USER, k, L"expand");
  EXPECT_EQ(expand.type, static_cast<DWORD>(REG_EXPAND_SZ));
  RawValue binary = readRaw(HKEY_CURRENT_USER, k, L"binary");
  EXPECT_EQ(binary.type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(binary.bytes, std::string("\x01\x00\xFF", 3));
  RawValue number = readRaw(HKEY_CURRENT_USER, k, L"number");
  EXPECT_EQ(number.type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(number.bytes, std::string("\xFE\xFF\xFF\xFF", 4));
  EXPECT_EQ(readRaw(HKEY_CURRENT_USER, k, L"variantNumber").type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(readRaw(HKEY_CURRENT_USER, k, L"size").type, static_cast<DWORD>(REG_SZ));
  RawValue multi = readRaw(HKEY_CURRENT_USER, k, L"multi");
  EXPECT_EQ(multi.type, static_cast<DWORD>(REG_MULTI_SZ));
  EXPECT_EQ(multi.bytes, std::string(wideBytes(std::u16string(u"\"a b\"\0\"c\"\0\0", 11))));

  EXPECT_EQ(key.readText("text"), "hello");
  EXPECT_EQ(key.readText("expand"), "%SystemRoot%\\x");  // not expanded by the read
  char systemRoot[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableA("SystemRoot", systemRoot, MAX_PATH), 0u);
  EXPECT_EQ(key.readText("expand", "", RegistryRead::ExpandVariables), String(systemRoot) + "\\x");
  ASSERT_TRUE(key.writeText("percent", "%SystemRoot%"));
  EXPECT_EQ(key.readText("percent", "", RegistryRead::ExpandVariables), "%SystemRoot%");  // a plain text stays
  EXPECT_EQ(key.readText("binary"), String("\x01\x00\xFF", 3));
  EXPECT_EQ(key.readNumber("number"), -2);
  EXPECT_EQ(key.readText("number"), "-2");
  EXPECT_TRUE(key.readBool("yes"));
  EXPECT_DOUBLE_EQ(key.readDouble("size"), 12.5);
  EXPECT_EQ(key.readText("size"), "12.5");
  EXPECT_EQ(key.readNumber("variantNumber"), 7);
  EXPECT_EQ(key.readText("variantText"), "v");
  std::vector<String> items;
  ASSERT_TRUE(key.readMultiString("multi", items, RegistryRead::UnquoteItems));
  EXPECT_EQ(items, (std::vector<String>{"a b", "c"}));
  ASSERT_TRUE(key.readMultiString("multi", items));
  EXPECT_EQ(items, (std::vector<String>{"\"a b\"", "\"c\""}));

  // Defaults for what is not there.
  EXPECT_EQ(key.readText("none", "dflt"), "dflt");
  EXPECT_EQ(key.readNumber("none", 42), 42);
  EXPECT_DOUBLE_EQ(key.readDouble("none", 1.5), 1.5);
  EXPECT_FALSE(key.readBool("none", false));
  EXPECT_TRUE(key.readBool("none", true));
  EXPECT_FALSE(key.readMultiString("none", items));
  EXPECT_TRUE(items.empty());
}

TEST_F(RegistryTest, TerminatorsAndLongValues) {
  const String k = sub("R");
  // Three characters and a terminator, 8 bytes in all. The layer gives back abc, or abc and one
  // zero byte with KeepTerminator, since the text is converted to single bytes.
  ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, k, L"sz", REG_SZ, std::string(wideBytes(u"abc")) + std::string(2, '\0')));
  const String longText(1000, 'q');
  // 2002 bytes with the terminator, a length that a small fixed buffer in the reader would cut or
  // refuse.
  ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, k, L"long", REG_SZ, wideBytes(std::u16string(1000, u'q')) + String(2, '\0')));
  // The two sizes stand on either side of the reader's limit: 0x100000 bytes are still read, one
  // byte more yields the default.
  ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, k, L"huge", REG_BINARY, std::string(0x100001, 'h')));
  ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, k, L"limit", REG_BINARY, std::string(0x100000, 'l')));
  // A number value whose data is not exactly 4 bytes is no number.
  ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, k, L"wide number", REG_DWORD, std::string(8, '\x01')));
  ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, k, L"qword", REG_QWORD, std::string(8, '\x01')));

  RegistryKey key;
  ASSERT_EQ(key.open(RegistryRoot::CurrentUser, k, RegistryOpen::OpenOnly, RegistryRights::Read), 1);
  EXPECT_EQ(key.readText("sz"), "abc");
  EXPECT_EQ(key.readText("sz", "", RegistryRead::KeepTerminator), String("abc\0", 4));
  EXPECT_EQ(key.readText("long"), longText);
  EXPECT_EQ(key.readText("huge", "refused"), "refused");
  EXPECT_EQ(key.readText("limit").size(), 0x100000u);
  EXPECT_EQ(key.readNumber("wide number", 99), 99);
  // The 8-byte REG_DWORD is refused by the text read too, so no digits are made from part of its
  // data.
  EXPECT_EQ(key.readText("wide number", "missing"), "missing");
  // readNumber takes no REG_QWORD, even where the type and the length agree.
  EXPECT_EQ(key.readNumber("qword", 98), 98);
}

TEST_F(RegistryTest, WideNamesAndData) {
  RegistryKey key;
  ASSERT_EQ(key.open(RegistryRoot::CurrentUser, sub("W"), 0, RegistryRights::ReadWrite), 2);
  const std::u16string name = u"Gr\u00F6\u00DFe \u4E2D";
  const std::u16string data = u"\u0416\u0418\u0412";
  ASSERT_TRUE(key.writeText(wideBytes(name), wideBytes(data), RegistryWrite::Wide));
  RawValue raw = readRaw(HKEY_CURRENT_USER, sub("W"), std::wstring(name.begin(), name.end()));
  ASSERT_EQ(raw.result, ERROR_SUCCESS);
  EXPECT_EQ(raw.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(raw.bytes.substr(0, 6), wideBytes(data));

  EXPECT_TRUE(key.valueExistsWide(name));
  EXPECT_FALSE(key.valueExistsWide(u"\u4E2D"));
  EXPECT_EQ(key.readText(wideBytes(name), "", RegistryRead::Wide), wideBytes(data));
  EXPECT_EQ(key.readText(wideBytes(name), "", RegistryRead::Wide | RegistryRead::KeepTerminator),
            wideBytes(data) + String(2, '\0'));

  // An expandable wide value: the variable goes, the letters outside the
  // code page stay.
  ASSERT_TRUE(key.writeText(wideBytes(u"expand"), wideBytes(u"%SystemDrive%\\\u0416"),
                            RegistryWrite::Wide | RegistryWrite::Expandable));
  char drive[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableA("SystemDrive", drive, MAX_PATH), 0u);
  const std::string driveText(drive);
  EXPECT_EQ(key.readText(wideBytes(u"expand"), "", RegistryRead::Wide | RegistryRead::ExpandVariables),
            wideBytes(std::u16string(driveText.begin(), driveText.end()) + u"\\\u0416"));

  ASSERT_TRUE(key.writeMultiString(wideBytes(u"list"), {wideBytes(u"\u0416"), wideBytes(u"b")}, RegistryWrite::Wide));
  std::vector<String> items;
  ASSERT_TRUE(key.readMultiString(wideBytes(u"list"), items, RegistryRead::Wide));
  EXPECT_EQ(items, (std::vector<String>{wideBytes(u"\u0416"), wideBytes(u"b")}));
}

TEST_F(RegistryTest, EmptyWritesWithFlag8DeleteTheValue) {
  RegistryKey key;
  ASSERT_EQ(key.open(RegistryRoot::CurrentUser, sub("D"), 0, RegistryRights::ReadWrite), 2);
  ASSERT_TRUE(key.writeText("t", "x"));
  ASSERT_TRUE(key.writeNumber("n", 5));
  ASSERT_TRUE(key.writeText("v", "x"));
  // Written without the flag, this empty text must survive the deletions below.
  ASSERT_TRUE(key.writeText("keep", ""));

  EXPECT_TRUE(key.writeText("t", "", RegistryWrite::DeleteWhenEmpty));
  EXPECT_TRUE(key.writeNumber("n", 0, RegistryWrite::DeleteWhenEmpty));
  // An empty variant deletes the value without any flag, unlike an empty text or a zero.
  EXPECT_TRUE(key.writeValue("v", RegistryVariant()));
  EXPECT_FALSE(key.valueExists("t"));
  EXPECT_FALSE(key.valueExists("n"));
  EXPECT_FALSE(key.valueExists("v"));
  // Without the flag an empty text and a zero are written.
  EXPECT_TRUE(key.valueExists("keep"));
  ASSERT_TRUE(key.writeNumber("zero", 0));
  EXPECT_EQ(readRaw(HKEY_CURRENT_USER, sub("D"), L"zero").bytes, std::string(4, '\0'));
  // Deleting what is not there is no failure of the write.
  EXPECT_TRUE(key.writeText("t", "", RegistryWrite::DeleteWhenEmpty));
  EXPECT_TRUE(key.writeValue("v", RegistryVariant(String()), RegistryWrite::DeleteWhenEmpty));

  EXPECT_EQ(key.deleteValue("keep"), 1);
  EXPECT_EQ(key.deleteValue("keep"), 2);
  key.closeAll();
  // With no key open the answer is also 2, as for a missing value; the last error is what tells
  // the two cases apart.
  EXPECT_EQ(key.deleteValue("keep"), 2);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(key.writeText("x", "y"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryTest, DeleteKeyTreesAndEmptyOnly) {
  ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, sub("K\\Full"), L"v", REG_SZ, std::string("x\0", 2)));
  // Tree holds no value of its own, so its refusal under OnlyIfEmpty below rests on its subkeys,
  // while that of Full rests on its value. The depth of three levels makes the plain deletion walk
  // down.
  ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, sub("K\\Tree\\A\\B\\C"), L"v", REG_SZ, std::string("x\0", 2)));
  ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, sub("K\\Tree\\D"), L"v", REG_SZ, std::string("x\0", 2)));
  HKEY empty;
  // Created directly, because writeRaw would put a value into the key and it would no longer be
  // empty.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, widen(sub("K\\Empty")).c_str(), 0, nullptr, 0, KEY_READ, nullptr,
                            &empty, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(empty);

  RegistryKey key;
  ASSERT_EQ(key.open(RegistryRoot::CurrentUser, sub("K"), RegistryOpen::OpenOnly, RegistryRights::ReadWriteDelete), 1);
  EXPECT_TRUE(key.hasSubkeys());
  EXPECT_FALSE(key.isEmpty());
  std::vector<String> names;
  ASSERT_TRUE(key.enumerateSubkeys(names));
  // Sorted so that the comparison does not depend on the order in which the system lists the
  // subkeys.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<String>{"Empty", "Full", "Tree"}));

  // 4 means the key was not empty and was left alone. The same flag gives 1 for an empty key and 2
  // for a missing one.
  EXPECT_EQ(key.deleteKey("Full", RegistryDelete::OnlyIfEmpty), 4);
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, sub("K\\Full")));
  EXPECT_EQ(key.deleteKey("Tree", RegistryDelete::OnlyIfEmpty), 4);
  EXPECT_EQ(key.deleteKey("Empty", RegistryDelete::OnlyIfEmpty), 1);
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, sub("K\\Empty")));
  EXPECT_EQ(key.deleteKey("Tree"), 1);
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, sub("K\\Tree")));
  EXPECT_EQ(key.deleteKey("Tree"), 2);
  EXPECT_EQ(key.deleteKey("Tree", RegistryDelete::OnlyIfEmpty), 2);
  // An empty name names no subkey: the open key keeps its subkeys.
  EXPECT_EQ(key.deleteKey(""), 3);
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, sub("K\\Full")));
  // The trailing backslash leaves an empty last name, which gives 3 as above. Read as K itself,
  // the path would have cost the whole tree.
  EXPECT_EQ(deleteRegistryKeyByPath("HKCU\\" + sub("K") + "\\", 0, RegistryRights::ReadWriteDelete), 3);
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, sub("K\\Full")));

  ASSERT_TRUE(key.enumerateSubkeys(names));
  // The list is replaced, not added to: it held three names before this call.
  EXPECT_EQ(names, (std::vector<String>{"Full"}));
  EXPECT_EQ(key.deleteKey("Full"), 1);
  EXPECT_TRUE(key.isEmpty());
  EXPECT_FALSE(key.hasSubkeys());
  key.closeAll();
  EXPECT_EQ(key.deleteKey("Full"), 2);
  EXPECT_FALSE(key.enumerateSubkeys(names));

  ASSERT_TRUE(writeRaw(HKEY_CURRENT_USER, sub("L\\M\\N"), L"v", REG_SZ, std::string("x\0", 2)));
  // The full name is a single path, and just its last part is deleted: M goes with N below it,
  // while L stays.
  EXPECT_EQ(deleteRegistryKeyFullName(RegistryRoot::CurrentUser, sub("L\\M"), 0, RegistryRights::ReadWriteDelete), 1);
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, sub("L\\M")));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, sub("L")));
  EXPECT_EQ(deleteRegistryKeyUnder(RegistryRoot::CurrentUser, sub("L"), "M", 0, RegistryRights::ReadWriteDelete), 2);
  // A missing parent counts as "not there", the same answer as a missing subkey.
  EXPECT_EQ(deleteRegistryKeyUnder(RegistryRoot::CurrentUser, sub("Nothing"), "M", 0, RegistryRights::ReadWriteDelete),
            2);
}

// Shared between captureError and the test that installs it. The test clears it first, so the
// counts start from zero.
std::vector<String> gShownErrors;
void captureError(const String& text) { gShownErrors.push_back(text); }

TEST_F(RegistryTest, Flag0x10ShowsTheSystemTextOfTheFailure) {
  gShownErrors.clear();
  setRegistryErrorDisplay(captureError);
  RegistryKey key;
  // The path lacks the leading backslash of the short form, so it fails before any key is opened.
  // Without ErrorBox the failure stays silent.
  EXPECT_EQ(key.openPath("HKLM\\Software", 0, RegistryRights::Read), 0);
  EXPECT_TRUE(gShownErrors.empty());
  EXPECT_EQ(key.openPath("HKLM\\Software", RegistryOpen::ErrorBox, RegistryRights::Read), 0);
  ASSERT_EQ(gShownErrors.size(), 1u);
  EXPECT_EQ(gShownErrors[0], systemErrorText(ERROR_BAD_PATHNAME));
  EXPECT_FALSE(gShownErrors[0].empty());
  // The last error must outlive the display callback, so that callers can still ask for the reason
  // afterwards.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));

  EXPECT_EQ(key.open(RegistryRoot::CurrentUser, sub("None"), RegistryOpen::OpenOnly | RegistryOpen::ErrorBox,
                     RegistryRights::Read),
            0);
  ASSERT_EQ(gShownErrors.size(), 2u);
  EXPECT_EQ(gShownErrors[1], systemErrorText(ERROR_FILE_NOT_FOUND));
}

// Runs in the child process of the death test, where a failed EXPECT would not reach the parent.
// It therefore compares the text itself and prints a short marker to stderr, which EXPECT_EXIT
// matches.
void expectRequiredValueText(const String& text) {
  // The text must begin with the first part; the second may follow anywhere, because the process
  // id and the counter in the key name between them change from run to run.
  const bool ok = text.find("The following registry key is required by Palisade Setup, but is invalid or does not "
                            "exist:\n\nHKEY_CURRENT_USER\\Software\\PalisadeTests\\") == 0 &&
                  text.find("\\FMissing\n\nIf you have tried moving this program to a different computer by "
                            "copying files, this will not work.  This program must be reinstalled.") != String::npos;
  std::fprintf(stderr, "%s", ok ? "fatal text as expected" : ("[unexpected fatal text: " + text + "]").c_str());
  // Flushed here because the process ends with code 1 after the callback.
  std::fflush(stderr);
}

TEST_F(RegistryTest, RequiredValueMissingIsFatal) {
  RegistryKey key;
  ASSERT_EQ(key.open(RegistryRoot::CurrentUser, sub("F"), 0, RegistryRights::ReadWrite), 2);
  // Without Required the same missing value just gives the default.
  EXPECT_EQ(key.readText("Missing", "dflt", 0), "dflt");
  // The callback is set inside the statement, so it takes effect in the child process and the
  // parent keeps its own.
  EXPECT_EXIT(
      {
        setFatalCallback(expectRequiredValueText);
        key.readText("Missing", "", RegistryRead::Required);
      },
      testing::ExitedWithCode(1), "fatal text as expected");
}

// ---------------------------------------------------------------- all users

String currentUserSid() {
  // Any step that fails leaves sid empty, which SetUp of AllUsersTest turns into a test failure.
  OwnedHandle token;
  String sid;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return sid;
  // The system puts the SID behind the TOKEN_USER structure in the same buffer. A SID has 68 bytes
  // at most, so 256 are enough for both.
  char buffer[256];
  DWORD size = sizeof(buffer);
  if (GetTokenInformation(token.get(), TokenUser, buffer, size, &size)) {
    OwnedLocal<char> text;
    if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, text.out())) sid = text.get();
  }
  return sid;
}

// The system keeps one subkey per profile here, named by the profile's SID, which is also the name
// of its hive below HKEY_USERS while that is loaded.
constexpr const char* kProfileList = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
// A profile that the machine lists but whose hive is not loaded.
constexpr const char* kUnloadedProfile = "S-1-5-21-1111-2222-3333-4444";

// Adds a profile without a hive to the machine's list, so that each test meets both a loaded and
// an unloaded profile. It writes below HKEY_LOCAL_MACHINE, so the test process needs the right to
// do that.
class AllUsersTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    sid_ = currentUserSid();
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs with an
    // empty SID.
    ASSERT_FALSE(sid_.empty());
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (String(kProfileList) + "\\" + kUnloadedProfile).c_str(), 0,
                              nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void TearDown() override {
    // RegDeleteKeyA removes a key that has no subkeys, which is enough because the entry was
    // created bare. It goes first, while the base class still has its own cleanup to do.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (String(kProfileList) + "\\" + kUnloadedProfile).c_str());
    RegistryTest::TearDown();
  }
  // The loaded profiles of the list: those whose hive HKEY_USERS has.
  std::vector<String> loadedProfiles() {
    std::vector<String> loaded;
    for (const String& profile : userProfiles())
      if (keyExists(HKEY_USERS, profile)) loaded.push_back(profile);
    return loaded;
  }

  String sid_;
};

TEST_F(AllUsersTest, ProfilesComeFromTheProfileList) {
  const std::vector<String> profiles = userProfiles();
  // The list names profiles whether or not their hives are loaded; sorting out the unloaded ones
  // is left to loadedProfiles here.
  EXPECT_NE(std::find(profiles.begin(), profiles.end(), kUnloadedProfile), profiles.end());
  const std::vector<String> loaded = loadedProfiles();
  EXPECT_NE(std::find(loaded.begin(), loaded.end(), sid_), loaded.end()) << "current user " << sid_;
}

TEST_F(AllUsersTest, WriteCreateAndDeleteUnderEveryLoadedProfile) {
  const std::vector<String> loaded = loadedProfiles();
  // With no loaded profile the loops below would check nothing and still pass.
  ASSERT_FALSE(loaded.empty());

  // The unloaded profile is skipped and does not count as a failure.
  ASSERT_TRUE(allUsersWriteValue(sub("AU"), "Setting", RegistryVariant(String("on")), 0, RegistryRights::ReadWrite));
  ASSERT_TRUE(allUsersWriteValue(sub("AU"), "Count", RegistryVariant(int32_t{3}), 0, RegistryRights::ReadWrite));
  ASSERT_TRUE(allUsersCreateKey(sub("AU\\Sub"), RegistryRights::ReadWrite));
  for (const String& profile : loaded) {
    SCOPED_TRACE(profile);
    const String path = profile + "\\" + sub("AU");
    EXPECT_EQ(readText(HKEY_USERS, path, "Setting"), "on");
    EXPECT_EQ(readRaw(HKEY_USERS, path, L"Count").bytes, std::string("\x03\0\0\0", 4));
    EXPECT_TRUE(keyExists(HKEY_USERS, path + "\\Sub"));
  }
  // Writing below the missing hive must not have created a key of that name.
  EXPECT_FALSE(keyExists(HKEY_USERS, String(kUnloadedProfile)));
  // The current user's hive is HKEY_CURRENT_USER.
  EXPECT_EQ(readText(HKEY_CURRENT_USER, sub("AU"), "Setting"), "on");

  // A value that is not there counts as deleted; a key that is not there too.
  EXPECT_TRUE(allUsersDeleteValue(sub("AU"), "Never", 0, RegistryRights::ReadWrite));
  EXPECT_TRUE(allUsersDeleteValue(sub("NoKey"), "Never", 0, RegistryRights::ReadWrite));
  EXPECT_TRUE(allUsersDeleteValue(sub("AU"), "Setting", 0, RegistryRights::ReadWrite));
  EXPECT_EQ(readRaw(HKEY_CURRENT_USER, sub("AU"), L"Setting").result, ERROR_FILE_NOT_FOUND);
  // With 0x4000 the key goes too once it is empty; here it still has a subkey.
  EXPECT_TRUE(allUsersDeleteValue(sub("AU"), "Count", RegistryDelete::DeleteEmptyKey, RegistryRights::ReadWrite));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, sub("AU")));
  // Sub has to go before the next round, since as long as it exists DeleteEmptyKey leaves AU in
  // place.
  EXPECT_TRUE(allUsersDeleteKey(sub("AU\\Sub"), 0, RegistryRights::ReadWrite));
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, sub("AU\\Sub")));
  ASSERT_TRUE(allUsersWriteValue(sub("AU"), "Last", RegistryVariant(String("x")), 0, RegistryRights::ReadWrite));
  // Last is now the one thing left in AU, so deleting it empties the key and the key goes too, in
  // each loaded profile.
  EXPECT_TRUE(allUsersDeleteValue(sub("AU"), "Last", RegistryDelete::DeleteEmptyKey, RegistryRights::ReadWrite));
  for (const String& profile : loaded) EXPECT_FALSE(keyExists(HKEY_USERS, profile + "\\" + sub("AU"))) << profile;

  // Deleting a key that is not there is no failure; only "failed" counts.
  EXPECT_TRUE(allUsersDeleteKey(sub("AU"), 0, RegistryRights::ReadWrite));
}

TEST_F(AllUsersTest, ViewBitsPassThrough) {
  // The 64-bit view is this process's own view here: the bits must reach
  // the system unchanged and still work.
  const uint32_t rights = RegistryRights::ReadWrite | RegistryRights::View64;
  ASSERT_TRUE(allUsersWriteValue(sub("View"), "v", RegistryVariant(int32_t{1}), 0, rights));
  // Read without view bits, so this finds the value only if the 64-bit view and the process's own
  // view are the same place.
  EXPECT_EQ(readRaw(HKEY_CURRENT_USER, sub("View"), L"v").result, ERROR_SUCCESS);
  EXPECT_TRUE(allUsersDeleteKey(sub("View"), 0, rights));
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, sub("View")));
}

}  // namespace
}  // namespace palisade
