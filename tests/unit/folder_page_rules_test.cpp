/*
 * Checks the rules behind the folder pages: size texts, needed disk space, the judging of a typed
 * folder, Start menu names, paths below a browser root and message filling. Drives are passed in
 * as DriveFacts, which localDrive() builds and the cases alter. In the destination table a folder
 * may break several rules at once, and the expected answer shows which rule is asked first.
 */
#include <gtest/gtest.h>

#include "lib/drives.h"
#include "ui/folder_page_rules.h"
#include "ui/page_rules.h"

namespace palisade {
namespace {

// The unit is picked from the exact byte count, and the number is rounded to two decimals
// afterwards. So 1048575 / 1024 = 1023.999 prints as 1024.00 KB and not as 1.00 MB.
TEST(FolderPageRules, SizeTextUnitsAndTheirBoundaries) {
  struct Case {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1048575, "1024.00 KB"},  // just below a megabyte, still counted in KB
      {1048576, "1.00 MB"},
      {1073741823, "1024.00 MB"},
      {1073741824, "1.00 GB"},
      {(int64_t{1} << 40) - 1, "1024.00 GB"},
      {int64_t{1} << 40, "1.00 TB"},
      {int64_t{5} << 40, "5.00 TB"},
  };
  for (const Case& c : cases) EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;
}

TEST(FolderPageRules, RequiredSpaceRoundsEachFileToWholeClusters) {
  SetupState setup;
  // With clusters of 4096 the files take 4096, 4096 and 8192; the empty file and the negative size
  // add nothing. The uninstaller is added unrounded: 100000 is no multiple of 4096, so rounding it
  // would show.
  setup.fileSizes = {1, 4096, 4097, 0, -5};
  setup.uninstallerSize = 100000;
  setup.setup.extraSpace = 5;
  EXPECT_EQ(requiredSpace(setup, 4096), 4096 + 4096 + 8192 + 100000 + 5);
  EXPECT_EQ(requiredSpace(setup, 512), 512 + 4096 + 4608 + 100000 + 5);
  // No geometry (or no drive): clusters of 4 KB.
  EXPECT_EQ(requiredSpace(setup, -1), requiredSpace(setup, 4096));
  EXPECT_EQ(requiredSpace(setup, 0), requiredSpace(setup, 4096));

  SetupState empty;
  EXPECT_EQ(requiredSpace(empty, 512), 0);
  // A negative extra space lowers the sum; big files add up past 32 bits.
  SetupState big;
  big.fileSizes = {2000000000, 2000000000, 1000};
  big.setup.extraSpace = -100;
  // 2000000000 / 4096 is 488281.25, so each big file takes 488282 clusters, or 2000003072 bytes.
  // The int64_t keeps the doubling in the expected value from overflowing int.
  EXPECT_EQ(requiredSpace(big, 4096), int64_t{2000003072} * 2 + 4096 - 100);
}

TEST(FolderPageRules, TrimmingOfTheTypedFolder) {
  EXPECT_EQ(trimFolderText(" \t\r\nC:\\A B\r\n \t"), "C:\\A B");
  EXPECT_EQ(trimFolderText(" \t "), "");
  EXPECT_EQ(trimFolderText("C:\\x"), "C:\\x");
}

// A drive that passes the drive checks: present, fixed, readable, with 1 GB free by default. The
// variants below change one field each, so a refusal points to that field.
DriveFacts localDrive(int64_t freeBytes = int64_t{1} << 30) {
  DriveFacts facts;
  facts.exists = true;
  facts.typeBits = DriveBit::Valid | DriveBit::Fixed;
  facts.volumeRead = true;
  facts.freeBytes = freeBytes;
  facts.clusterBytes = 4096;
  return facts;
}

TEST(FolderPageRules, DestinationChecksInTheirOrder) {
  DriveFacts missing;
  DriveFacts network = localDrive();
  network.typeBits = DriveBit::Valid | DriveBit::Network;
  DriveFacts readOnly = localDrive();
  // Other bits are set as well, so the read-only flag has to be tested as a bit and not by
  // comparing the whole value.
  readOnly.fileSystemFlags = kReadOnlyVolume | 0x3;
  DriveFacts unreadable = localDrive();
  unreadable.volumeRead = false;
  DriveFacts removable = localDrive();
  removable.typeBits = DriveBit::Valid | DriveBit::Removable;
  DriveFacts cdrom = localDrive();
  cdrom.typeBits = DriveBit::Valid | DriveBit::CdRom;
  // A free space of -1 is below even a need of 0, so this drive ends in LowSpace.
  DriveFacts unknownFree = localDrive(-1);

  DestinationRules plain;
  plain.programFiles = "C:\\Program Files";
  DestinationRules strict = plain;
  strict.noNetwork = true;
  strict.noRemovable = true;

  // Rows that break two rules fix the order: path form, missing drive, network, root, and the
  // volume's state before its space. A share path has no drive letter, so its drive facts are
  // ignored: it passes with 0 bytes free for 1000 needed, and with noNetwork the path alone makes
  // it Network.
  struct Case {
    const char* folder;
    // Refers to plain or strict above, which must outlive the table; the drive facts are copied
    // into each row.
    const DestinationRules& rules;
    DriveFacts drive;
    int64_t required;
    DestinationCheck expected;
  } cases[] = {
      {"", plain, localDrive(), 0, DestinationCheck::Empty},
      {"C:\\a*b", plain, localDrive(), 0, DestinationCheck::Invalid},
      {"C:\\a\\\\b", plain, localDrive(), 0, DestinationCheck::Invalid},
      {"C:\\a:b", plain, localDrive(), 0, DestinationCheck::Invalid},
      {"Tools\\App", plain, localDrive(), 0, DestinationCheck::Invalid},  // not absolute
      {"C:App", plain, localDrive(), 0, DestinationCheck::Invalid},
      // The path rule comes before the drive: an invalid path on a missing drive is invalid.
      {"Q:\\a?b", plain, missing, 0, DestinationCheck::Invalid},
      {"Q:\\Tools", plain, missing, 0, DestinationCheck::NoDrive},
      {"Q:\\", plain, missing, 0, DestinationCheck::NoDrive},  // the drive before the root
      {"\\\\server\\share\\app", plain, missing, 0, DestinationCheck::Passed},
      {"\\\\server\\share\\app", strict, missing, 0, DestinationCheck::Network},
      {"N:\\App", plain, network, 0, DestinationCheck::Passed},
      {"N:\\App", strict, network, 0, DestinationCheck::Network},
      {"N:\\", strict, network, 0, DestinationCheck::Network},  // the network before the root
      {"C:\\", plain, localDrive(), 0, DestinationCheck::Root},
      {"C:\\", strict, localDrive(), 0, DestinationCheck::Root},
      {"C:\\Program Files", plain, localDrive(), 0, DestinationCheck::ProgramFiles},
      {"c:\\PROGRAM FILES\\", plain, localDrive(), 0, DestinationCheck::ProgramFiles},
      {"C:\\Program Files\\App", plain, localDrive(), 0, DestinationCheck::Passed},
      {"C:\\Program Files (x86)", plain, localDrive(), 0, DestinationCheck::Passed},
      {"R:\\App", plain, readOnly, 0, DestinationCheck::Unusable},
      {"R:\\App", plain, unreadable, 0, DestinationCheck::Unusable},
      {"E:\\App", plain, removable, 0, DestinationCheck::Passed},
      {"E:\\App", strict, removable, 0, DestinationCheck::Unusable},
      {"D:\\App", strict, cdrom, 0, DestinationCheck::Unusable},
      // The volume before the space: a full read-only drive is unusable.
      {"R:\\App", plain, readOnly, int64_t{1} << 40, DestinationCheck::Unusable},
      {"C:\\App", plain, localDrive(1000), 1001, DestinationCheck::LowSpace},
      {"C:\\App", plain, localDrive(1000), 1000, DestinationCheck::Passed},
      {"C:\\App", plain, unknownFree, 0, DestinationCheck::LowSpace},
      // No drive letter: no space to compare.
      {"\\\\server\\share\\app", plain, localDrive(0), 1000, DestinationCheck::Passed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checkDestination(c.folder, c.rules, c.drive, c.required), c.expected) << c.folder;
}

TEST(FolderPageRules, ProgramFilesIsComparedWithoutItsTrailingBackslash) {
  DestinationRules rules;
  rules.programFiles = "C:\\Program Files\\";
  EXPECT_EQ(checkDestination("C:\\program files", rules, localDrive(), 0), DestinationCheck::ProgramFiles);
  EXPECT_EQ(checkDestination("C:\\Program Files\\", rules, localDrive(), 0), DestinationCheck::ProgramFiles);
  // One trailing backslash is forgiven on either side of the comparison, but a doubled one breaks
  // the path rule, which is asked first.
  EXPECT_EQ(checkDestination("C:\\Program Files\\\\", rules, localDrive(), 0), DestinationCheck::Invalid);
}

TEST(FolderPageRules, StartMenuNames) {
  // An empty name and a single backslash at the end are accepted. A leading or doubled backslash
  // would leave an empty component and is refused.
  struct Case {
    const char* name;
    bool allowed;
  } cases[] = {
      {"", true},
      {"Tools", true},
      {"Tools\\Extra", true},
      {"Tools\\Extra\\", true},
      {"Acme Editor 3.0 (beta)", true},
      {"Tools\\\\Extra", false},
      {"\\Tools", false},
      {"A:B", false},
      {"A/B", false},
      {"A\"B", false},
      {"A<B", false},
      {"A>B", false},
      {"A|B", false},
      {"A*B", false},
      {"A?B", false},
      {"A;B", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isStartMenuNameAllowed(c.name), c.allowed) << c.name;
}

TEST(FolderPageRules, RelativeToTheBrowserRoot) {
  // The root must end at a component border: Programs2 begins like Programs but is not below it. A
  // path outside the root, or an empty root, gives the path back whole.
  struct Case {
    const char* path;
    const char* root;
    const char* relative;
  } cases[] = {
      {"C:\\Menu\\Programs\\Tools\\Extra", "C:\\Menu\\Programs", "Tools\\Extra"},
      {"C:\\Menu\\Programs\\Tools\\Extra", "C:\\Menu\\Programs\\", "Tools\\Extra"},
      {"c:\\menu\\programs\\Tools", "C:\\Menu\\Programs", "Tools"},
      {"C:\\Menu\\Programs", "C:\\Menu\\Programs", ""},
      {"C:\\Menu\\Programs2\\Tools", "C:\\Menu\\Programs", "C:\\Menu\\Programs2\\Tools"},
      {"D:\\Elsewhere", "C:\\Menu\\Programs", "D:\\Elsewhere"},
      {"C:\\Tools", "", "C:\\Tools"},
  };
  for (const Case& c : cases) EXPECT_EQ(relativeToRoot(c.path, c.root), c.relative) << c.path;
}

TEST(FolderPageRules, MessageTemplatesTakeOnlyArgumentsOfTheirKind) {
  EXPECT_EQ(fillMessage("There is no drive %c: here.", {'Q'}), "There is no drive Q: here.");
  EXPECT_EQ(fillMessage("Needs %s, drive %c: has %s.", {"1.00 MB", 'T', "12 bytes"}),
            "Needs 1.00 MB, drive T: has 12 bytes.");
  EXPECT_EQ(fillMessage("100%% into %s", {"C:\\A"}), "100% into C:\\A");
  // A translator's template that asks for something else reads nothing.
  EXPECT_EQ(fillMessage("Drive %s %d %c", {'Q'}), "Drive %s %d Q");
  // A conversion with no argument left stays in the text. In the template above, %s meets a char
  // and is kept without using it up, so the later %c still gets Q.
  EXPECT_EQ(fillMessage("%s and %s", {"one"}), "one and %s");
  EXPECT_EQ(fillMessage("no conversion", {"unused"}), "no conversion");
  EXPECT_EQ(fillMessage("ends with %", {"x"}), "ends with %");
}

}  // namespace
}  // namespace palisade
