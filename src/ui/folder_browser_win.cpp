#include <windows.h>

#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>

#include "lib/fault_guard.h"
#include "lib/os_version.h"
#include "lib/path.h"
#include "ui/dialog_host.h"
#include "ui/folder_browser.h"
#include "ui/folder_page_rules.h"

namespace palisade {

namespace {

// What the browser's callback needs while the browser is open.
struct BrowseContext {
  const FolderBrowseRequest* request = nullptr;
  String initialPath;        // absolute, in the request's form
  std::u16string wideInitial;  // the same for the wide selection message
  bool wideSelection = false;
};

int rootFolderOf(uint32_t flags) {
  switch (flags & BrowseFlag::RootMask) {
    case BrowseFlag::RootDrives: return CSIDL_DRIVES;
    case BrowseFlag::RootPrograms: return CSIDL_PROGRAMS;
    case BrowseFlag::RootCommonPrograms: return CSIDL_COMMON_PROGRAMS;
    default: return -1;
  }
}

// Item lists of the shell are freed with the shell's allocator, or with the
// task allocator when that cannot be had.
void freeItemList(LPITEMIDLIST list) {
  if (!list) return;
  IMalloc* allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
    allocator->Free(list);
    allocator->Release();
    return;
  }
  CoTaskMemFree(list);
}

class ItemList {
 public:
  ItemList() = default;
  ~ItemList() { freeItemList(list_); }
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  LPITEMIDLIST* out() { return &list_; }
  LPITEMIDLIST get() const { return list_; }

 private:
  LPITEMIDLIST list_ = nullptr;
};

String pathOfItem(LPCITEMIDLIST list) {
  char path[MAX_PATH + 1] = {};
  if (!list || !SHGetPathFromIDListA(list, path)) return String();
  return path;
}

void selectInitialPath(HWND browser, const BrowseContext& context, bool post) {
  const UINT message = context.wideSelection ? BFFM_SETSELECTIONW : BFFM_SETSELECTIONA;
  const LPARAM path = context.wideSelection ? reinterpret_cast<LPARAM>(context.wideInitial.c_str())
                                            : reinterpret_cast<LPARAM>(context.initialPath.c_str());
  if (post)
    PostMessageA(browser, message, TRUE, path);
  else
    SendMessageA(browser, message, TRUE, path);
}

int CALLBACK browseCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message != BFFM_INITIALIZED) return 0;
  const auto& context = *reinterpret_cast<const BrowseContext*>(data);
  const FolderBrowseRequest& request = *context.request;
  const bool wide = request.flags & BrowseFlag::Wide;
  // The shell put the prompt in through the ANSI code page; set again in
  // UTF-16 it shows the installer's code page on any system.
  HWND prompt = wide ? nullptr : FindWindowExA(browser, nullptr, nullptr, request.prompt.c_str());
  if (!prompt) prompt = GetDlgItem(browser, kBrowserPromptId);
  if (prompt) {
    if (wide) {
      std::u16string text(reinterpret_cast<const char16_t*>(request.prompt.data()), request.prompt.size() / 2);
      SetWindowTextW(prompt, reinterpret_cast<const wchar_t*>(text.c_str()));
    } else {
      setControlText(browser, GetDlgCtrlID(prompt), request.prompt);
    }
  }
  // No question-mark button: the installer has no help to show.
  SetWindowLongPtrA(browser, GWL_STYLE, GetWindowLongPtrA(browser, GWL_STYLE) & ~LONG_PTR{DS_CONTEXTHELP});
  SetWindowLongPtrA(browser, GWL_EXSTYLE, GetWindowLongPtrA(browser, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_CONTEXTHELP});
  SetWindowPos(browser, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  selectInitialPath(browser, context, false);
  // Windows 7 loses the first selection while its tree is still filling.
  if (isWindows7()) {
    Sleep(400);
    selectInitialPath(browser, context, true);
  }
  return 0;
}

}  // namespace

bool browseForFolder(FolderBrowseRequest& request) {
  // The browser's newer look needs OLE on this thread.
  const HRESULT ole = OleInitialize(nullptr);
  struct OleScope {
    bool started;
    ~OleScope() {
      if (started) OleUninitialize();
    }
  } oleScope{SUCCEEDED(ole)};

  ItemList root;
  String rootPath;
  const int rootFolder = rootFolderOf(request.flags);
  if (rootFolder >= 0 && SUCCEEDED(SHGetSpecialFolderLocation(request.owner, rootFolder, root.out())))
    rootPath = pathOfItem(root.get());
  const bool relative = request.flags & BrowseFlag::Relative;

  BrowseContext context;
  context.request = &request;
  if (request.flags & BrowseFlag::Wide) {
    context.wideSelection = true;
    context.wideInitial.assign(reinterpret_cast<const char16_t*>(request.initialPath.data()),
                               request.initialPath.size() / 2);
    if (relative) {
      std::u16string base = ansiToWide(rootPath);
      if (!base.empty() && !context.wideInitial.empty() && base.back() != u'\\' && context.wideInitial.front() != u'\\')
        base += u'\\';
      context.wideInitial = base + context.wideInitial;
    }
  } else {
    context.initialPath = relative ? joinPath(rootPath, request.initialPath) : request.initialPath;
    // A path in the UTF-8 form can only be selected through the wide message.
    if (isUtf8Path(context.initialPath)) {
      context.wideSelection = true;
      context.wideInitial = toWidePath(context.initialPath);
    }
  }

  BROWSEINFOA info = {};
  info.hwndOwner = request.owner;
  info.pidlRoot = root.get();
  info.lpszTitle = request.prompt.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  if (!(request.flags & BrowseFlag::NotShareable)) info.ulFlags |= BIF_SHAREABLE;
  if (request.flags & BrowseFlag::EditBox) info.ulFlags |= BIF_EDITBOX;
  info.lpfn = browseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&context);

  ItemList chosen;
  // The shell runs other people's code (extensions of the tree): a fault in
  // there counts as cancelled.
  if (!runGuarded([&] { *chosen.out() = SHBrowseForFolderA(&info); }) || !chosen.get()) return false;
  String path = pathOfItem(chosen.get());
  if (path.empty()) return false;
  request.resultPath = relative ? relativeToRoot(path, rootPath) : path;
  return true;
}

}  // namespace palisade
