/*
 * Turns a pattern of field letters into date text in one pass from left to right. Each step looks
 * at one character and its successor, writes the field's value or the character itself, and moves
 * on by one or two. There is no escape, so a field letter inside a literal word is replaced too.
 */
#include "lib/date_format.h"

namespace palisade {

namespace {

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

std::string_view monthName(int month) {
  if (month < 1 || month > 12) return {};
  return kMonthNames[month - 1];
}

void appendNumber(String& out, int value, bool twoDigits) {
  out += format(twoDigits ? "%02d" : "%d", value);
}

}  // namespace

String formatDate(std::string_view pattern, const DateTime& time) {
  String out;
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    // Pairs are taken from the left: "ddd" is "dd" and then "d", so day 5 gives "055".
    const bool doubled = i + 1 < pattern.size() && pattern[i + 1] == c;
    const size_t width = doubled ? 2 : 1;
    switch (c) {
      case 'd':
        appendNumber(out, time.day, doubled);
        break;
      case 'm':
        appendNumber(out, time.month, doubled);
        break;
      case 'M':
        out += doubled ? monthName(time.month) : monthName(time.month).substr(0, 3);
        break;
      case 'y':
        // The added 100 keeps the remainder from being negative: 2005 gives "05" and -1 gives
        // "99".
        if (doubled)
          appendNumber(out, time.year, false);
        else
          appendNumber(out, ((time.year % 100) + 100) % 100, true);
        break;
      case 'h': {
        // Hours 0 and 12 both leave 0, which is shown as 12; 13 leaves 1.
        const int hour = ((time.hour % 12) + 12) % 12;
        appendNumber(out, hour == 0 ? 12 : hour, doubled);
        break;
      }
      case 'H':
        appendNumber(out, time.hour, doubled);
        break;
      case 'i':
        appendNumber(out, time.minute, doubled);
        break;
      case 's':
        appendNumber(out, time.second, doubled);
        break;
      case 'a':
      case 'A':
        // Both letters must have the same case; otherwise the first is copied alone and the second
        // is looked at afresh.
        if (i + 1 < pattern.size() && pattern[i + 1] == (c == 'a' ? 'p' : 'P')) {
          const bool morning = time.hour < 12;
          if (c == 'a')
            out += morning ? "a" : "p";
          else
            out += morning ? "a.m." : "p.m.";
          i += 2;
          continue;
        }
        out += c;
        i += 1;
        continue;
      // Advances by one even for a doubled character, or the second of two equal separators would
      // be lost.
      default:
        out += c;
        i += 1;
        continue;
    }
    i += width;
  }
  return out;
}

}  // namespace palisade
