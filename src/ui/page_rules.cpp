/*
 * Decides, without touching a window, how the wizard's pages look and what they say. A number from
 * the setup data becomes a style, and page and style together give the name of the dialog template
 * that runPage opens. For licence and read-me pages the texts are collected, their names filled in
 * and the result converted for the edit. Filling in keeps the byte-order mark, because
 * textPageContent recognises the encoding by it.
 */
#include "ui/page_rules.h"

#include "payload/language_table.h"

namespace palisade {

PageStyle pageStyleOf(int32_t value) {
  if (value == 0) return PageStyle::Plain;
  if (value == 1) return PageStyle::Picture;
  return PageStyle::Banner;
}

PageStyle pageStyle(const PageStyles& styles, Page page) {
  switch (page) {
    case Page::Greeting: return pageStyleOf(styles.greeting);
    case Page::Language: return pageStyleOf(styles.language);
    case Page::Licence: return pageStyleOf(styles.licence);
    case Page::Readme: return pageStyleOf(styles.readme);
    case Page::Destination: return pageStyleOf(styles.destination);
    case Page::StartMenu: return pageStyleOf(styles.startMenu);
    case Page::Progress: return pageStyleOf(styles.progress);
    case Page::Summary: return pageStyleOf(styles.summary);
    case Page::Password:
    case Page::MustUninstall: break;
  }
  return PageStyle::Plain;
}

String pageTemplate(Page page, PageStyle style) {
  // Per page: the plain, picture and banner templates.
  struct Names {
    const char* plain;
    const char* picture;
    const char* banner;
  };
  // Stays empty for a page the switch does not name. Language and summary have no plain template
  // of their own and name the banner's in its place.
  Names names{"", "", ""};
  switch (page) {
    case Page::Language: names = {"LanguageDlg3", "LanguageDlg", "LanguageDlg3"}; break;
    case Page::Greeting: names = {"", "GreetingDlg", "GreetingDlg3"}; break;
    case Page::Licence: names = {"LicenseDlg2", "LicenseDlg", "LicenseDlg3"}; break;
    case Page::Readme: names = {"ReadmeDlg2", "ReadmeDlg", "ReadmeDlg3"}; break;
    case Page::Destination: names = {"ChooseDirDlg2", "ChooseDirDlg", "ChooseDirDlg3"}; break;
    case Page::StartMenu: names = {"StartMenuDlg2", "StartMenuDlg", "StartMenuDlg3"}; break;
    case Page::Progress: names = {"ProgressDlg2", "ProgressDlg", "ProgressDlg3"}; break;
    case Page::Summary: names = {"SummaryDlg3", "SummaryDlg", "SummaryDlg3"}; break;
    // The last two pages return at once, whatever style is asked for.
    case Page::Password: return "EnterPassword";
    case Page::MustUninstall: return "MustUninstall";
  }
  switch (style) {
    case PageStyle::Plain: return names.plain;
    case PageStyle::Picture: return names.picture;
    case PageStyle::Banner: return names.banner;
  }
  // Reached only by a style value outside the enumeration.
  return String();
}

// Each unit is 1024 times the one before: 1023 gives "1023 bytes", 1536 gives "1.50 KB" and
// 1572864 gives "1.50 MB". The cast to int is made only for values below 1024.
String sizeText(int64_t bytes) {
  const double value = static_cast<double>(bytes);
  if (bytes < 1024) return format("%d bytes", static_cast<int>(bytes));
  if (bytes < 1048576) return format("%.2f KB", value / 1024.0);
  if (bytes <= 1073741823) return format("%.2f MB", value / 1048576.0);
  if (bytes < (int64_t{1} << 40)) return format("%.2f GB", value / 1073741824.0);
  return format("%.2f TB", value / 1099511627776.0);
}

std::vector<String> textPages(const String& ownText, const std::vector<String>& list) {
  std::vector<String> pages;
  if (!ownText.empty()) pages.push_back(ownText);
  for (const String& text : list)
    if (!text.empty()) pages.push_back(text);
  return pages;
}

namespace {

// The casts matter: where char is signed, the byte FF reads as -1 and would never equal 0xFF. The
// length is tested first, so short texts are not read past their end.
bool hasUtf16Mark(const String& text) {
  return text.size() >= 2 && ((static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE) ||
                              (static_cast<unsigned char>(text[0]) == 0xFE && static_cast<unsigned char>(text[1]) == 0xFF));
}

// The UTF-16 code units of bytes read little-endian; an odd last byte is
// dropped.
std::u16string littleEndianUnits(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // The low byte comes first: 41 00 gives 0x0041 and AC 20 gives 0x20AC. Unsigned bytes keep a
  // value of 80 or more from spreading its sign into the high byte.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return units;
}

// Folding A to Z is enough, because the names looked for are plain ASCII.
char16_t lowerAscii16(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Replaces each occurrence in place, from left to right. `name` must not be empty, as an empty one
// would match at every position and the loop would not end.
void replaceIgnoreCase16(std::u16string& text, std::u16string_view name, std::u16string_view value) {
  size_t at = 0;
  while (at + name.size() <= text.size()) {
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = lowerAscii16(text[at + i]) == lowerAscii16(name[i]);
    if (!same) {
      ++at;
      continue;
    }
    text.replace(at, name.size(), value);
    // Continues after the inserted value, so a value that contains the name itself is not replaced
    // again without end.
    at += value.size();
  }
}

}  // namespace

String textPageWithNames(const SetupState& state, const String& text) {
  if (!hasUtf16Mark(text)) {
    String filled = text;
    substituteNames(state, filled);
    return filled;
  }
  std::u16string units = littleEndianUnits(std::string_view(text).substr(2));
  replaceIgnoreCase16(units, u"<product>", cp1252ToUtf16(state.productName));
  replaceIgnoreCase16(units, u"<description>", cp1252ToUtf16(state.setup.productDescription));
  replaceIgnoreCase16(units, u"<os>", cp1252ToUtf16(state.windowsFolder));
  // The first two bytes are the mark, copied unchanged; the units after it are written back low
  // byte first, as they were read.
  String filled = text.substr(0, 2);
  for (char16_t unit : units) {
    filled.push_back(static_cast<char>(unit & 0xFF));
    filled.push_back(static_cast<char>(unit >> 8));
  }
  return filled;
}

// The mark is cut off and does not reach the edit. Without a mark `utf16` stays empty and `wide`
// false, so the caller has to use the original text.
TextPageContent textPageContent(const String& text) {
  TextPageContent content;
  if (hasUtf16Mark(text)) {
    content.wide = true;
    content.utf16 = littleEndianUnits(std::string_view(text).substr(2));
  } else if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
             static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    content.wide = true;
    utf8ToUtf16(std::string_view(text).substr(3), content.utf16);
  }
  return content;
}

}  // namespace palisade
