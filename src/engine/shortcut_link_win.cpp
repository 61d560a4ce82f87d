#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "engine/folders.h"
#include "engine/shortcut_link.h"
#include "engine/shortcut_rules.h"
#include "lib/folders.h"
#include "lib/handle.h"
#include "lib/os_version.h"
#include "lib/path.h"

namespace palisade {

namespace {

// The shell's link object. The interface ids come from their declarations
// (__uuidof), so no id table of the system libraries is linked for them.
constexpr GUID kShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The buffer the link's path is converted into for saving, in characters.
constexpr size_t kSavePathBuffer = 260;

// A failed COM call leaves its reason as the last error, so that the
// failure summary can name it.
bool succeeded(HRESULT result) {
  if (SUCCEEDED(result)) return true;
  if (GetLastError() == 0) SetLastError(static_cast<DWORD>(result));
  return false;
}

// One setting of the link object. The last error is cleared first, so that a
// failure names its own reason and not one left by an earlier call.
template <class Call>
bool applySetting(Call call) {
  SetLastError(0);
  return succeeded(call());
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
  OwnedCom<IShellLinkA> link;
  if (!succeeded(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkA),
                                  reinterpret_cast<void**>(link.out()))))
    return false;
  // The wide interface is only needed for "|" UTF-8 paths; without it they
  // go through the single-byte one as they stand.
  OwnedCom<IShellLinkW> wideLink;
  link.get()->QueryInterface(__uuidof(IShellLinkW), reinterpret_cast<void**>(wideLink.out()));

  // A setting that the object refuses fails the link: saved without it, the
  // link would not be the one asked for.
  IShellLinkA* const ansi = link.get();
  IShellLinkW* const wide = wideLink.get();
  if (!applySetting([&] {
        return setPathText(ansi, wide, target, [](IShellLinkA* l, const char* t) { return l->SetPath(t); },
                           [](IShellLinkW* l, const wchar_t* t) { return l->SetPath(t); });
      }))
    return false;
  const String& iconFile = icon.empty() ? target : icon;
  if (!applySetting([&] {
        return setPathText(
            ansi, wide, iconFile, [](IShellLinkA* l, const char* t) { return l->SetIconLocation(t, 0); },
            [](IShellLinkW* l, const wchar_t* t) { return l->SetIconLocation(t, 0); });
      }))
    return false;
  if (!arguments.empty() && !applySetting([&] { return ansi->SetArguments(arguments.c_str()); })) return false;
  const int showCommand = (showFlags & LinkFlag::Minimized)   ? SW_SHOWMINNOACTIVE
                          : (showFlags & LinkFlag::Maximized) ? SW_SHOWMAXIMIZED
                                                              : 0;
  if (showCommand && !applySetting([&] { return ansi->SetShowCmd(showCommand); })) return false;
  const String folder = linkWorkingFolder(workingFolder);
  if (!folder.empty() && !applySetting([&] {
        return setPathText(
            ansi, wide, folder, [](IShellLinkA* l, const char* t) { return l->SetWorkingDirectory(t); },
            [](IShellLinkW* l, const wchar_t* t) { return l->SetWorkingDirectory(t); });
      }))
    return false;

  OwnedCom<IPersistFile> file;
  if (!succeeded(link.get()->QueryInterface(__uuidof(IPersistFile), reinterpret_cast<void**>(file.out()))))
    return false;
  const String linkFolder = folderOf(savedPath);
  if (!linkFolder.empty()) createFolder(linkFolder);
  const std::u16string widePath = toWidePath(savedPath);
  if (widePath.empty() || widePath.size() >= kSavePathBuffer) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  SetLastError(0);
  return succeeded(file.get()->Save(wideChars(widePath), TRUE));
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
