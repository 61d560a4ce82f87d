// Drive facts and system error texts on the real system.
#include <windows.h>

#include <gtest/gtest.h>

#include "lib/drives.h"
#include "lib/system_error.h"

using namespace palisade;

namespace {

// A letter that names no drive here, or 0 when every letter is taken.
char unusedDriveLetter() {
  // Bit 0 stands for A, so i = 25 tests Z and i = 3 tests D; A, B and C are never offered. With Z
  // free the result is 'Z'.
  DWORD drives = GetLogicalDrives();
  for (int i = 25; i >= 3; --i)
    if (!(drives & (1u << i))) return static_cast<char>('A' + i);
  return 0;
}

TEST(Drives, TheSystemDriveIsAFixedDriveWithSpace) {
  EXPECT_TRUE(driveExists('C'));
  EXPECT_TRUE(driveExists('c'));
  // Compared with the system's own answer, so the check holds for whatever type of drive C: turns
  // out to be.
  EXPECT_EQ(driveType('C'), driveTypeBits(GetDriveTypeA("C:\\")));
  EXPECT_EQ(driveType('C') & DriveBit::Valid, DriveBit::Valid);
  EXPECT_GT(freeSpace('C'), 0);
  int64_t cluster = clusterSize('C');
  // Needed beside the next check, which 0 would also pass. For a real size, 4096 & 4095 is 0,
  // while 4097 & 4096 is not.
  EXPECT_GT(cluster, 0);
  EXPECT_EQ(cluster & (cluster - 1), 0) << cluster;  // a power of two
  VolumeInfo info;
  ASSERT_TRUE(volumeInfo('C', info));
  EXPECT_FALSE(info.fileSystem.empty());
  EXPECT_GT(info.maxNameLength, 0u);
}

TEST(Drives, AMissingDriveIsUnknown) {
  char letter = unusedDriveLetter();
  ASSERT_NE(letter, 0);
  EXPECT_FALSE(driveExists(letter)) << letter;
  EXPECT_EQ(driveType(letter), 0u) << letter;
  EXPECT_EQ(freeSpace(letter), -1) << letter;
  EXPECT_EQ(clusterSize(letter), -1) << letter;
  VolumeInfo info;
  EXPECT_FALSE(volumeInfo(letter, info));
  // The zero character matters because unusedDriveLetter returns it when no letter is free.
  for (char notALetter : {'1', '\\', '\0'}) {
    EXPECT_FALSE(driveExists(notALetter));
    EXPECT_EQ(driveType(notALetter), 0u);
    EXPECT_EQ(freeSpace(notALetter), -1);
  }
}

TEST(SystemErrorText, FixedTextsAndSystemMessages) {
  EXPECT_EQ(systemErrorText(0), "");
  EXPECT_EQ(systemErrorText(1124), "Unknown");
  EXPECT_EQ(systemErrorText(86), "Incorrect password.");
  for (DWORD number : {2u, 5u, 32u, 1235u}) {
    String text = systemErrorText(number);
    ASSERT_FALSE(text.empty()) << number;
    char last = text.back();
    EXPECT_TRUE(last != ' ' && last != '\r' && last != '\n') << number << ": " << text;
    char raw[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, number, LANG_USER_DEFAULT,
                   raw, sizeof(raw), nullptr);
    // The system's text may end in a space or line break that systemErrorText drops, so only the
    // first text.size() characters are compared.
    EXPECT_EQ(String(raw).substr(0, text.size()), text) << number;
  }
  // lastErrorText must translate this number and also leave it in place, which the last check
  // reads back.
  SetLastError(ERROR_SHARING_VIOLATION);
  EXPECT_EQ(lastErrorText(), systemErrorText(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

}  // namespace
