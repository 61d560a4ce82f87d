/*
 * Checks the block of crash report settings that sits inside an executable's bytes. A fake
 * executable is built around the compiled default block; the writer then changes that block in
 * place and the reader finds it again among the other bytes. Missing, doubled and cut blocks and
 * texts that do not fit must be refused, and a damaged block must leave the caller's settings as
 * they were.
 */
#include "payload/report_settings.h"

#include <gtest/gtest.h>

namespace palisade {
namespace {

// The size is passed along because the block contains zero bytes, at which a plain C string would
// end.
String blockText(const ReportSettingsBlock& block) {
  return String(reinterpret_cast<const char*>(block.data()), block.size());
}

// An executable's bytes with the runtime's default block in the middle.
String runtimeWithBlock() { return "MZ" + String(300, '\x90') + blockText(defaultReportSettingsBlock()) + String(77, '\0'); }

ReportSettings productSettings() {
  ReportSettings s;
  s.endpoint = "http://127.0.0.1:8080/formmail.php";
  s.sender = "crash@maker.example";
  s.extraHeader = "X-Maker-Internal: 1";
  s.maker = "Maker & Sons";
  s.edition = "Professional";
  return s;
}

TEST(ReportSettings, TheCompiledBlockHoldsTheDefaults) {
  ReportSettings read;
  ASSERT_TRUE(decodeReportSettings(blockText(defaultReportSettingsBlock()), read));
  EXPECT_EQ(read, defaultReportSettings());
  EXPECT_EQ(read.maker, "Brackwell");
  EXPECT_EQ(read.extraHeader, "X-Brackwell-Internal: 2");
  // The encoder writes the same bytes as the compiled block.
  String encoded;
  String error;
  ASSERT_TRUE(encodeReportSettings(defaultReportSettings(), encoded, error)) << error;
  EXPECT_EQ(encoded, blockText(defaultReportSettingsBlock()));
}

TEST(ReportSettings, TheBuilderWritesWhatTheRuntimeReads) {
  String executable = runtimeWithBlock();
  const size_t size = executable.size();
  String error;
  ASSERT_TRUE(writeReportSettings(executable, productSettings(), error)) << error;
  EXPECT_EQ(executable.size(), size);
  // The block begins at 2 + 300 = 302, after the two letters and the filler, so the bytes before
  // it must come out unchanged.
  EXPECT_EQ(executable.substr(0, 302), runtimeWithBlock().substr(0, 302));
  ReportSettings read;
  ASSERT_TRUE(readReportSettings(executable, read, error)) << error;
  EXPECT_EQ(read, productSettings());
  // Emptied settings stay empty.
  ASSERT_TRUE(writeReportSettings(executable, ReportSettings{}, error)) << error;
  ASSERT_TRUE(readReportSettings(executable, read, error));
  // `read` still held the product settings from the first pass, so this also shows that empty
  // texts overwrite old values.
  EXPECT_EQ(read, ReportSettings{});
}

TEST(ReportSettings, RefusedExecutablesAndSettings) {
  String error;
  String none = "MZ" + String(2000, '\0');
  EXPECT_FALSE(writeReportSettings(none, productSettings(), error));
  EXPECT_NE(error.find("no crash report settings"), String::npos);

  String twice = runtimeWithBlock() + blockText(defaultReportSettingsBlock());
  EXPECT_FALSE(writeReportSettings(twice, productSettings(), error));
  EXPECT_NE(error.find("more than once"), String::npos);

  // A block cut short by the end of the file.
  String cut = runtimeWithBlock().substr(0, 302 + 500);
  EXPECT_EQ(findReportSettingsBlock(cut, error), -1);

  String executable = runtimeWithBlock();
  ReportSettings tooLong = productSettings();
  // Slot 3 holds the maker. A text as long as the slot leaves no byte for its closing zero, so the
  // longest that fits is one shorter.
  tooLong.maker = String(kReportSettingsSlots[3], 'm');
  EXPECT_FALSE(writeReportSettings(executable, tooLong, error));
  EXPECT_NE(error.find("maker"), String::npos);
  tooLong.maker.pop_back();  // exactly the room of the slot
  EXPECT_TRUE(writeReportSettings(executable, tooLong, error)) << error;
  ReportSettings withZero = productSettings();
  withZero.sender = String("a\0b", 3);
  EXPECT_FALSE(writeReportSettings(executable, withZero, error));
  EXPECT_NE(error.find("sender"), String::npos);
}

TEST(ReportSettings, DamagedBlocksAreNotRead) {
  const String sound = blockText(defaultReportSettingsBlock());
  String noEnd = sound;
  // The edition's slot filled to its end without a closing zero.
  for (size_t i = kReportSettingsBlockSize - kReportSettingsSlots[4]; i < kReportSettingsBlockSize; ++i) noEnd[i] = 'x';
  String otherFormat = sound;
  otherFormat[16] = 2;
  String otherMark = sound;
  otherMark[0] = 'p';
  // Filled with values other than the defaults, so that even a partly stored result of a failed
  // decode would show.
  ReportSettings read = productSettings();
  for (const String& damaged : {noEnd, otherFormat, otherMark, sound.substr(0, kReportSettingsBlockSize - 1)}) {
    EXPECT_FALSE(decodeReportSettings(damaged, read));
    EXPECT_EQ(read, productSettings());  // untouched
  }
}

}  // namespace
}  // namespace palisade
