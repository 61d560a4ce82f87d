// The walker of the system's pending rename list.
#include <gtest/gtest.h>

#include "reboot/pending_list.h"

using namespace palisade;

namespace {

// Also handed to dropHandledOperations as its converter, so the paths from the list and the names
// in the handled set are compared in the same code page.
String ansi(std::u16string_view path) {
  String out;
  utf16ToCp1252(path, out);
  return out;
}

// One byte gives one code unit, so "\xe9" arrives as U+00E9.
std::u16string wide(std::string_view text) { return cp1252ToUtf16(text); }

// A value's data from strings written with "|" for the terminators.
std::u16string data(std::string_view text) {
  // Real zeros cannot be written in the rows, because a string view made from a plain literal ends
  // at the first one. A Windows path cannot contain "|", which leaves it free to stand for them.
  std::u16string out = wide(text);
  for (char16_t& c : out)
    if (c == u'|') c = u'\0';
  return out;
}

std::vector<String> ansiList(const std::vector<std::u16string>& strings) {
  std::vector<String> out;
  for (const auto& s : strings) out.push_back(ansi(s));
  return out;
}

// The strings are pairs of source and target, and an empty target means deletion, so the result
// must have an even count. "gone||" and "gone|||" both give "gone" and "": the first has one
// string left once the closing terminator is off and is padded, the second has its empty target
// written out.
TEST(RebootPendingList, SplitKeepsEmptyTargetsAndForgetsTheClosingTerminator) {
  struct Case {
    const char* data;
    std::vector<String> strings;
  } cases[] = {
      {"", {}},
      {"|", {}},
      {"||", {"", ""}},
      {"\\??\\C:\\a|!\\??\\C:\\b||", {"\\??\\C:\\a", "!\\??\\C:\\b"}},
      {"\\??\\C:\\a|!\\??\\C:\\b|", {"\\??\\C:\\a", "!\\??\\C:\\b"}},
      {"\\??\\C:\\gone|||", {"\\??\\C:\\gone", ""}},
      {"\\??\\C:\\gone||", {"\\??\\C:\\gone", ""}},
      {"a||b|c||", {"a", "", "b", "c"}},
      // A last string without terminator counts; an odd count is padded.
      {"a|b|c", {"a", "b", "c", ""}},
      {"a", {"a", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(ansiList(splitPendingList(data(c.data))), c.strings) << c.data;
}

// Every string gets its terminator and the list one more. The empty target after "gone" therefore
// puts two zeros in the middle of the data, and reading must not stop there as it would in an
// ordinary multi-string.
TEST(RebootPendingList, JoinWritesWhatSplitReads) {
  std::vector<std::u16string> strings = {u"\\??\\C:\\gone", u"", u"\\??\\C:\\QRT1.tmp", u"!\\??\\C:\\x.dll"};
  std::u16string joined = joinPendingList(strings);
  EXPECT_EQ(joined, data("\\??\\C:\\gone||\\??\\C:\\QRT1.tmp|!\\??\\C:\\x.dll||"));
  EXPECT_EQ(splitPendingList(joined), strings);
  // Even without entries the closing terminator is written.
  EXPECT_EQ(joinPendingList({}), std::u16string(1, u'\0'));
}

TEST(RebootPendingList, StripsMarksAtTheStartOnly) {
  EXPECT_EQ(strippedPendingPath(u"!\\??\\C:\\a?b"), u"C:\\a?b");
  EXPECT_EQ(strippedPendingPath(u"\\\\server\\share"), u"server\\share");
  EXPECT_EQ(strippedPendingPath(u"!?\\"), u"");
  EXPECT_EQ(strippedPendingPath(u""), u"");
}

// What decides is the file an operation would hit: the target of a move, or the source of a
// deletion. The handled names are in lower case, so "C:\App\Main.EXE" is stripped, lowered and
// then found as "c:\app\main.exe".
TEST(RebootPendingList, DropsOperationsOnHandledFiles) {
  std::unordered_set<String> handled = {"c:\\app\\main.exe", "c:\\app\\old.dll", "c:\\app\\\xe9t\xe9.txt"};
  std::u16string value = data(
      "\\??\\C:\\App\\QRT1.tmp|!\\??\\C:\\App\\Main.EXE|"    // move onto a handled file: dropped
      "\\??\\C:\\App\\QRT2.tmp|!\\??\\C:\\App\\other.dll|"   // move onto another file: kept
      "\\??\\C:\\App\\old.dll||"                             // deletion of a handled file: dropped
      "\\??\\C:\\App\\keep.txt||"                            // deletion of another file: kept
      "||"                                                   // deletion without a path: dropped
      "C:\\App\\Main.exe|\\??\\C:\\elsewhere.exe|"           // moving a handled file away: kept
      "\\??\\C:\\App\\\xc9T\xc9.txt||"                       // only A to Z are compared without case: kept
      "\\??\\C:\\App\\\xe9t\xe9.txt||"                       // dropped
      "|");
  PendingCleanup cleanup = dropHandledOperations(value, handled, true, ansi);
  EXPECT_TRUE(cleanup.changed);
  // Kept pairs retain their order, marks and letter case; stripping serves the comparison only.
  EXPECT_EQ(ansiList(splitPendingList(cleanup.data)),
            (std::vector<String>{"\\??\\C:\\App\\QRT2.tmp", "!\\??\\C:\\App\\other.dll", "\\??\\C:\\App\\keep.txt", "",
                                 "C:\\App\\Main.exe", "\\??\\C:\\elsewhere.exe", "\\??\\C:\\App\\\xc9T\xc9.txt", ""}));
  // The source of a dropped move is reported because that entry no longer moves it anywhere.
  // Dropped deletions report none.
  EXPECT_EQ(cleanup.moveSources, std::vector<String>{"C:\\App\\QRT1.tmp"});
  // A dropped move is logged by its target and a dropped deletion by its source, in the letter
  // case of the list.
  EXPECT_EQ(cleanup.log,
            "\r\n"
            "File \"C:\\App\\Main.EXE\" was removed from the list of pending moves.\r\n"
            "File \"C:\\App\\old.dll\" was removed from the list of pending deletions.\r\n"
            "File \"\" was removed from the list of pending deletions.\r\n"
            "File \"C:\\App\\\xe9t\xe9.txt\" was removed from the list of pending deletions.\r\n");

  PendingCleanup quiet = dropHandledOperations(value, handled, false, ansi);
  // The third argument governs the log alone; the same entries are dropped without it.
  EXPECT_EQ(quiet.data, cleanup.data);
  EXPECT_TRUE(quiet.log.empty());
}

TEST(RebootPendingList, NothingToDropChangesNothing) {
  std::unordered_set<String> handled = {"c:\\app\\main.exe"};
  PendingCleanup cleanup = dropHandledOperations(data("\\??\\C:\\x|!\\??\\C:\\y||"), handled, true, ansi);
  EXPECT_FALSE(cleanup.changed);
  // The opening line end comes as soon as the list has an entry, even if none is dropped.
  EXPECT_EQ(cleanup.log, "\r\n");
  EXPECT_TRUE(cleanup.moveSources.empty());
  // An empty list logs nothing at all.
  cleanup = dropHandledOperations(data("|"), handled, true, ansi);
  EXPECT_FALSE(cleanup.changed);
  EXPECT_TRUE(cleanup.log.empty());
}

}  // namespace
