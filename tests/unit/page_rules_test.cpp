// The pages' choices that need no window: templates by style, the list of
// licence and read-me pages, and how their texts are filled and decoded.
#include "ui/page_rules.h"

#include <gtest/gtest.h>

namespace palisade {
namespace {

// Style 1 gives the plain name, and values other than 0 and 1, negative ones included, give the
// name ending in 3. What 0 means depends on the page: the name ending in 2 for the destination,
// licence and progress pages, the one ending in 3 for language and summary, and no template for
// the greeting.
TEST(PageRules, TemplatesByStyleValue) {
  struct Case {
    Page page;
    int32_t style;
    const char* name;
  };
  const Case cases[] = {
      {Page::Destination, 0, "ChooseDirDlg2"}, {Page::Destination, 1, "ChooseDirDlg"},
      {Page::Destination, 2, "ChooseDirDlg3"}, {Page::Destination, 7, "ChooseDirDlg3"},
      {Page::Language, 0, "LanguageDlg3"},     {Page::Language, 1, "LanguageDlg"},
      {Page::Greeting, 0, ""},                 {Page::Greeting, 2, "GreetingDlg3"},
      {Page::Licence, 0, "LicenseDlg2"},       {Page::Readme, -1, "ReadmeDlg3"},
      {Page::StartMenu, 1, "StartMenuDlg"},    {Page::Progress, 0, "ProgressDlg2"},
      {Page::Summary, 0, "SummaryDlg3"},       {Page::Summary, 1, "SummaryDlg"},
  };
  for (const Case& c : cases) {
    PageStyles styles;
    // All eight fields get the same value, so a row needs only its page and one number.
    styles.greeting = styles.language = styles.licence = styles.readme = c.style;
    styles.destination = styles.startMenu = styles.progress = styles.summary = c.style;
    EXPECT_EQ(pageTemplate(c.page, pageStyle(styles, c.page)), c.name) << "style " << c.style;
  }
  // These two templates have no variants, so the name stays the same although a style is passed.
  EXPECT_EQ(pageTemplate(Page::Password, PageStyle::Banner), "EnterPassword");
  EXPECT_EQ(pageTemplate(Page::MustUninstall, PageStyle::Picture), "MustUninstall");
}

TEST(PageRules, TextPagesPutTheLanguagesOwnTextFirstAndSkipEmptyTexts) {
  EXPECT_EQ(textPages("own", {"a", "", "b"}), (std::vector<String>{"own", "a", "b"}));
  EXPECT_EQ(textPages("", {"a", "", "b"}), (std::vector<String>{"a", "b"}));
  EXPECT_TRUE(textPages("", {"", ""}).empty());
}

// Writes each unit low byte first, whatever the byte order of the machine; U+2603 becomes 03 26.
// The mark is a separate argument so that a test can put FE FF in front of the same little-endian
// units.
String utf16Le(const std::u16string& text, const char* mark = "\xFF\xFE") {
  String bytes = mark;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

TEST(PageRules, NamesAreFilledInTheTextsOwnForm) {
  SetupState state;
  state.productName = "Acme \xe9";  // Windows-1252
  state.setup.productDescription = "Editor";
  state.windowsFolder = "C:\\windows";
  EXPECT_EQ(textPageWithNames(state, "<PRODUCT>, <Description> in <os>"), "Acme \xe9, Editor in C:\\windows");
  // The snowman has no place in Windows-1252, so the result is right only if the text stays in
  // UTF-16. The product's byte E9 has to be widened to the unit 00E9 to fit in.
  EXPECT_EQ(textPageWithNames(state, utf16Le(u"<Product>/<os>\u2603")), utf16Le(u"Acme \u00e9/C:\\windows\u2603"));
  // A name cut short is left as it stands.
  EXPECT_EQ(textPageWithNames(state, utf16Le(u"<produc")), utf16Le(u"<produc"));
}

// A text with a mark comes back as UTF-16 without that mark. One without is reported as not wide
// and leaves utf16 empty. A lone FF is only half a mark, so it counts as ordinary text.
TEST(PageRules, TextContentByByteOrderMark) {
  struct Case {
    const char* name;
    String text;
    bool wide;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"UTF-16 LE", utf16Le(u"\u2603 ok"), true, u"\u2603 ok"},
      {"FE FF read little-endian as well", utf16Le(u"ab", "\xFE\xFF"), true, u"ab"},
      {"odd last byte dropped", utf16Le(u"ab") + "x", true, u"ab"},
      {"UTF-8", "\xEF\xBB\xBF\xE2\x98\x83 ok", true, u"\u2603 ok"},
      {"Windows-1252", "Caf\xe9", false, u""},
      {"one byte", "\xFF", false, u""},
  };
  for (const Case& c : cases) {
    const TextPageContent content = textPageContent(c.text);
    EXPECT_EQ(content.wide, c.wide) << c.name;
    EXPECT_EQ(content.utf16, c.utf16) << c.name;
  }
}

}  // namespace
}  // namespace palisade
