// The conditions of the conditional deletions.
#include <gtest/gtest.h>

#include "engine/deletion_condition.h"

using namespace palisade;

namespace {

// A wrong date rejects the whole text, while a wrong time only costs the time: "2020-02-29 12:60"
// still parses, as midnight without a time. The leap years follow the Gregorian rule, so 2000 has
// a 29 February and 1900 has none. Month and day may have one digit, as in "2020-2-9", but
// "2020-001-01" with its three is refused.
TEST(RebootDeletionDate, Parses) {
  struct Case {
    const char* text;
    bool valid;
    // Left empty in the rejected rows, where nothing reads it.
    DeletionDate date;
  } cases[] = {
      {"2020-02-29 13:45:59", true, {{2020, 2, 29, 13, 45, 59}, true}},
      {"2020-02-29", true, {{2020, 2, 29, 0, 0, 0}, false}},
      {"  2020-2-9\t", true, {{2020, 2, 9, 0, 0, 0}, false}},
      {"2020-02-29T13:45", true, {{2020, 2, 29, 13, 45, 0}, true}},
      {"2020-02-29   00:00:00 ", true, {{2020, 2, 29, 0, 0, 0}, true}},
      // A time part that is not a time of day: only the date counts.
      {"2020-02-29 24:00:00", true, {{2020, 2, 29, 0, 0, 0}, false}},
      {"2020-02-29 12:60", true, {{2020, 2, 29, 0, 0, 0}, false}},
      {"2020-02-29 noon", true, {{2020, 2, 29, 0, 0, 0}, false}},
      {"2020-02-29 12:30:15:00", true, {{2020, 2, 29, 0, 0, 0}, false}},
      {"2020-02-29x", true, {{2020, 2, 29, 0, 0, 0}, false}},
      {"2000-02-29", true, {{2000, 2, 29, 0, 0, 0}, false}},
      {"2019-02-29", false, {}},
      {"1900-02-29", false, {}},
      {"2020-13-01", false, {}},
      {"2020-00-10", false, {}},
      {"2020-04-31", false, {}},
      {"2020-04-00", false, {}},
      {"0000-01-01", false, {}},
      {"20200-01-01", false, {}},
      {"2020-001-01", false, {}},
      {"2020/01/01", false, {}},
      {"01.01.2020", false, {}},
      {"", false, {}},
      {"   ", false, {}},
      {"-2020-01-01", false, {}},
      {"1024", false, {}},
  };
  for (const Case& c : cases) {
    // Made anew for each row, so that fields parsed from an earlier text cannot satisfy a later
    // one.
    DeletionDate date;
    ASSERT_EQ(parseDeletionDate(c.text, date), c.valid) << c.text;
    // What a failed parse leaves in the date is not pinned down here; callers must look at the
    // result first.
    if (!c.valid) continue;
    EXPECT_EQ(date.year, c.date.year) << c.text;
    EXPECT_EQ(date.month, c.date.month) << c.text;
    EXPECT_EQ(date.day, c.date.day) << c.text;
    EXPECT_EQ(date.hour, c.date.hour) << c.text;
    EXPECT_EQ(date.minute, c.date.minute) << c.text;
    EXPECT_EQ(date.second, c.date.second) << c.text;
    // Only this field tells "2020-02-29 00:00:00" from "2020-02-29", since both give midnight. The
    // condition test depends on it to choose between comparing moments and comparing days.
    EXPECT_EQ(date.hasTime, c.date.hasTime) << c.text;
  }
}

// A value without a usable time is compared by day alone: DateOnOrBefore "2021-06-15" holds for
// the file written at 10:30 that day, though it would fail if the value meant midnight. With a
// time the second counts, so 10:30:01 is already too late for DateOnOrAfter. Sizes are signed: 100
// is at least -1 but not at most -1. A number too long for 64 bits is refused rather than cut to
// the largest value, because at most that value would hold for the file.
TEST(RebootDeletionCondition, DatesAndSizes) {
  // A file of 100 bytes last written on 2021-06-15 at 10:30:00.
  DeletionFileFacts file{100, {2021, 6, 15, 10, 30, 0}};
  // Kinds such as 0 and -3 hold whatever the value says, so "nonsense" is no error there. A date
  // kind reports unreadable text as BadDate, but a size kind answers DoesNotHold, which a caller
  // cannot tell from a real mismatch.
  struct Case {
    int kind;
    const char* value;
    DeletionTest expected;
  } cases[] = {
      {0, "", DeletionTest::Holds},
      {-3, "nonsense", DeletionTest::Holds},
      {7, "2021-06-15", DeletionTest::Holds},
      {DeletionKind::DateEqual, "2021-06-15", DeletionTest::Holds},
      {DeletionKind::DateEqual, "2021-06-15 10:30:00", DeletionTest::Holds},
      {DeletionKind::DateEqual, "2021-06-15 10:30:01", DeletionTest::DoesNotHold},
      {DeletionKind::DateEqual, "2021-06-15 99:00", DeletionTest::Holds},  // only the dates compared
      {DeletionKind::DateEqual, "2021-06-16", DeletionTest::DoesNotHold},
      {DeletionKind::DateOnOrAfter, "2021-06-15", DeletionTest::Holds},
      {DeletionKind::DateOnOrAfter, "2021-06-15 10:30:00", DeletionTest::Holds},
      {DeletionKind::DateOnOrAfter, "2021-06-15 10:30:01", DeletionTest::DoesNotHold},
      {DeletionKind::DateOnOrAfter, "2020-12-31 23:59:59", DeletionTest::Holds},
      {DeletionKind::DateOnOrAfter, "2021-07-01", DeletionTest::DoesNotHold},
      {DeletionKind::DateOnOrBefore, "2021-06-15", DeletionTest::Holds},
      {DeletionKind::DateOnOrBefore, "2021-06-15 10:29:59", DeletionTest::DoesNotHold},
      {DeletionKind::DateOnOrBefore, "2022-01-01", DeletionTest::Holds},
      {DeletionKind::DateOnOrBefore, "2021-05-31", DeletionTest::DoesNotHold},
      {DeletionKind::DateEqual, "yesterday", DeletionTest::BadDate},
      {DeletionKind::DateOnOrAfter, "", DeletionTest::BadDate},
      {DeletionKind::DateOnOrBefore, "2021-02-30", DeletionTest::BadDate},
      {DeletionKind::SizeEqual, "100", DeletionTest::Holds},
      {DeletionKind::SizeEqual, " 100 ", DeletionTest::Holds},
      {DeletionKind::SizeEqual, "101", DeletionTest::DoesNotHold},
      {DeletionKind::SizeAtLeast, "0", DeletionTest::Holds},
      {DeletionKind::SizeAtLeast, "100", DeletionTest::Holds},
      {DeletionKind::SizeAtLeast, "101", DeletionTest::DoesNotHold},
      {DeletionKind::SizeAtLeast, "-1", DeletionTest::Holds},
      {DeletionKind::SizeAtMost, "100", DeletionTest::Holds},
      {DeletionKind::SizeAtMost, "99", DeletionTest::DoesNotHold},
      {DeletionKind::SizeAtMost, "-1", DeletionTest::DoesNotHold},
      // A size that is not a number deletes nothing.
      {DeletionKind::SizeAtLeast, "", DeletionTest::DoesNotHold},
      {DeletionKind::SizeAtLeast, "many", DeletionTest::DoesNotHold},
      {DeletionKind::SizeAtMost, "100k", DeletionTest::DoesNotHold},
      {DeletionKind::SizeAtMost, "99999999999999999999", DeletionTest::DoesNotHold},
  };
  for (const Case& c : cases)
    EXPECT_EQ(testDeletionCondition(c.kind, c.value, file), c.expected) << c.kind << " " << c.value;
}

// The second argument is true while installing and false while uninstalling. Each phase needs its
// own flag, and the flags are bits that can be combined.
TEST(RebootDeletionCondition, Phases) {
  EXPECT_TRUE(deletionApplies(DeletionFlag::Installing, true));
  EXPECT_FALSE(deletionApplies(DeletionFlag::Installing, false));
  // AtRestart does not alter the answer when it stands beside a phase flag.
  EXPECT_TRUE(deletionApplies(DeletionFlag::Uninstalling | DeletionFlag::AtRestart, false));
  EXPECT_FALSE(deletionApplies(DeletionFlag::Uninstalling | DeletionFlag::AtRestart, true));
  // AtRestart alone names no phase, so the deletion applies in neither.
  EXPECT_FALSE(deletionApplies(DeletionFlag::AtRestart, true));
  EXPECT_FALSE(deletionApplies(DeletionFlag::AtRestart, false));
}

}  // namespace
