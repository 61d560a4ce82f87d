#include "builder/toml_guard.h"

#include <string>

namespace palisade::builder {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBareKeyCharacter(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
}

// Where the parser's read-ahead of a value stops (its ASCII value terminators:
// blanks, the line-break characters from LF to CR, and four separators).
bool endsValue(char c) {
  return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r') || c == ',' || c == ']' || c == '}' || c == '#';
}

// Follows the document as the parser reads it, as far as it matters here:
// texts, comments, and whether the next thing is a key or a value. A value
// is expected after '=', and inside an array after '[' and ','; arrays and
// inline tables nest.
class Guard {
 public:
  explicit Guard(std::string_view doc) : doc_(doc) {}

  UnsafeCharacter run() {
    // The parser skips a byte-order mark at the start, as editors write one.
    if (startsWith(0, "\xEF\xBB\xBF")) i_ = 3;
    while (i_ < doc_.size()) {
      const char c = doc_[i_];
      if (c == '\n') {
        ++line_;
        ++i_;
        // A line break ends a value's line at the top level; inside an
        // array the next element may follow on a later line.
        if (open_.empty()) valueNext_ = false;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
      } else if (c == '#') {
        while (i_ < doc_.size() && doc_[i_] != '\n') ++i_;
      } else if (c == '"' || c == '\'') {
        if (!text(c)) return found_;
        valueNext_ = false;
      } else if (nonAscii(i_)) {
        return {line_, "a non-ASCII character outside a quoted text (put such a key in quotes)"};
      } else if (valueNext_ && (isDigit(c) || c == '+' || c == '-')) {
        if (!numberLike()) return found_;
        valueNext_ = false;
      } else if (c == '[' && !valueNext_) {
        if (!tableHeader()) return found_;
      } else if (c == '}' && valueNext_ && !open_.empty() && open_.back() == '[') {
        // The parser takes whatever stands where an array's element may begin
        // as the start of a value, and a value never starts with '}'.
        return {line_, "'}' where a list's next value or its closing ']' should be"};
      } else {
        punctuation(c);
        ++i_;
      }
    }
    return {};
  }

 private:
  char at(size_t k) const { return k < doc_.size() ? doc_[k] : '\0'; }
  bool nonAscii(size_t k) const { return static_cast<unsigned char>(at(k)) >= 0x80; }
  bool startsWith(size_t k, std::string_view what) const { return doc_.substr(k, what.size()) == what; }

  bool fail(std::string what) {
    found_ = {line_, std::move(what)};
    return false;
  }

  // Outside a value, '[' (or "[[") opens a table's header, which holds a
  // key: the parser takes what follows the brackets and their blanks to be
  // the key's first character, or the closing ']'.
  bool tableHeader() {
    ++i_;
    if (at(i_) == '[') ++i_;
    while (at(i_) == ' ' || at(i_) == '\t') ++i_;
    if (i_ >= doc_.size() || isBareKeyCharacter(doc_[i_]) || doc_[i_] == '"' || doc_[i_] == '\'' || doc_[i_] == ']')
      return true;
    return fail("a table's header that does not begin with a name");
  }

  void punctuation(char c) {
    switch (c) {
      case '=': valueNext_ = true; break;
      case '[': open_ += '['; break;  // a value's array (a header is read apart)
      case '{':
        if (valueNext_) open_ += '{';
        valueNext_ = false;
        break;
      case ',': valueNext_ = !open_.empty() && open_.back() == '['; break;
      case ']':
      case '}':
        if (!open_.empty() && open_.back() == (c == ']' ? '[' : '{')) open_.pop_back();
        valueNext_ = false;
        break;
      default: valueNext_ = false; break;
    }
  }

  // A value that begins with a digit or a sign: everything up to where the
  // parser's read-ahead stops is tested as a blank, quotes included.
  bool numberLike() {
    const size_t begin = i_;
    if (!readAhead()) return false;
    // A date and 'T': the parser takes what follows to be a time, which
    // begins with a digit.
    const std::string_view run = doc_.substr(begin, i_ - begin);
    const auto digits = [&](size_t from, size_t count) {
      for (size_t k = from; k < from + count; ++k) {
        if (k >= run.size() || !isDigit(run[k])) return false;
      }
      return true;
    };
    if (run.size() >= 11 && digits(0, 4) && run[4] == '-' && digits(5, 2) && run[7] == '-' && digits(8, 2) &&
        (run[10] == 'T' || run[10] == 't') && !digits(11, 1))
      return fail("a date and 'T' without a time after it");
    // "1979-05-27 07:32:00": after ten characters (not counting '_') with a
    // '-' fifth and eighth, a blank and a digit, the parser reads on, taking
    // the character after that digit whatever it is.
    std::string read;
    for (size_t k = begin; k < i_; ++k) {
      if (doc_[k] != '_') read += doc_[k];
    }
    if (read.size() == 10 && read[4] == '-' && read[7] == '-' && at(i_) == ' ' && isDigit(at(i_ + 1))) {
      i_ += 2;
      // It takes that character to be part of the value, never its end.
      if (i_ < doc_.size() && endsValue(doc_[i_])) return fail("a date, a blank and a single digit (a time is HH:MM)");
      if (i_ < doc_.size()) {
        if (nonAscii(i_)) return fail(numberLikeProblem());
        ++i_;
      }
      if (!readAhead()) return false;
    }
    return true;
  }

  bool readAhead() {
    for (; i_ < doc_.size() && !endsValue(doc_[i_]); ++i_) {
      if (nonAscii(i_)) return fail(numberLikeProblem());
    }
    return true;
  }

  static std::string numberLikeProblem() {
    return "a non-ASCII character in a value that begins with a digit or a sign (a quoted text must stand "
           "on its own, after '=' or a ',')";
  }

  // A quoted text from its opening quote `quote`; false when it holds one of
  // the parser's unsafe places.
  bool text(char quote) {
    const bool basic = quote == '"';
    const std::string_view triple = basic ? "\"\"\"" : "'''";
    const bool multiLine = startsWith(i_, triple);
    i_ += multiLine ? 3 : 1;
    while (i_ < doc_.size()) {
      if (basic && doc_[i_] == '\\') {
        ++i_;
        if (multiLine && nonAscii(i_)) return fail("a non-ASCII character right after a backslash");
        if (multiLine && kBlanks.find(at(i_)) != std::string_view::npos) {
          // A line-ending backslash: the parser skips the blanks and line
          // breaks that follow and tests the next character as a blank.
          while (i_ < doc_.size() && kBlanks.find(doc_[i_]) != std::string_view::npos) {
            if (doc_[i_++] == '\n') ++line_;
          }
          if (nonAscii(i_)) {
            return fail("a non-ASCII character first after a line-ending backslash (start the line with an "
                        "ASCII character)");
          }
          continue;
        }
        if (at(i_) == '\n') ++line_;
        ++i_;
      } else if (multiLine && startsWith(i_, triple)) {
        i_ += 3;
        // Up to two more quotes belong to the text ("""a""""" ends in a quote).
        for (int extra = 0; extra < 2 && at(i_) == quote; ++extra) ++i_;
        return true;
      } else if (!multiLine && doc_[i_] == quote) {
        ++i_;
        return true;
      } else if (doc_[i_] == '\n') {
        if (!multiLine) return true;  // an unterminated text: the parser stops here
        ++line_;
        ++i_;
      } else {
        ++i_;
      }
    }
    return true;
  }

  std::string_view doc_;
  size_t i_ = 0;
  int line_ = 1;
  // The arrays ('[') and inline tables ('{') the reader is in, innermost last.
  std::string open_;
  bool valueNext_ = false;
  UnsafeCharacter found_;
};

}  // namespace

UnsafeCharacter findUnsafeCharacter(std::string_view document) { return Guard(document).run(); }

}  // namespace palisade::builder
