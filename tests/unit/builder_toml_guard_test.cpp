#include <gtest/gtest.h>

#include "builder/toml_guard.h"
#include "builder/toml_reader.h"

namespace palisade::builder {
namespace {

// The places where the TOML parser would test a non-ASCII character as a
// blank are found; every kind of text, comment and escape is followed.
TEST(TomlGuard, UnsafeNonAsciiPlacesAreFound) {
  const struct {
    const char* document;
    int line;
  } cases[] = {
      {"a = \"\xC3\xA9\"\n", 0},
      {"a = '\xC3\xA9'\n", 0},
      {"# \xC3\xA9\na = 1\n", 0},
      {"\"\xC3\xA9\" = 1\n", 0},
      {"a = \"\"\"\nx\n\xC3\xA9\"\"\"\n", 0},
      {"a = '''\n\xC3\xA9'''\n", 0},
      {"a = \"q\\\" \xC3\xA9\"\n", 0},             // an escaped quote does not end the text
      {"a = \"\"\"x\"\"\"\"\"\n\xC3\xA9 = 1\n", 2},  // two extra quotes end the text
      {"a = 1 \xC3\xA9\n", 1},
      {"a = \"x\"\n\nb\xC3\xA9 = 2\n", 3},
      {"a = 'x\n\xC3\xA9 = 1\n", 2},                // an unterminated text ends at the line
      {"a = \"\"\"x\\\xC3\xA9\"\"\"\n", 1},              // an escape of a non-ASCII character
      {"a = \"\"\"x\\\n\n  \xC3\xA9\"\"\"\n", 3},         // first after a line-ending backslash
      {"a = \"\"\"x\\\n  y\xC3\xA9\"\"\"\n", 0},
      {"a = \"x\\\xC3\xA9\"\n", 0},                  // single-line texts do not test for blanks
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findUnsafeCharacter(c.document).line, c.line) << c.document;
  }
}

// A value that begins with a digit or a sign is read ahead up to its end,
// quotes included, so a text that does not stand on its own is no text; the
// same quotes after a key, a blank, '=' or a separator still open one.
TEST(TomlGuard, AValueReadAheadDoesNotOpenATextInIt) {
  const struct {
    const char* document;
    int line;
  } cases[] = {
      {"name = 1\"\xC3\xA9\"\n", 1},
      {"name = -'\xC3\xA9'\n", 1},
      {"a = 1\nname = +1.5\"x\xC3\xA9\"\n", 2},
      {"name = 1=[\"\xC3\xA9\"]\n", 1},             // '=' and '[' are read ahead too
      {"name = [\n  2,\n  3\"\xC3\xA9\" ]\n", 3},   // an array's element on a later line
      {"name = [[1, {a = 0\"\xC3\xA9\"}]]\n", 1},   // nested
      {"name = {a = [1], b = 2\"\xC3\xA9\"}\n", 1},
      {"name = 2024-01-01 1\"\xC3\xA9\"\n", 1},     // across the blank of a date and a time
      {"name = 2024-01-01 1\xC3\xA9\n", 1},          // and so is the character after that digit
      {"name = 20_24-01-01 1\"\xC3\xA9\"\n", 1},    // '_' is not counted
      {"1=\"\xC3\xA9\"\n", 0},                      // a key, not a value
      {"1.\"\xC3\xA9\" = 2\n", 0},
      {"[1.\"\xC3\xA9\"]\n", 0},                    // a table's header holds a key
      {"name = {1.\"\xC3\xA9\" = 2}\n", 0},         // so do an inline table's first ...
      {"name = {a = 1, 2.\"\xC3\xA9\" = 2}\n", 0},  // ... and later entries
      {"name = [1, \"\xC3\xA9\"]\n", 0},            // a separator ends the value
      {"name = 1 #\xC3\xA9\n", 0},
      {"name = [1]\n2.\"\xC3\xA9\" = 1\n", 0},      // the value ended with its line
      {"name = 2024-01-01 12:00:00 # \xC3\xA9\n", 0},
      {"name = 2024-01-01 \"\xC3\xA9\"\n", 0},      // no digit after the blank: the parser stops there
      {"name = true\"\xC3\xA9\"\n", 0},             // other values stop at the quote
  };
  for (const auto& c : cases) {
    const UnsafeCharacter found = findUnsafeCharacter(c.document);
    EXPECT_EQ(found.line, c.line) << c.document;
    if (c.line) {
      EXPECT_NE(found.what.find("begins with a digit or a sign"), std::string::npos) << c.document;
    }
  }
}

// What the parser takes for granted, which a document can break.
TEST(TomlGuard, WhatTheParserAssumesIsRefused) {
  const struct {
    const char* document;
    int line;
  } cases[] = {
      {"a = [}\n", 1},
      {"a = [1, # x\n\n  }\n", 3},
      {"a = [[1], }\n", 1},
      {"a = 2024-01-01 1\n", 1},
      {"a = [2024-01-01 2]\n", 1},
      {"a = 2024-01-01 1 \"\xC3\xA9\"\n", 1},
      {"[?]\n", 1},  // a table's header begins with its name (or ends at once)
      {"[[\n", 1},
      {"a = 1\n[ #\n", 2},
      {"[ \"a\" ]\n[[ b-1 ]]\n[ ]\n", 0},
      {"a = 2024-01-02Tx\n", 1},  // a date and 'T' come with a time
      {"a = 2024-01-02T\n", 1},
      {"a = 2024-01-02t12:00:00\n", 0},
      {"a = [1 }\n", 0},  // after a value the parser looks for ',' or ']' itself
      {"a = {}\nb = [{}]\n", 0},
      {"a = 2024-01-01 1", 0},  // the end of the document
      {"a = 2024-01-01 12:30\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(findUnsafeCharacter(c.document).line, c.line) << c.document;
}

// Non-ASCII characters wherever TOML allows them pass the guard, and the
// parser reads those documents.
TEST(TomlGuard, ValidDocumentsPass) {
  const char* const documents[] = {
      "a = \"caf\xC3\xA9\" # caf\xC3\xA9\n",
      "\"caf\xC3\xA9\" = 'caf\xC3\xA9'\n",
      "[t.\"caf\xC3\xA9\"]\nx.'\xC3\xA9' = 1\n",
      "a = [1, \"\xC3\xA9\", -2, '\xC3\xA9', [3, \"\xC3\xA9\"]]\n",
      "a = [\n  1, # \xC3\xA9\n  \"\xC3\xA9\",\n]\n",
      "a = {b = 1, \"\xC3\xA9\" = \"\xC3\xA9\", c = [1, \"\xC3\xA9\"]}\n",
      "a = 1979-05-27 07:32:00\nb = \"\xC3\xA9\"\n",
      "a = \"\"\"\ncaf\xC3\xA9\n\"\"\"\nb = '''\xC3\xA9'''\n",
      "1 = \"\xC3\xA9\"\n1979-05-27.\"\xC3\xA9\" = 2\n",
      "\xEF\xBB\xBF" "a = \"\xC3\xA9\"\n",  // a byte-order mark first
  };
  for (const char* document : documents) {
    EXPECT_EQ(findUnsafeCharacter(document).line, 0) << document;
    const toml::parse_result parsed = toml::parse(std::string_view(document));
    EXPECT_TRUE(parsed) << document << (parsed ? "" : parsed.error().description());
  }
}

}  // namespace
}  // namespace palisade::builder
