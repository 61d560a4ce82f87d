/*
 * Checks the numbered file errors from both ends, their texts and their mapping from system codes,
 * and then the splitting of a write into pieces and the bits for each drive type. The functions
 * under test take plain numbers, so no file or drive is touched. The piece tests share a helper
 * that records each offset and length the walk hands to its callback.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lib/drives.h"
#include "lib/file.h"

namespace palisade {
namespace {

TEST(FileErrorText, EveryNumberHasItsText) {
  const char* expected[] = {
      "Success.",
      "An unknown error occurred.",
      "The filename is invalid.",
      "The file was not found.",
      "The directory does not exist.",
      "The file is locked by another application.",
      "Failed to read the file into memory.",
      "Failed to write data to the file.",
      "Too many files are already open.",
      "An invalid parameter was used.",
      "The file already exists.",
      "Too many indexed files exist.",
      "Access denied.",
      "The file's Read-Only attribute is set.",
      "The file's contents are corrupted.",
      "Deletion failed.",
      "The file is too large to load into memory.",
      "Aborted by the user.",
      "Failed to create the directory.",
      "The network path is not valid.",
      "The device is not ready (usually because no disk is inserted).",
  };
  // The array index is the error number, so the order of the texts matters.
  for (int i = 0; i <= 20; ++i) EXPECT_STREQ(fileErrorText(i), expected[i]) << i;
  // Numbers past either end share the text of number 1.
  for (int unknown : {21, 22, 1000, -1, INT32_MIN, INT32_MAX})
    EXPECT_STREQ(fileErrorText(unknown), "An unknown error occurred.") << unknown;
}

TEST(FileErrorFromSystem, MapsOpenFailures) {
  // The read-only flag changes only access denied: 5 gives 12 or 13, while 2 stays 3 even with the
  // flag set. Codes without a number of their own, such as 183, fall to 1.
  struct Case {
    uint32_t system;
    bool readOnly;
    int number;
  } cases[] = {
      {2, false, 3},    {3, false, 4},    {4, false, 8},    {5, false, 12},   {5, true, 13},
      {21, false, 20},  {32, false, 5},   {53, false, 19},  {64, false, 19},  {65, false, 19},
      {67, false, 19},  {51, false, 19},  {1222, false, 19}, {54, false, 1},  {58, false, 1},
      {63, false, 1},   {80, false, 10},  {87, false, 9},   {123, false, 2},  {183, false, 1},
      {0xFFFFFFFF, false, 1}, {2, true, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fileErrorFromSystem(c.system, c.readOnly), c.number) << c.system << " read-only " << c.readOnly;
}

std::vector<std::pair<int64_t, int64_t>> piecesOf(int64_t size, int64_t limit) {
  std::vector<std::pair<int64_t, int64_t>> pieces;
  // Returning true keeps the walk going, so the list holds every piece.
  forEachPiece(size, limit, [&](int64_t offset, int64_t length) {
    pieces.emplace_back(offset, length);
    return true;
  });
  return pieces;
}

TEST(WritePieces, ThreeMegabytesAreThreeChunks) {
  using Pieces = std::vector<std::pair<int64_t, int64_t>>;
  EXPECT_EQ(piecesOf(3 * 1048576, kWriteChunk), (Pieces{{0, 1048576}, {1048576, 1048576}, {2097152, 1048576}}));
  EXPECT_EQ(piecesOf(1048577, kWriteChunk), (Pieces{{0, 1048576}, {1048576, 1}}));
  EXPECT_EQ(piecesOf(10, kWriteChunk), (Pieces{{0, 10}}));
  EXPECT_TRUE(piecesOf(0, kWriteChunk).empty());
}

TEST(WritePieces, AFailedPieceEndsTheWalk) {
  int calls = 0;
  // Ten bytes in threes would take four calls; the second returns false, so the third never comes.
  bool whole = forEachPiece(10, 3, [&](int64_t, int64_t) { return ++calls < 2; });
  EXPECT_FALSE(whole);
  EXPECT_EQ(calls, 2);
}

// Bit 0 is set for each known type and the other bits tell them apart: a CD-ROM is 8 + 4 + 1 and
// shares bit 2 with removable drives.
TEST(DriveTypeBits, SystemTypes) {
  EXPECT_EQ(driveTypeBits(0), 0u);  // unknown
  EXPECT_EQ(driveTypeBits(1), 0u);  // no root folder
  EXPECT_EQ(driveTypeBits(2), 5u);  // removable
  EXPECT_EQ(driveTypeBits(3), 3u);  // fixed
  EXPECT_EQ(driveTypeBits(4), 33u); // remote
  EXPECT_EQ(driveTypeBits(5), 13u); // CD-ROM
  EXPECT_EQ(driveTypeBits(6), 17u); // RAM disk
  EXPECT_EQ(driveTypeBits(7), 0u);
}

}  // namespace
}  // namespace palisade
