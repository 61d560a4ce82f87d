// The shell's folder browser, as the folder pages open it: rooted at the
// drive list or at the start menu's Programs folder, with the installer's
// prompt, an initial selection, and (for the start menu) answers relative to
// the root.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cstdint>

#include "lib/text.h"

namespace palisade {

namespace BrowseFlag {
// The low 16 bits choose the root; any other value means no root.
constexpr uint32_t RootMask = 0xFFFF;
constexpr uint32_t RootDrives = 1;          // the computer's drives
constexpr uint32_t RootPrograms = 2;        // the user's start-menu Programs folder
constexpr uint32_t RootCommonPrograms = 3;  // the all-users start-menu Programs folder
constexpr uint32_t NotShareable = 0x20000;  // network shares are not offered
constexpr uint32_t EditBox = 0x40000;       // the browser has an edit box for the name
constexpr uint32_t Relative = 0x80000;      // initial path and answer are relative to the root
constexpr uint32_t Wide = 0x100000;         // prompt and initial path hold UTF-16 (little-endian bytes)
}  // namespace BrowseFlag

struct FolderBrowseRequest {
  HWND owner = nullptr;
  UINT codePage = 1252;  // of the prompt and the paths
  String prompt;
  String initialPath;
  String resultPath;  // the chosen folder, when browseForFolder returns true
  uint32_t flags = 0;
};

// Shows the browser. True with `request.resultPath` set when a folder was
// chosen; false when cancelled, when the chosen item has no path, or when
// the shell failed.
bool browseForFolder(FolderBrowseRequest& request);

// Control identifiers of the shell's browser dialog.
constexpr int kBrowserPromptId = 14146;
constexpr int kBrowserTreeId = 14145;

}  // namespace palisade
#endif
