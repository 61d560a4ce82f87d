// File associations against Wine's classes root: the keys and default values
// written, the backups of replaced values (kept across a reinstallation),
// the use-existing rules, the language filter, the lines recorded for the
// uninstaller and the failure texts. Every extension and type key is unique
// to the test run and removed again.
#include <windows.h>

#include <gtest/gtest.h>


#include "engine/stages.h"
#include "lib/fault_guard.h"
#include "state/install_state.h"
#include "win/registry_script_support.h"

namespace palisade {
namespace {

using namespace registrytest;

const char* const kBackup = "Acme Editor Backup";

// A unique extension and two unique type names, removed when the test ends.
struct Names {
  String id = uniqueName("assoc");
  String extension = "." + id;
  String oldType = id + ".Old";
  String newType = id + ".New";
  ScopedKey extensionKey{HKEY_CLASSES_ROOT, extension};
  ScopedKey oldTypeKey{HKEY_CLASSES_ROOT, oldType};
  ScopedKey newTypeKey{HKEY_CLASSES_ROOT, newType};
};

InstallState product(std::vector<FileAssociation> associations) {
  InstallState state;
  state.productName = "Acme \\Editor\t";  // the backslash and the tab are dropped from the backup name
  state.installationFolder = "C:\\Acme";
  state.setup.languages.languages = {"English", "German"};
  state.setup.languages.languageIndex = 0;
  state.setup.fileAssociations = std::move(associations);
  return state;
}

FileAssociation association(const String& extension, const String& typeKey) {
  FileAssociation a;
  a.extension = extension;
  a.typeKey = typeKey;
  a.description = "Acme document";
  a.verb = "open";
  a.verbText = "&Open with Acme";
  a.command = "\"%InstallDir%\\acme.exe\" \"%1\"";
  a.icon = "%InstallDir%\\acme.exe,1";
  return a;
}

TEST(AssociationStage, NewTypeOverAnExistingOneKeepsBackups) {
  Names n;
  ASSERT_TRUE(writeText(HKEY_CLASSES_ROOT, n.extension, "", n.oldType));
  FileAssociation a = association(n.id, n.newType);  // without the dot
  a.options = 1;
  InstallState state = product({a});
  installFileAssociations(state);
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_EQ(state.uninstall.associationLines, n.extension + "~!~" + n.newType + "~!~open\r\n");

  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.extension, ""), n.newType);
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.extension, kBackup), n.oldType);
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.newType, ""), "Acme document");
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.newType + "\\DefaultIcon", ""), "C:\\Acme\\acme.exe,1");
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.newType + "\\shell", ""), "open");
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.newType + "\\shell\\open", ""), "&Open with Acme");
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.newType + "\\shell\\open\\command", ""), "\"C:\\Acme\\acme.exe\" \"%1\"");
  // Nothing was there to back up in the new type key.
  for (const char* key : {"", "\\DefaultIcon", "\\shell", "\\shell\\open\\command"})
    EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.newType + key, kBackup), "<missing>") << key;
}

TEST(AssociationStage, ExistingTypeGetsTheVerbAndTheOldCommandIsBackedUpOnce) {
  Names n;
  ASSERT_TRUE(writeText(HKEY_CLASSES_ROOT, n.extension, "", n.oldType));
  ASSERT_TRUE(writeText(HKEY_CLASSES_ROOT, n.oldType, "", "Old document"));
  ASSERT_TRUE(writeText(HKEY_CLASSES_ROOT, n.oldType + "\\shell\\open\\command", "", "old.exe %1"));
  const FileAssociation a = association(n.extension, "");
  InstallState first = product({a});
  installFileAssociations(first);
  EXPECT_EQ(first.failureSummary, "");
  EXPECT_EQ(first.uninstall.associationLines, n.extension + "~!~" + n.oldType + "~!~open\r\n");
  const String command = n.oldType + "\\shell\\open\\command";
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, command, ""), "\"C:\\Acme\\acme.exe\" \"%1\"");
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, command, kBackup), "old.exe %1");
  // The existing type keeps its description and the extension its type.
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.oldType, ""), "Old document");
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.extension, ""), n.oldType);
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.extension, kBackup), "<missing>");

  // Installing the same product again leaves the backup alone.
  InstallState second = product({a});
  installFileAssociations(second);
  EXPECT_EQ(second.failureSummary, "");
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, command, kBackup), "old.exe %1");
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, command, ""), "\"C:\\Acme\\acme.exe\" \"%1\"");
}

TEST(AssociationStage, ExclamationMarkTypes) {
  {
    SCOPED_TRACE("the extension has a type: it is kept and gets the verb");
    Names n;
    ASSERT_TRUE(writeText(HKEY_CLASSES_ROOT, n.extension, "", n.oldType));
    InstallState state = product({association(n.extension, "!" + n.newType)});
    installFileAssociations(state);
    EXPECT_EQ(state.failureSummary, "");
    EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.extension, ""), n.oldType);
    EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.oldType + "\\shell\\open\\command", ""), "\"C:\\Acme\\acme.exe\" \"%1\"");
    EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.oldType, ""), "<missing>");  // no description on an existing type
    EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.newType, ""), "<missing>");
    EXPECT_EQ(state.uninstall.associationLines, n.extension + "~!~" + n.oldType + "~!~open\r\n");
  }
  {
    SCOPED_TRACE("no type yet: the named type is made and the extension points to it");
    Names n;
    InstallState state = product({association(n.extension, "!" + n.newType)});
    installFileAssociations(state);
    EXPECT_EQ(state.failureSummary, "");
    EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.extension, ""), n.newType);
    EXPECT_EQ(readText(HKEY_CLASSES_ROOT, n.newType, ""), "Acme document");
    EXPECT_EQ(state.uninstall.associationLines, n.extension + "~!~" + n.newType + "~!~open\r\n");
  }
}

TEST(AssociationStage, FailuresAndSkippedRecords) {
  Names n;
  Names other;
  FileAssociation german = association(other.extension, other.newType);
  german.language = "German";
  FileAssociation noExtension = association("", n.newType);
  InstallState state = product({association(n.extension, ""), german, noExtension});
  installFileAssociations(state);
  EXPECT_EQ(state.failureSummary, "Association failed/key inaccessible:  \"" + n.extension + "\".\r\n\r\n");
  EXPECT_EQ(state.uninstall.associationLines, "");
  EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, other.extension));

  // An extension without a type and an association without one.
  ASSERT_TRUE(writeText(HKEY_CLASSES_ROOT, n.extension, "Other", "x"));
  InstallState noLabel = product({association(n.extension, "")});
  installFileAssociations(noLabel);
  EXPECT_EQ(noLabel.failureSummary, "Association failed/no label:  \"" + n.extension + "\".\r\n\r\n");
  EXPECT_EQ(noLabel.uninstall.associationLines, "");

  // The same language as the installer's is made.
  InstallState inGerman = product({german});
  inGerman.setup.languages.languageIndex = 1;
  installFileAssociations(inGerman);
  EXPECT_EQ(inGerman.failureSummary, "");
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, other.extension, ""), other.newType);
}

TEST(AssociationStage, NoRecordsNoWork) {
  InstallState state = product({});
  installFileAssociations(state);
  EXPECT_EQ(state.failureSummary, "");
  EXPECT_EQ(state.uninstall.associationLines, "");
}

TEST(CrashGuard, FaultsAndExceptionsEndTheGuardedCode) {
  // Volatile: the stores before the fault must really happen.
  volatile int reached = 0;
  EXPECT_TRUE(runGuarded([&] { reached = 1; }));
  EXPECT_EQ(reached, 1);

  volatile int* nowhere = nullptr;
  EXPECT_FALSE(runGuarded([&] {
    reached = 2;
    *nowhere = 42;
    reached = 3;
  }));
  EXPECT_EQ(reached, 2);

  // Nested: the inner guard takes the fault, the outer one goes on.
  bool innerResult = true;
  EXPECT_TRUE(runGuarded([&] {
    innerResult = runGuarded([&] { *nowhere = 1; });
    reached = 4;
  }));
  EXPECT_FALSE(innerResult);
  EXPECT_EQ(reached, 4);

  // The guard is still armed after a fault.
  EXPECT_FALSE(runGuarded([&] { *nowhere = 2; }));
}

}  // namespace
}  // namespace palisade
