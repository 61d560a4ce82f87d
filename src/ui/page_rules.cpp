#include "ui/page_rules.h"

#include <cstdio>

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
    case Page::Password: return "EnterPassword";
    case Page::MustUninstall: return "MustUninstall";
  }
  switch (style) {
    case PageStyle::Plain: return names.plain;
    case PageStyle::Picture: return names.picture;
    case PageStyle::Banner: return names.banner;
  }
  return String();
}

String sizeText(int64_t bytes) {
  char text[64];
  const double value = static_cast<double>(bytes);
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%d bytes", static_cast<int>(bytes));
  } else if (bytes < 1048576) {
    std::snprintf(text, sizeof text, "%.2f KB", value / 1024.0);
  } else if (bytes <= 1073741823) {
    std::snprintf(text, sizeof text, "%.2f MB", value / 1048576.0);
  } else if (bytes < (int64_t{1} << 40)) {
    std::snprintf(text, sizeof text, "%.2f GB", value / 1073741824.0);
  } else {
    std::snprintf(text, sizeof text, "%.2f TB", value / 1099511627776.0);
  }
  return text;
}

}  // namespace palisade
