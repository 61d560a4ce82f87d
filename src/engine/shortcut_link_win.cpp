#include <windows.h>
#include <objbase.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "engine/folders.h"
#include "engine/shortcut_link.h"
#include "engine/shortcut_rules.h"
#include "lib/folders.h"
#include "lib/os_version.h"
#include "lib/path.h"

namespace palisade {

namespace {

// The buffer the link's path is converted into for saving, in characters.
constexpr size_t kSavePathBuffer = 260;

// Releases a COM interface when it goes out of scope.
template <class Interface>
struct Held {
  Interface* pointer = nullptr;
  ~Held() {
    if (pointer) pointer->Release();
  }
};

// A failed COM call leaves its reason as the last error, so that the
// failure summary can name it.
bool succeeded(HRESULT result) {
  if (SUCCEEDED(result)) return true;
  if (GetLastError() == 0) SetLastError(static_cast<DWORD>(result));
  return false;
}

// Paths in the "|" UTF-8 form cannot pass through the single-byte interface;
// they go through IShellLinkW of the same object.
template <class AnsiCall, class WideCall>
HRESULT setPathText(IShellLinkA* link, IShellLinkW* wideLink, const String& text, AnsiCall ansi, WideCall wide) {
  if (isUtf8Path(text) && wideLink) {
    const std::u16string converted = toWidePath(text);
    return wide(wideLink, wideChars(converted));
  }
  return ansi(link, text.c_str());
}

}  // namespace

bool makeLink(const String& target, const String& path, const String& arguments, const String& workingFolder,
              const String& icon, int showFlags, String& savedPath) {
  savedPath = withLinkSuffix(path);
  SetLastError(0);
  Held<IShellLinkA> link;
  if (!succeeded(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(&link.pointer))))
    return false;
  Held<IShellLinkW> wideLink;
  link.pointer->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(&wideLink.pointer));

  setPathText(link.pointer, wideLink.pointer, target, [](IShellLinkA* l, const char* t) { return l->SetPath(t); },
              [](IShellLinkW* l, const wchar_t* t) { return l->SetPath(t); });
  const String& iconFile = icon.empty() ? target : icon;
  setPathText(
      link.pointer, wideLink.pointer, iconFile, [](IShellLinkA* l, const char* t) { return l->SetIconLocation(t, 0); },
      [](IShellLinkW* l, const wchar_t* t) { return l->SetIconLocation(t, 0); });
  if (!arguments.empty()) link.pointer->SetArguments(arguments.c_str());
  if (showFlags & LinkFlag::Minimized)
    link.pointer->SetShowCmd(SW_SHOWMINNOACTIVE);
  else if (showFlags & LinkFlag::Maximized)
    link.pointer->SetShowCmd(SW_SHOWMAXIMIZED);
  const String folder = linkWorkingFolder(workingFolder);
  if (!folder.empty())
    setPathText(
        link.pointer, wideLink.pointer, folder, [](IShellLinkA* l, const char* t) { return l->SetWorkingDirectory(t); },
        [](IShellLinkW* l, const wchar_t* t) { return l->SetWorkingDirectory(t); });

  Held<IPersistFile> file;
  if (!succeeded(link.pointer->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.pointer))))
    return false;
  const String linkFolder = folderOf(savedPath);
  if (!linkFolder.empty()) createFolder(linkFolder);
  const std::u16string widePath = toWidePath(savedPath);
  if (widePath.empty() || widePath.size() >= kSavePathBuffer) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  SetLastError(0);
  return succeeded(file.pointer->Save(wideChars(widePath), TRUE));
}

bool makeDesktopLink(const String& caption, const String& target, const String& arguments,
                     const String& workingFolder, const String& icon, int showFlags, String& savedPath) {
  const String desktop = (showFlags & LinkFlag::AllUsers) ? desktopAllDir() : desktopDir();
  return makeLink(target, joinPath(desktop, caption), arguments, workingFolder, icon, showFlags, savedPath);
}

bool makeStartMenuLink(const String& name, const String& target, const String& arguments,
                       const String& workingFolder, const String& icon, int showFlags, String& savedPath,
                       String& secondPath) {
  secondPath.clear();
  const bool allUsers = (showFlags & LinkFlag::AllUsers) != 0;
  const String programs = allUsers ? smProgramsAllDir() : smProgramsDir();
  const bool made = makeLink(target, joinPath(programs, name), arguments, workingFolder, icon, showFlags, savedPath);
  const uint32_t system = systemBit();
  if (allUsers && (system == SystemBit::Windows95 || system == SystemBit::Windows98)) {
    const String userPrograms = smProgramsDir();
    if (!equalsIgnoreCase(userPrograms, programs)) {
      const DWORD error = GetLastError();
      String second;
      if (makeLink(target, joinPath(userPrograms, name), arguments, workingFolder, icon, showFlags, second))
        secondPath = second;
      SetLastError(error);
    }
  }
  return made;
}

}  // namespace palisade
