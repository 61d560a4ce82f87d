/*
 * Checks how registry paths are taken apart and how multi-string data is built and read back. The
 * two path parsers keep different rules: form A wants a leading backslash and a short root name
 * and returns the rest as one subkey, while form B also takes long names, does without the
 * backslash, and splits the rest into parent and key name. Joining and splitting multi-strings
 * share two switches, for two-byte characters and for quoted items, and must be given the same
 * ones to undo each other. The root table behind the names is checked for its order as well.
 */
#include <gtest/gtest.h>

#include "lib/registry_path.h"

namespace palisade {
namespace {

using R = RegistryRoot;

// The prefix ends right after the short name and takes at most one backslash with it.
// "\HKCU\\Double" therefore keeps a backslash in its subkey, and "\HKLMSoftware" is accepted with
// the subkey "Software".
TEST(RegistryPathA, ShortPrefixesInAnyCase) {
  struct Row {
    const char* path;
    R root;
    const char* subkey;
  };
  const Row rows[] = {
      {"\\HKLM\\Software\\Vendor", R::LocalMachine, "Software\\Vendor"},
      {"\\hklm\\software", R::LocalMachine, "software"},
      {"\\HkCu\\Environment", R::CurrentUser, "Environment"},
      {"\\HKCR\\.txt", R::ClassesRoot, ".txt"},
      {"\\HKU\\.DEFAULT\\Control Panel", R::Users, ".DEFAULT\\Control Panel"},
      {"\\HKCC\\System", R::CurrentConfig, "System"},
      {"\\HKDD\\PerfStats", R::DynData, "PerfStats"},
      {"\\HKCU\\", R::CurrentUser, ""},
      // Without the trailing backslash the rest, leading backslash and all,
      // is the subkey.
      {"\\HKLM", R::LocalMachine, ""},
      {"\\HKLMSoftware", R::LocalMachine, "Software"},
      {"\\HKU", R::Users, ""},
      {"\\HKCU\\\\Double", R::CurrentUser, "\\Double"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    RegistryRoot root = R::DynData;
    // Filled beforehand so that rows expecting an empty subkey show that the parser really clears
    // it.
    String subkey = "stale";
    ASSERT_TRUE(parseRegistryPathA(r.path, root, subkey));
    EXPECT_EQ(root, r.root);
    EXPECT_EQ(subkey, r.subkey);
  }
}

// The prefix counts only at the very start and only with backslashes. HKAU is no root of its own
// for this parser.
TEST(RegistryPathA, LongNamesAndBarePrefixesFail) {
  for (const char* path : {"HKEY_LOCAL_MACHINE\\Software", "\\HKEY_LOCAL_MACHINE\\Software", "HKLM\\Software",
                           "\\HKAU\\Software", "\\HK", "", "Software\\HKLM\\X", "/HKLM/Software"}) {
    RegistryRoot root;
    String subkey;
    EXPECT_FALSE(parseRegistryPathA(path, root, subkey)) << path;
  }
}

// The last backslash after the root separates parent from name. A path ending in a backslash thus
// has an empty name, a key directly below the root has an empty parent, and a bare root has both
// empty.
TEST(RegistryPathB, LongAndShortNamesWithParentAndKey) {
  struct Row {
    const char* path;
    R root;
    const char* parent;
    const char* name;
  };
  const Row rows[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\Vendor\\App", R::LocalMachine, "Software\\Vendor", "App"},
      {"\\HKEY_LOCAL_MACHINE\\Software\\Vendor", R::LocalMachine, "Software", "Vendor"},
      {"hkey_current_user\\Software\\App", R::CurrentUser, "Software", "App"},
      {"\\hkcu\\App", R::CurrentUser, "", "App"},
      {"HKCR\\.xyz", R::ClassesRoot, "", ".xyz"},
      {"HKEY_USERS\\.DEFAULT\\Software\\X", R::Users, ".DEFAULT\\Software", "X"},
      {"HKU\\S-1-5-18\\X", R::Users, "S-1-5-18", "X"},
      {"HKEY_CURRENT_CONFIG\\Software\\X", R::CurrentConfig, "Software", "X"},
      {"HKDD\\X", R::DynData, "", "X"},
      {"HKLM", R::LocalMachine, "", ""},
      {"HKLM\\Software\\Vendor\\", R::LocalMachine, "Software\\Vendor", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    RegistryKeyPath parsed;
    ASSERT_TRUE(parseRegistryPathB(r.path, parsed));
    EXPECT_EQ(parsed.root, r.root);
    EXPECT_EQ(parsed.parent, r.parent);
    EXPECT_EQ(parsed.name, r.name);
  }
}

// Form A would accept a longer word after the root, but here "HKLMX" fails. A shortened long name
// such as "HKEY_CURRENT" fails as well.
TEST(RegistryPathB, RootMustEndAtBackslashOrEnd) {
  // A root name that merely begins a longer word is no root; only one
  // leading backslash is taken off.
  for (const char* path : {"HKLMX\\A", "HKEY_LOCAL_MACHINEX\\A", "\\\\HKLM\\A", "Software\\App", "", "\\",
                           "HKAU\\Software\\X", "HKEY_CURRENT\\X"}) {
    RegistryKeyPath parsed;
    EXPECT_FALSE(parseRegistryPathB(path, parsed)) << path;
  }
}

// The same two strings serve all three calls, so each call must overwrite both, even with nothing.
TEST(RegistryPath, SplitAtLastBackslash) {
  String before, after;
  splitAtLastBackslash("Software\\Vendor\\App\\Path", before, after);
  EXPECT_EQ(before, "Software\\Vendor\\App");
  EXPECT_EQ(after, "Path");
  // Without a backslash the whole text is the last part.
  splitAtLastBackslash("Path", before, after);
  EXPECT_EQ(before, "");
  EXPECT_EQ(after, "Path");
  splitAtLastBackslash("Key\\", before, after);
  EXPECT_EQ(before, "Key");
  EXPECT_EQ(after, "");
}

// The first switch selects two-byte characters, the second quotes the items. Expected data is
// given with its length, because a plain literal would end at its first zero. For "a" and "bc"
// that is 2 + 3 bytes with their terminators and 1 to close the list, 6 in all.
TEST(RegistryMultiString, JoinLayout) {
  EXPECT_EQ(joinMultiString({"a", "bc"}, false, false), String("a\0bc\0\0", 6));
  EXPECT_EQ(joinMultiString({"a b"}, false, true), String("\"a b\"\0\0", 7));
  EXPECT_EQ(joinMultiString({}, false, false), String(1, '\0'));
  // The item is already in two-byte form; the quotes, its terminator and the closing zero take two
  // bytes each, 10 with the letter.
  EXPECT_EQ(joinMultiString({String("a\0", 2)}, true, true), String("\"\0a\0\"\0\0\0\0\0", 10));
}

TEST(RegistryMultiString, SplitStopsAtEmptyItemAndUnquotes) {
  using V = std::vector<String>;
  EXPECT_EQ(splitMultiString(String("a\0bc\0\0", 6), false, false), (V{"a", "bc"}));
  // The empty item ends the list, so "b" is never reached.
  EXPECT_EQ(splitMultiString(String("a\0\0b\0\0", 6), false, false), (V{"a"}));
  // Data without its final zeros still yields its items.
  EXPECT_EQ(splitMultiString("abc", false, false), (V{"abc"}));
  EXPECT_EQ(splitMultiString("", false, false), V{});
  // Quotes come off only as a pair. A single quote mark is not its own partner and stays, as does
  // the one before "z".
  EXPECT_EQ(splitMultiString(String("\"x y\"\0\"\0\"z\0\0", 12), false, true), (V{"x y", "\"", "\"z"}));
  EXPECT_EQ(splitMultiString(String("\"x\"\0\0", 5), false, false), (V{"\"x\""}));
  // Wide items end only at a zero code unit, not at a zero high byte.
  EXPECT_EQ(splitMultiString(String("a\0b\0\0\0\0\0c\0\0\0", 12), true, false), (V{String("a\0b\0", 4)}));
  EXPECT_EQ(splitMultiString(String("\"\0q\0\"\0\0\0\0\0", 10), true, true), (V{String("q\0", 2)}));
  // An odd trailing byte of wide data is no item.
  EXPECT_EQ(splitMultiString(String("a\0\0\0x", 5), true, false), (V{String("a\0", 2)}));
  // The empty item is written as two quote marks and so does not look like the end of the list.
  // Without quoting it could not survive the round trip.
  const V items{"one", "two words", ""};
  // A quoted empty item is no end of the list.
  EXPECT_EQ(splitMultiString(joinMultiString(items, false, true), false, true), items);
}

// The table is indexed by the value of the enumeration, so a new root must take the same place in
// both.
TEST(RegistryRoots, TableOrderAndNames) {
  const char* longNames[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT",
                             "HKEY_USERS",         "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(static_cast<int>(kRegistryRoots[i].root), i);
    EXPECT_STREQ(kRegistryRoots[i].longName, longNames[i]);
    EXPECT_STREQ(registryRootLongName(kRegistryRoots[i].root), longNames[i]);
    // Form A's prefix is the short name between two backslashes, which keeps the two columns from
    // drifting apart.
    EXPECT_EQ(String("\\") + kRegistryRoots[i].shortName + "\\", kRegistryRoots[i].shortPrefix);
  }
}

}  // namespace
}  // namespace palisade
