/*
 * Decides whether a file's date or size meets the condition of a deletion record. The record's
 * value arrives as text and is parsed anew for each test, by parseDeletionDate or
 * parseDeletionSize according to the kind. Both sides then become numbers, compareFacts gives
 * their order as -1, 0 or 1, and the kind says which orders hold. The functions keep no state and
 * touch no files, so the caller gathers the file's facts first.
 */
#include "engine/deletion_condition.h"

namespace palisade {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// The result is a view into the caller's text, so it must not outlive that text. Text of blanks
// alone gives an empty view.
std::string_view trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::string_view();
  size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 to `maxDigits` digits at `at`.
bool readNumber(std::string_view text, size_t& at, int maxDigits, int& out) {
  int digits = 0;
  out = 0;
  while (at < text.size() && isDigit(text[at]) && digits < maxDigits) {
    out = out * 10 + (text[at] - '0');
    ++at;
    ++digits;
  }
  // A digit left over after `maxDigits` makes the number invalid instead of splitting it: "20245"
  // read with 4 digits stops at 2024, sees the 5 and fails. Fewer digits are accepted, so "5" is a
  // valid month.
  return digits > 0 && (at == text.size() || !isDigit(text[at]));
}

bool readSeparator(std::string_view text, size_t& at, char separator) {
  if (at >= text.size() || text[at] != separator) return false;
  ++at;
  return true;
}

// `month` must be 1 to 12, as it indexes the table. By the leap rule 2000 and 2024 have 29 days in
// February, 1900 has 28.
int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// `out` is written only once the whole text has passed, so a failed parse leaves no partial time.
// "8:05" gives 08:05:00, while "24:00" and "8:05x" are refused.
bool parseTime(std::string_view text, DeletionDate& out) {
  size_t at = 0;
  int hour, minute, second = 0;
  if (!readNumber(text, at, 2, hour) || !readSeparator(text, at, ':') || !readNumber(text, at, 2, minute)) return false;
  if (at < text.size() && (!readSeparator(text, at, ':') || !readNumber(text, at, 2, second))) return false;
  if (at != text.size() || hour > 23 || minute > 59 || second > 59) return false;
  out.hour = hour;
  out.minute = minute;
  out.second = second;
  return true;
}

template <class Fact>
int compareFacts(const Fact& a, const Fact& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Three numbers as one that orders like them (each part below 100, the
// first below 10,000 for a date).
int64_t dayKey(int first, int second, int third) {
  // 2024-05-10 becomes 20240510 and 08:30:15 becomes 83015. Since the later parts stay below 100,
  // they cannot carry into the part before them.
  return int64_t{first} * 10000 + int64_t{second} * 100 + third;
}

}  // namespace

// Relies on the date kinds being consecutive numbers, 1 to 3.
bool isDateCondition(int kind) { return kind >= DeletionKind::DateEqual && kind <= DeletionKind::DateOnOrBefore; }

// Flags of 6 (AtRestart and Installing) apply to the installer, as 6 & 4 is 4, but not to the
// uninstaller, as 6 & 8 is 0.
bool deletionApplies(uint8_t flags, bool installing) {
  return (flags & (installing ? DeletionFlag::Installing : DeletionFlag::Uninstalling)) != 0;
}

bool parseDeletionDate(std::string_view input, DeletionDate& out) {
  std::string_view text = trimmed(input);
  size_t at = 0;
  DeletionDate date;
  if (!readNumber(text, at, 4, date.year) || !readSeparator(text, at, '-') || !readNumber(text, at, 2, date.month) ||
      !readSeparator(text, at, '-') || !readNumber(text, at, 2, date.day))
    return false;
  // The month is checked before daysInMonth uses it as an index, so the order of these tests
  // matters.
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > daysInMonth(date.year, date.month))
    return false;
  std::string_view rest = text.substr(at);
  if (!rest.empty() && (rest.front() == 'T' || rest.front() == ' ' || rest.front() == '\t')) {
    // Blanks after the separator are skipped too, so "2024-05-10T 08:30" has a time. With nothing
    // after the "T" the search finds no start, and the date counts without a time.
    size_t start = rest.find_first_not_of(" \t", rest.front() == 'T' ? 1 : 0);
    date.hasTime = start != std::string_view::npos && parseTime(rest.substr(start), date);
  }
  if (!date.hasTime) date.hour = date.minute = date.second = 0;
  out = date;
  return true;
}

bool parseDeletionSize(std::string_view input, int64_t& out) {
  std::string_view text = trimmed(input);
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // Eighteen digits stay below the int64_t limit of about 9.2 * 10^18, so the loop cannot
  // overflow. The sign is removed first and does not count; a lone "-" leaves nothing and is
  // refused.
  if (text.empty() || text.size() > 18) return false;
  int64_t value = 0;
  for (char c : text) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  out = negative ? -value : value;
  return true;
}

DeletionTest testDeletionCondition(int kind, std::string_view value, const DeletionFileFacts& file) {
  if (isDateCondition(kind)) {
    DeletionDate date;
    if (!parseDeletionDate(value, date)) return DeletionTest::BadDate;
    const DateTime& written = file.written;
    int order = compareFacts(dayKey(written.year, written.month, written.day), dayKey(date.year, date.month, date.day));
    // The time decides only between equal days. Without a time in the record, a file written at
    // any hour of 2024-05-10 equals "2024-05-10".
    if (order == 0 && date.hasTime)
      order = compareFacts(dayKey(written.hour, written.minute, written.second),
                           dayKey(date.hour, date.minute, date.second));
    bool holds = kind == DeletionKind::DateEqual ? order == 0
                 : kind == DeletionKind::DateOnOrAfter ? order >= 0
                                                       : order <= 0;
    return holds ? DeletionTest::Holds : DeletionTest::DoesNotHold;
  }
  if (kind >= DeletionKind::SizeEqual && kind <= DeletionKind::SizeAtMost) {
    int64_t size = 0;
    if (!parseDeletionSize(value, size)) return DeletionTest::DoesNotHold;
    // A negative size is below every file size.
    int order = size < 0 ? 1 : compareFacts(file.size, static_cast<uint64_t>(size));
    bool holds = kind == DeletionKind::SizeEqual ? order == 0 : kind == DeletionKind::SizeAtLeast ? order >= 0 : order <= 0;
    return holds ? DeletionTest::Holds : DeletionTest::DoesNotHold;
  }
  // A kind outside 1 to 6 has no condition, so the file qualifies and `value` is not looked at.
  return DeletionTest::Holds;
}

}  // namespace palisade
