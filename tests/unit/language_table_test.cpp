/*
 * Checks how a language table is read, written, looked up and filled with names, and then checks
 * the built-in English texts. Most reading tests build their bytes by hand, so the reader is
 * tested apart from the writer; one test then joins the two. The reader answers 0 for a table it
 * accepts and 30 or 31 for a bad count. A lookup fills names into a text and stores the result
 * back in the table, so the order of calls on one state matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "payload/english_strings.h"
#include "payload/language_table.h"
#include "payload/memory_stream.h"
#include "state/install_state.h"

namespace palisade {
namespace {

// The table's bytes spelled out by hand: counts, names, then the texts
// code by code.
String tableBytes(int languageCount, int32_t stringCount, const std::vector<String>& names,
                  const std::vector<String>& texts) {
  MemoryStreamWriter out;
  // The language count takes a single byte, so 255 is the largest that can be passed. Neither
  // count is compared with the lists, which lets tests build tables that are refused or that end
  // early.
  out.writeU8(static_cast<uint8_t>(languageCount));
  out.writeI32(stringCount);
  for (const String& name : names) out.writeText(name);
  for (const String& text : texts) out.writeText(text);
  return out.take();
}

int readTable(const String& bytes, LanguageTable& table) {
  MemoryStream stream(bytes);
  return readLanguageTable(stream, table);
}

// CR LF and LF CR each count as one line end, and pairs are formed from the left. In "\n\r\n" the
// first two characters are one end and the last LF is another, so two come out. Two equal
// characters never form a pair.
TEST(LanguageTable, LineEndsBecomeCarriageReturnLineFeed) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"no line end", "no line end"},
      {"a\nb", "a\r\nb"},
      {"a\rb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},
      {"a\n\rb", "a\r\nb"},
      {"\n\n", "\r\n\r\n"},
      {"\r\r", "\r\n\r\n"},
      {"\r\n\r\n", "\r\n\r\n"},
      {"\n\r\n", "\r\n\r\n"},
      {"end\n", "end\r\n"},
  };
  for (const auto& [in, expected] : cases) {
    // The text is changed in place, so the row's input is copied and stays available for the
    // failure message.
    String text = in;
    normaliseLineEnds(text);
    EXPECT_EQ(text, expected) << "input: " << testing::PrintToString(String(in));
  }
}

// The accepted ranges are 1 to 200 languages and 1 to 10,000 strings, tested at both ends and just
// outside. The row with both counts at 0 expects 30, so the language count is judged first.
TEST(LanguageTable, CountsAndTheirCodes) {
  struct Case {
    int languages;
    int32_t strings;
    int code;
  };
  const Case cases[] = {{0, 1, 30},     {201, 1, 30},    {255, 1, 30},    {1, 0, 31},     {1, -1, 31},
                        {1, 10001, 31}, {0, 0, 30},      {1, 1, 0},       {200, 1, 0},    {1, 10000, 0}};
  for (const Case& c : cases) {
    // A table refused with 30 gets no names, and only an accepted one gets texts. For 200
    // languages and 1 string that is 200 names and 200 texts; for 1 language and -1 strings it is
    // one name and nothing more.
    const int names = c.code == 30 ? 0 : c.languages;
    const int texts = c.code == 0 ? c.languages * c.strings : 0;
    LanguageTable table;
    EXPECT_EQ(readTable(tableBytes(c.languages, c.strings, std::vector<String>(names, "L"),
                                   std::vector<String>(texts, "t")),
                        table),
              c.code)
        << c.languages << " languages, " << c.strings << " strings";
  }
}

// Case and trailing spaces count, and the last match wins: of three names with "English" first and
// last, the index is 2. Without a match the index is 0, the same value as for a match in first
// place.
TEST(LanguageTable, EnglishIndexIsTheLastExactMatch) {
  struct Case {
    std::vector<String> names;
    int index;
  };
  const Case cases[] = {{{"Deutsch"}, 0},
                        {{"English", "Deutsch", "English"}, 2},
                        {{"Deutsch", "english", "ENGLISH"}, 0},
                        {{"Français", "English "}, 0},
                        {{"Deutsch", "English"}, 1}};
  for (const Case& c : cases) {
    LanguageTable table;
    ASSERT_EQ(readTable(tableBytes(static_cast<int>(c.names.size()), 1, c.names,
                                   std::vector<String>(c.names.size(), "x")),
                        table),
              0);
    EXPECT_EQ(table.languageIndex, c.index) << testing::PrintToString(c.names);
  }
}

// The outer index is the code and the inner one the language. With two languages the third text,
// "1a", therefore belongs to code 1 and language 0.
TEST(LanguageTable, TextsAreReadCodeByCodeAndNormalised) {
  LanguageTable table;
  // These first checks are assertions because the lines after them index into the table and need
  // it filled.
  ASSERT_EQ(readTable(tableBytes(2, 2, {"A", "B"}, {"0a", "0b\nline", "1a", "1b"}), table), 0);
  ASSERT_EQ(table.strings.size(), 2u);
  EXPECT_EQ(table.strings[0], (std::vector<String>{"0a", "0b\r\nline"}));
  EXPECT_EQ(table.strings[1], (std::vector<String>{"1a", "1b"}));
}

TEST(LanguageTable, ShortTableLeavesTheMissingTextsEmpty) {
  LanguageTable table;
  // The count promises 10,000 texts but only two follow. Running out of data among the texts is
  // not an error: the reader still answers 0 and makes all the entries.
  ASSERT_EQ(readTable(tableBytes(1, 10000, {"English"}, {"zero", "one"}), table), 0);
  ASSERT_EQ(table.strings.size(), 10000u);
  InstallState state;
  state.setup.languages = table;
  EXPECT_EQ(languageString(state, textCodeFromNumber(1)), "one");
  EXPECT_EQ(languageString(state, textCodeFromNumber(2)), "");
  EXPECT_EQ(languageString(state, textCodeFromNumber(9999)), "");
}

// The table to write sets no language index. The reader works it out from the names, and "English"
// in second place gives 1.
TEST(LanguageTable, WriterRoundTrip) {
  LanguageTable table;
  table.languages = {"Deutsch", "English", "Nederlands"};
  table.strings = {{"a", "b", "c"}, {"d"}, {"", "", "\r\nx"}};
  MemoryStreamWriter out;
  String error;
  ASSERT_TRUE(writeLanguageTable(out, table, error)) << error;
  LanguageTable back;
  ASSERT_EQ(readTable(out.data(), back), 0);
  EXPECT_EQ(back.languages, table.languages);
  EXPECT_EQ(back.languageIndex, 1);
  // A short entry is written with empty texts for the other languages.
  EXPECT_EQ(back.strings[1], (std::vector<String>{"d", "", ""}));
  EXPECT_EQ(back.strings[2], table.strings[2]);
}

// The writer keeps to the reader's limits, so 201 languages and 10,001 strings are each one too
// many. An entry with more texts than languages would push its surplus into the next code, since
// the texts follow each other without any marks between codes.
TEST(LanguageTable, WriterRefusesTablesThatCannotBeRead) {
  struct Case {
    const char* name;
    LanguageTable table;
  };
  // The rows with a 0 byte give the length explicitly, so that the zero becomes part of the text
  // instead of ending it.
  std::vector<Case> cases = {
      {"no language", {{}, {{""}}, 0}},
      {"201 languages", {std::vector<String>(201, "L"), {std::vector<String>(201, "")}, 0}},
      {"no strings", {{"English"}, {}, 0}},
      {"10,001 strings", {{"English"}, std::vector<std::vector<String>>(10001, {"x"}), 0}},
      {"more texts than languages", {{"English"}, {{"a", "b"}}, 0}},
      {"0 byte in a text", {{"English"}, {{String("a\0b", 3)}}, 0}},
      {"0 byte in a name", {{String("Eng\0", 4)}, {{"a"}}, 0}},
  };
  for (const Case& c : cases) {
    MemoryStreamWriter out;
    String error;
    EXPECT_FALSE(writeLanguageTable(out, c.table, error)) << c.name;
    // A refusal has to come with a reason for the caller to show.
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

// Sets every name a lookup can fill in, along with the table. The index is taken as given and not
// checked against the languages.
InstallState stateWith(std::vector<String> languages, std::vector<std::vector<String>> strings, int index) {
  InstallState state;
  state.productName = "Widget";
  state.setup.productDescription = "Widget Suite";
  state.windowsFolder = "C:\\Windows";
  state.setup.languages.languages = std::move(languages);
  state.setup.languages.strings = std::move(strings);
  state.setup.languages.languageIndex = index;
  return state;
}

TEST(LanguageTable, LookupSubstitutesAndKeepsTheSubstitutedText) {
  InstallState state = stateWith({"English", "Deutsch"},
                                 {{"Install <product>", "<PRODUCT> installieren"},
                                  {"<Description> in <os>, <os>", "x"},
                                  {"only English"}},
                                 1);
  EXPECT_EQ(languageString(state, textCodeFromNumber(0)), "Widget installieren");
  // The lookup has written its result back, but only to the entry of the current language.
  EXPECT_EQ(state.setup.languages.strings[0][1], "Widget installieren");
  EXPECT_EQ(state.setup.languages.strings[0][0], "Install <product>");  // other languages untouched
  EXPECT_EQ(languageString(state, textCodeFromNumber(2)), "");  // no text for this language

  // The English text of code 0 has not been looked up so far, so it still holds its placeholder
  // and is filled with the names as they are now.
  state.setup.languages.languageIndex = 0;
  EXPECT_EQ(languageString(state, textCodeFromNumber(1)), "Widget Suite in C:\\Windows, C:\\Windows");
  // This call has to come before the product name changes. It stores "Install Widget", which
  // leaves no placeholder for the last lookup to fill.
  EXPECT_EQ(languageString(state, textCodeFromNumber(0)), "Install Widget");
  // A name changed later no longer reaches a text that was already looked up.
  state.productName = "Other";
  EXPECT_EQ(languageString(state, textCodeFromNumber(0)), "Install Widget");
}

// With 150 strings the valid codes run from 0 to 149, so 150 is the first one past the end.
TEST(LanguageTable, CodesOutsideTheTableAreEmpty) {
  InstallState state = stateWith({"English"}, std::vector<std::vector<String>>(150, {"text"}), 0);
  for (int code : {-1, 150, 10000}) EXPECT_EQ(languageString(state, textCodeFromNumber(code)), "") << code;
  EXPECT_EQ(languageString(state, textCodeFromNumber(149)), "text");
  // The code is valid but the table has one language only, so an index of 3 has to give an empty
  // text too.
  state.setup.languages.languageIndex = 3;
  EXPECT_EQ(languageString(state, textCodeFromNumber(0)), "");
  InstallState empty;
  EXPECT_EQ(languageString(empty, textCodeFromNumber(0)), "");
}

// The names are replaced in a fixed order, product, then description, then Windows folder, with
// one pass for each and without regard to case. A product called "<description>" therefore turns
// into "D" in the second pass, while a description "<product>" stays, because the product pass is
// over.
TEST(LanguageTable, SubstitutionOrderAndCase) {
  struct Case {
    const char* text;
    const char* product;
    const char* description;
    const char* expected;
  };
  const Case cases[] = {
      {"<product>/<Product>/<PRODUCT>", "P", "D", "P/P/P"},
      {"<description>", "P", "uses <os>", "uses C:\\Win"},           // later rows see earlier results
      {"<os>", "P", "D", "C:\\Win"},
      {"<product>", "<description>", "D", "D"},                       // same rule, in table order
      {"<description>", "P", "<product>", "<product>"},               // earlier rows are done
      {"<product><product>", "<product>", "D", "<product><product>"},  // inserted text is not searched again
      {"<prod>uct>", "P", "D", "<prod>uct>"},
  };
  for (const Case& c : cases) {
    String text = c.text;
    substituteNames(text, c.product, c.description, "C:\\Win");
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

TEST(LanguageTable, SubstitutionKeepsTheUtf8Form) {
  // A text in the "|" UTF-8 form gets the names in UTF-8.
  String utf8Text = "|<product> \xC3\xBC";
  // The product name holds an e acute as the single Windows-1252 byte E9. It becomes C3 A9 on its
  // way in, and the UTF-8 bytes already in the text are left alone.
  substituteNames(utf8Text, "Caf\xE9", "D", "C:\\Win");
  EXPECT_EQ(utf8Text, "|Caf\xC3\xA9 \xC3\xBC");

  // A name that only UTF-8 can hold turns a Windows-1252 text into the "|" form.
  String plain = "Folder <os> for caf\xE9";
  // CE A9 is a capital omega, which Windows-1252 does not have. The whole text has to change form,
  // so its own E9 turns into C3 A9 as well.
  substituteNames(plain, "P", "D", "|C:\\\xCE\xA9");
  EXPECT_EQ(plain, "|Folder C:\\\xCE\xA9 for caf\xC3\xA9");

  // A "|" name that Windows-1252 can hold goes into a plain text as Windows-1252.
  String fits = "<os>";
  // C3 A9 fits into the single byte E9, so the text stays plain and the name's "|" is dropped.
  substituteNames(fits, "P", "D", "|C:\\caf\xC3\xA9");
  EXPECT_EQ(fits, "C:\\caf\xE9");
}

// The printf conversions of each English text must match the arguments its
// users pass (a %s where a character is passed would crash).
String conversions(const char* text) {
  // Collects the letter of each conversion in order and skips flags, width and precision, so
  // "%02d" adds "d".
  String out;
  for (const char* p = text; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    // "%%" prints a percent sign and takes no argument. The second sign has been stepped over, so
    // it cannot start a conversion of its own.
    if (*p == '%') continue;
    while (*p && !std::isalpha(static_cast<unsigned char>(*p))) ++p;
    if (*p) out.push_back(*p);
  }
  return out;
}

// A code that is not in the first list must take no argument at all. Order counts too: "scs" for
// code 19 means a string, a character and a string.
TEST(EnglishStrings, EveryCodeWithARoleHasItsArguments) {
  const std::pair<int, const char*> withArguments[] = {
      {10, "s"}, {12, "s"}, {13, "d"}, {16, "c"}, {18, "s"}, {19, "scs"}, {22, "s"}, {23, "s"},
      {38, "s"}, {40, "s"}, {56, "s"}, {59, "s"}, {61, "s"}, {73, "s"}, {96, "c"}, {99, "s"}};
  // These codes must have an empty text and all others must have one, so a text that becomes blank
  // by mistake fails here.
  const int withoutText[] = {26, 27, 60, 63, 64};
  for (int code = 0; code < kEnglishStringCount; ++code) {
    String expected;
    for (const auto& [c, args] : withArguments)
      if (c == code) expected = args;
    EXPECT_EQ(conversions(englishString(code)), expected) << "code " << code;
    const bool empty = std::find(std::begin(withoutText), std::end(withoutText), code) != std::end(withoutText);
    EXPECT_EQ(String(englishString(code)).empty(), empty) << "code " << code;
  }
  // One step outside either end must give an empty text and not a null pointer, which EXPECT_STREQ
  // would tell apart.
  EXPECT_STREQ(englishString(-1), "");
  EXPECT_STREQ(englishString(kEnglishStringCount), "");
}

TEST(EnglishStrings, TableIsOneEnglishLanguage) {
  const LanguageTable table = englishLanguageTable();
  ASSERT_EQ(table.languages, std::vector<String>{"English"});
  ASSERT_EQ(table.strings.size(), static_cast<size_t>(kEnglishStringCount));
  InstallState state;
  state.productName = "Widget";
  // The state gets a copy, so the lookups below store their filled texts there and the loop at the
  // end still sees the table as it was built.
  state.setup.languages = table;
  EXPECT_EQ(languageString(state, TextCode::ProductTitle), "Widget Setup");
  String report = languageString(state, TextCode::CorruptionReport);
  // A lookup fills in names only, so the printf conversion has to be still there for the code that
  // formats the report.
  EXPECT_NE(report.find("Error code: %d"), String::npos);
  // Texts are stored with CR LF line ends already, so reading changes nothing.
  for (const auto& entry : table.strings) {
    String text = entry[0];
    normaliseLineEnds(text);
    EXPECT_EQ(text, entry[0]);
  }
}

}  // namespace
}  // namespace palisade
