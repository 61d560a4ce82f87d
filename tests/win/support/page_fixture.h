// A fixture for the page tests: the runtime's resources (where the page
// templates and pictures live) as the pages' resource module, and a state
// whose language strings name their code and language, so that a text read
// from a page shows where it came from: code 48 reads "en 48" in the first
// language, "de 48" in the second.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "state/install_state.h"
#include "ui/dialog_host.h"
#include "win/support/process.h"

namespace testsupport {

constexpr int kPageTextCodes = 110;

inline std::string pageText(const char* language, int code) { return std::string(language) + " " + std::to_string(code); }

// Languages "English" (texts "en N") and "Deutsch" (texts "de N").
inline palisade::InstallState pageState() {
  palisade::InstallState state;
  state.productName = "Acme Editor";
  palisade::LanguageTable& table = state.setup.languages;
  table.languages = {"English", "Deutsch"};
  table.strings.resize(kPageTextCodes);
  for (int code = 0; code < kPageTextCodes; ++code) table.strings[code] = {pageText("en", code), pageText("de", code)};
  table.languageIndex = 0;
  return state;
}

// The runtime's manifest made active on this thread while the object lives:
// windows then get the common controls of version 6, as in the runtime.
class RuntimeControls {
 public:
  RuntimeControls() {
    std::wstring runtime = runtimePath();
    ACTCTXW request = {};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = runtime.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    context_ = CreateActCtxW(&request);
    if (context_ != INVALID_HANDLE_VALUE && !ActivateActCtx(context_, &cookie_)) cookie_ = 0;
  }
  ~RuntimeControls() {
    if (cookie_) DeactivateActCtx(0, cookie_);
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
  }
  RuntimeControls(const RuntimeControls&) = delete;
  RuntimeControls& operator=(const RuntimeControls&) = delete;
  bool active() const { return cookie_ != 0; }

 private:
  HANDLE context_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
};

// Pages shown as the runtime shows them: its templates and pictures, its
// common controls.
class PageTest : public testing::Test {
 protected:
  // Loaded once and kept: the pages keep their side and banner pictures
  // for the process, pointing into the module.
  void SetUp() override {
    static HMODULE module =
        LoadLibraryExW(runtimePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "cannot load palisade-setup.exe: " << GetLastError();
    palisade::useResourceModule(module);
    ASSERT_TRUE(controls_.active()) << "the runtime's manifest cannot be activated: " << GetLastError();
  }
  void TearDown() override { palisade::useResourceModule(nullptr); }
  RuntimeControls controls_;
  palisade::InstallState state_ = pageState();
};

}  // namespace testsupport
