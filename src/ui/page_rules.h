// The wizard pages' choices that need no window: the style of each page,
// the template it is built from and the texts it shows. Portable; the page
// dialogs (ui/page_*_win.cpp) act on them.
#pragma once

#include <cstdint>

#include "lib/text.h"
#include "payload/setup_data.h"
#include "payload/setup_names.h"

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

}  // namespace palisade
