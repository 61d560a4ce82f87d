// The wizard pages' choices that need no window: the style of each page,
// the template it is built from and the texts it shows. Portable; the page
// dialogs (ui/page_*_win.cpp) act on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/text.h"
#include "payload/setup_data.h"
#include "payload/setup_names.h"
#include "payload/setup_state.h"

namespace palisade {

// The three looks of a page. The setup data gives a number per page:
// 0 plain, 1 picture, anything else banner.
enum class PageStyle { Plain, Picture, Banner };
PageStyle pageStyleOf(int32_t value);

enum class Page {
  Greeting,
  Language,
  Licence,
  Readme,
  Destination,
  StartMenu,
  Progress,
  Summary,
  Password,      // one look only
  MustUninstall  // one look only
};

// The style that the setup data chose for `page` (Plain for the two pages
// that have one look).
PageStyle pageStyle(const PageStyles& styles, Page page);

// The dialog template of `page` in `style`; empty for the greeting in the
// plain style, which is a message box.
String pageTemplate(Page page, PageStyle style);

// The size text of the space labels and the space question: bytes below
// 1 KB, then KB, MB, GB and TB with two decimals (the units are not
// translated).
String sizeText(int64_t bytes);

// The texts of the licence (or read-me) pages in page order: the language's
// own text first, then the setup data's list; empty texts get no page.
std::vector<String> textPages(const String& ownText, const std::vector<String>& list);

// A licence or read-me text with "<product>", "<description>" and "<os>"
// filled in, without regard to case. A text that begins with a UTF-16
// byte-order mark is UTF-16 (little-endian after the mark): its names are
// filled in UTF-16 and the mark is kept.
String textPageWithNames(const SetupState& state, const String& text);

// How a licence or read-me text goes into its edit: a UTF-16 text (after
// its byte-order mark, FF FE or FE FF, read little-endian) or a UTF-8 text
// (after EF BB BF) as UTF-16 (`wide` true, `utf16` the text); anything else
// is Windows-1252 and goes in by the code-page rule (`wide` false).
struct TextPageContent {
  bool wide = false;
  std::u16string utf16;
};
TextPageContent textPageContent(const String& text);

}  // namespace palisade
