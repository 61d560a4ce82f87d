/*
 * Checks the text rules for file associations by calling the engine's functions directly with
 * literal values. Most tests compare one returned value. The choice of an existing type runs in
 * two steps, where the flag from the first call goes into the second, which may rewrite both the
 * key and the flag.
 */
#include <gtest/gtest.h>

#include "engine/associations.h"

namespace palisade {
namespace {

TEST(Association, BackupValueNameDropsBackslashesAndLineBreaks) {
  EXPECT_EQ(associationBackupValueName("Acme Editor"), "Acme Editor Backup");
  // Tabs go as well as line breaks, while the space in the case above stays.
  EXPECT_EQ(associationBackupValueName("Acme\\Editor\r\n\t2"), "AcmeEditor2 Backup");
  EXPECT_EQ(associationBackupValueName(""), " Backup");
}

// A blank old value, even one of only tabs and line breaks, needs no backup, and case differences
// don't count as a change. Replacing "txtfile" with an empty value does need one.
TEST(Association, BackupOnlyForADifferentNonBlankValue) {
  struct Case {
    const char* old;
    const char* replacement;
    bool backup;
  } cases[] = {
      {"", "notepad.exe %1", false},
      {" \t\r\n", "notepad.exe %1", false},
      {"notepad.exe %1", "NOTEPAD.EXE %1", false},
      {"notepad.exe %1", "notepad.exe %1", false},
      {"notepad.exe %1", "acme.exe %1", true},
      {"txtfile", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(needsBackup(c.old, c.replacement), c.backup) << "'" << c.old << "' -> '" << c.replacement << "'";
}

TEST(Association, ExtensionsGetOneLeadingDot) {
  EXPECT_EQ(withLeadingDot("txt"), ".txt");
  EXPECT_EQ(withLeadingDot(".txt"), ".txt");
  EXPECT_EQ(withLeadingDot(""), ".");
}

TEST(Association, LanguageFilterIsExact) {
  FileAssociation a;
  a.extension = "acme";
  EXPECT_TRUE(associationApplies(a, "English"));
  a.language = "German";
  EXPECT_TRUE(associationApplies(a, "German"));
  EXPECT_FALSE(associationApplies(a, "english"));
  EXPECT_FALSE(associationApplies(a, "German "));
  EXPECT_FALSE(associationApplies(a, ""));
  // An unset language let "English" through above, so the refusal here comes from the empty
  // extension.
  a.language.clear();
  a.extension.clear();
  EXPECT_FALSE(associationApplies(a, "English"));
}

TEST(Association, ExistingTypeChoice) {
  struct Case {
    const char* name;
    const char* typeKey;
    const char* currentType;
    bool chosen;
    const char* finalType;
    bool stillExisting;
  } cases[] = {
      {"existing type wins over an empty key", "", "txtfile", true, "txtfile", true},
      {"existing type wins over !name", "!AcmeDoc", "txtfile", true, "txtfile", true},
      {"!name without an existing type", "!AcmeDoc", "", true, "AcmeDoc", false},
      {"no type anywhere", "", "", false, "", true},
      {"a bare ! names nothing", "!", "", false, "!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String typeKey = c.typeKey;
    bool useExisting = usesExistingType(typeKey);
    EXPECT_TRUE(useExisting);
    EXPECT_EQ(chooseExistingType(c.currentType, typeKey, useExisting), c.chosen);
    // The key and flag are compared only after a successful choice: "!AcmeDoc" with no current
    // type becomes "AcmeDoc" and clears the flag.
    if (c.chosen) {
      EXPECT_EQ(typeKey, c.finalType);
      EXPECT_EQ(useExisting, c.stillExisting);
    }
  }
  EXPECT_FALSE(usesExistingType("AcmeDoc"));
  EXPECT_FALSE(usesExistingType("Acme!Doc"));
}

TEST(Association, LineForTheUninstaller) {
  EXPECT_EQ(associationLine(".acme", "AcmeDoc", "open"), ".acme~!~AcmeDoc~!~open\r\n");
}

}  // namespace
}  // namespace palisade
