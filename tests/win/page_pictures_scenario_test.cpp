// The side picture and the banner as the runtimes show them: an installer
// built on the x86_64 runtime and one built on the i686 runtime are started,
// and their first page, in the picture style and in the banner style, is
// read from the screen and compared with the picture in the runtime's
// resources.
//
// Under Wine's WoW64 mode (Wine 8.0) a 32-bit program draws no
// device-independent bitmap at all: StretchDIBits and SetDIBitsToDevice
// return 0 whatever the format, so the i686 runtime's pages show a black
// area there. Its pages are opened and cancelled all the same; the pixels
// are compared for the x86_64 runtime, and the i686 runtime's pictures are
// checked as resources (dialog_resources_test).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "lib/handle.h"
#include "ui/dialog_ids.h"
#include "win/support/indexed_picture.h"
#include "win/wizard_scenario.h"

namespace testsupport {
namespace {

class PagePictures : public WizardScenario {};

std::wstring runtimeOfTree(const std::string& tree) {
  if (tree == "win64") return runtimePath();
  return buildFolder() + L"\\..\\" + widen(tree) + L"\\palisade-setup.exe";
}

TEST_F(PagePictures, TheFirstPageShowsItsPictureOverItsControl) {
  // A 32-bit program under Wine's WoW64 mode cannot read the screen back.
  if (sizeof(void*) == 4) GTEST_SKIP() << "the x86_64 run starts both runtimes and reads their pages";
  if (GetFileAttributesW(runtimeOfTree("win32").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the win32 tree is not built";
  struct Case {
    const char* style;
    int control, number;
  };
  const std::string no32Bit = whyNo32BitPrograms();
  for (const std::string tree : {"win64", "win32"}) {
    if (tree == "win32" && !no32Bit.empty()) {
      std::printf("note: the i686 runtime's pages are not opened: %s\n", no32Bit.c_str());
      continue;
    }
    const std::wstring runtime = runtimeOfTree(tree);
    const palisade::OwnedModule resources(
        LoadLibraryExW(runtime.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(resources) << "cannot load the " << tree << " runtime: " << GetLastError();
    for (const Case& c : {Case{"picture", IDC_PAGE_SIDE_PICTURE, IDB_SIDE_PICTURE},
                          Case{"banner", IDC_PAGE_BANNER, IDB_BANNER}}) {
      SCOPED_TRACE(tree + " " + c.style);
      const auto [bytes, size] = bitmapResource(resources.get(), c.number);
      std::string problem;
      const IndexedPicture picture = readRle8Picture(bytes, size, problem);
      ASSERT_EQ(problem, "");

      scenario.runtimeFile = runtime;
      Product p;
      p.style = c.style;
      ASSERT_NO_FATAL_FAILURE(build(p));
      Drawing shown;
      std::vector<std::string> seen;
      const int exitCode = scenario.runWithPerson(L"", [&](DWORD id) {
        WizardWalk walk(id);
        HWND page = walk.next();
        HWND control = page != nullptr ? GetDlgItem(page, c.control) : nullptr;
        // The page shows its picture once it has painted: look again for a
        // while until it does.
        int compared = 0, colours = 0;
        for (int attempt = 0; control != nullptr && attempt < (tree == "win32" ? 1 : 50); ++attempt) {
          shown = screenDrawing(control);
          if (compareStretched(picture, shown, compared, colours).empty() && compared > 0) break;
          Sleep(100);
        }
        if (page != nullptr) walk.press(page, IDC_PAGE_CANCEL);
        walk.watchUntilEnd();
        seen = walk.seen;
      });
      EXPECT_EQ(exitCode, 1) << joined(seen);
      ASSERT_GT(shown.width, 0) << "no page with the picture's control: " << joined(seen);
      if (tree == "win32") continue;
      int compared = 0, colours = 0;
      EXPECT_EQ(compareStretched(picture, shown, compared, colours), "");
      EXPECT_GT(compared, shown.width * shown.height / 8);
      EXPECT_GE(colours, 8);
    }
  }
}

}  // namespace
}  // namespace testsupport
