/*
 * Pins the writing of CSV records and their reading back. Writing encodes each field and joins
 * them into a record with a line end; reading cuts one record at a time out of a text and then
 * splits it into fields. The caller keeps the position between reads: it starts at 0, and the same
 * variable is passed again until readCsvRecord returns false.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lib/csv_record.h"

namespace palisade {
namespace {

TEST(CsvRecord, FieldsAreQuotedOnlyWhenTheyMustBe) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"inner space", "inner space"},
      {"it's", "it's"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"tab\there", "\"tab\there\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"cr\ronly", "\"cr\ronly\""},
      {"lf\nonly", "\"lf\nonly\""},
      {"a;b", "\"a;b\""},
      {"|C:\\utf8", "\"|C:\\utf8\""},
      {" leading", "\" leading\""},
      {"trailing ", "\"trailing \""},
      {"'quoted'", "\"'quoted'\""},
      {" ", "\" \""},
  };
  // Besides commas, quotes and line breaks, a tab, a semicolon, a leading bar, a blank at either
  // end and apostrophes around the field force quoting. An apostrophe inside a word does not.
  for (const auto& [field, expected] : cases) EXPECT_EQ(encodeCsvField(field), expected) << "field: " << field;
}

TEST(CsvRecord, RecordsEndInCarriageReturnLineFeed) {
  EXPECT_EQ(csvRecord({"Notepad", "*Untitled", "Note, pad", "2"}), "Notepad,*Untitled,\"Note, pad\",2\r\n");
  EXPECT_EQ(csvRecord({"", "", "", "0"}), ",,,0\r\n");
  // A lone empty field must not read back as a blank line.
  EXPECT_EQ(csvRecord({""}), "\"\"\r\n");
  // Two empty fields need no quotes, since the comma already tells the record from a blank line.
  EXPECT_EQ(csvRecord({"", ""}), ",\r\n");
  EXPECT_EQ(csvRecord({}), "\r\n");
}

TEST(CsvRecord, SplitterHonoursQuotes) {
  // A text with n separators outside quotes gives n + 1 fields, so an empty text gives one empty
  // field and a trailing comma adds one. Blanks around fields are kept.
  const std::pair<const char*, std::vector<String>> cases[] = {
      {"", {""}},
      {",", {"", ""}},
      {"a,b,c", {"a", "b", "c"}},
      {" a , b ", {" a ", " b "}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"\"", {""}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"\"\"\"\"", {"\""}},
      {"\"two\r\nlines\",2", {"two\r\nlines", "2"}},
      // A quote opens quoting wherever it stands.
      {"a \"b,c\" d,e", {"a b,c d", "e"}},
      // An unterminated quote runs to the end of the record.
      {"a,\"b,c", {"a", "b,c"}},
      {"a,b,", {"a", "b", ""}},
  };
  for (const auto& [record, expected] : cases)
    EXPECT_EQ(splitCsvRecord(record), expected) << "record: " << testing::PrintToString(String(record));
}

TEST(CsvRecord, WrittenRecordsSplitBackToTheirFields) {
  const std::vector<std::vector<String>> records = {
      {"a", "b", "c", "d"},
      {""},
      {"", ""},
      {"\"", "\"\"", "a\"b", "\"lead", "trail\""},
      {" both ", "'", "x,y;z|w", "\t"},
      {"|C:\\Program Files\\\xC3\xBC\xC3\xB1\xC3\xAF", "-12", "2015-08-09", "-120"},
      {"line\r\nbreak", "cr\r", "\nlf"},
  };
  // The record comes back without its line end, but the position must have moved past it.
  for (const auto& fields : records) {
    const String text = csvRecord(fields);
    size_t position = 0;
    String record;
    ASSERT_TRUE(readCsvRecord(text, position, record)) << testing::PrintToString(text);
    EXPECT_EQ(splitCsvRecord(record), fields) << testing::PrintToString(text);
    EXPECT_EQ(position, text.size());
  }
}

TEST(CsvRecord, LineEnds) {
  struct Case {
    const char* text;
    size_t from;
    size_t end;
  };
  // The result is the offset just after the line end. CR LF and LF CR count as one end, two equal
  // characters as two. So "\n\r\n" ends at 2, and the LF left over is a line of its own up to 3. A
  // start past the text gives the text's size.
  const Case cases[] = {
      {"ab\r\ncd", 0, 4}, {"ab\n\rcd", 0, 4}, {"ab\rcd", 0, 3},  {"ab\ncd", 0, 3},
      {"ab\r\rcd", 0, 3}, {"ab\n\ncd", 0, 3}, {"ab\r\n\r\n", 0, 4}, {"ab\r\n\r\n", 4, 6},
      {"ab", 0, 2},       {"", 0, 0},         {"ab", 2, 2},       {"ab", 7, 2},
      {"\r\n", 0, 2},     {"\n\r\n", 0, 2},   {"\n\r\n", 2, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(endOfLine(c.text, c.from), c.end) << testing::PrintToString(String(c.text)) << " from " << c.from;
}

TEST(CsvRecord, RecordsOfATextSpanLinesInsideQuotesAndSkipBlankLines) {
  // Mixes CR LF, a lone LF and a lone CR as record ends. The empty line between the quotes belongs
  // to its field and must survive, while those outside are dropped.
  const String text =
      "\\HKLM\\Software\\Demo\r\n"
      "\r\n"
      "  \t\r\n"
      "\\HKLM\\Software\\Demo,Notes,1,\"first\r\n"
      "\r\n"
      "third\",1,1\n"
      "\\HKCU\\A,x,1,y,1,0\r"
      "last without line end";
  std::vector<String> records;
  size_t position = 0;
  String record;
  while (readCsvRecord(text, position, record)) records.push_back(record);
  const std::vector<String> expected = {
      "\\HKLM\\Software\\Demo",
      "\\HKLM\\Software\\Demo,Notes,1,\"first\r\n\r\nthird\",1,1",
      "\\HKCU\\A,x,1,y,1,0",
      "last without line end",
  };
  EXPECT_EQ(records, expected);
  EXPECT_EQ(position, text.size());
  EXPECT_EQ(splitCsvRecord(records[1])[3], "first\r\n\r\nthird");

  // Nothing left: false, and the record is emptied.
  EXPECT_FALSE(readCsvRecord(text, position, record));
  EXPECT_TRUE(record.empty());
  size_t blankPosition = 0;
  EXPECT_FALSE(readCsvRecord("\r\n \r\n\n", blankPosition, record));
  // The position moves over the blank lines even though no record is found: 2 + 1 + 2 + 1
  // characters.
  EXPECT_EQ(blankPosition, 6u);
}

TEST(CsvRecord, AnUnterminatedQuoteTakesTheRestOfTheText) {
  const String text = "a,\"open\r\nb,c\r\n";
  size_t position = 0;
  String record;
  ASSERT_TRUE(readCsvRecord(text, position, record));
  // The line break inside the open quote is kept, but the one at the very end of the text is still
  // taken off.
  EXPECT_EQ(record, "a,\"open\r\nb,c");
  EXPECT_EQ(position, text.size());
  EXPECT_FALSE(readCsvRecord(text, position, record));
}

}  // namespace
}  // namespace palisade
