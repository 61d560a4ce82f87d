/*
 * Applies the path rules to text alone, without touching the file system. Resolving a folder
 * climbs the base for leading "..\" parts, never past the root that rootLength measures, and then
 * joins by the form of the remaining path. The other functions cut or replace parts of folder
 * texts and return new strings.
 */
#include "engine/folders.h"

#include "lib/path.h"

namespace palisade {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool hasDrive(std::string_view path) { return path.size() >= 2 && isLetter(path[0]) && path[1] == ':'; }

// The length of the part of `base` that climbing never removes: "C:\",
// "C:" or "\\server\share".
size_t rootLength(std::string_view base) {
  // "C:\App" gives 3, which keeps the backslash in the root, and "C:App" gives 2.
  if (hasDrive(base)) return base.size() >= 3 && base[2] == '\\' ? 3 : 2;
  if (base.size() >= 2 && base[0] == '\\' && base[1] == '\\') {
    size_t server = base.find('\\', 2);
    if (server == std::string_view::npos) return base.size();
    // In "\\srv\share\x" the server ends at 5 and the share at 11, so the root is "\\srv\share";
    // without a further backslash the whole text is the root.
    size_t share = base.find('\\', server + 1);
    return share == std::string_view::npos ? base.size() : share;
  }
  return 0;
}

// One level up; false when `base` is at its root.
bool climb(String& base) {
  // Works on a copy, so `base` is unchanged when the answer is false.
  String trimmed = base;
  const size_t root = rootLength(trimmed);
  if (trimmed.size() > root && trimmed.back() == '\\') trimmed.pop_back();
  if (trimmed.size() <= root) return false;
  const size_t slash = trimmed.rfind('\\');
  if (slash == String::npos) return false;
  // "C:\App\Bin" becomes "C:\App", but "C:\App" becomes "C:\": there the last backslash belongs to
  // the root and is kept.
  base = slash + 1 <= root ? trimmed.substr(0, root) : trimmed.substr(0, slash);
  return true;
}

}  // namespace

String resolveFolderAgainst(std::string_view path, std::string_view base) {
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return String(path);
  if (path.size() >= 3 && hasDrive(path) && path[2] == '\\') return String(path);

  // With base "C:\App" and path "..\..\Data" the first step climbs to "C:\"; the second cannot
  // climb, so its "..\" stays in the path.
  String climbed(base);
  while (path.substr(0, 3) == "..\\" && climb(climbed)) path.remove_prefix(3);

  if (!path.empty() && path[0] == '\\') {
    // A base without a drive letter, such as a UNC path, adds nothing, and the path is returned as
    // it is.
    const String drive = hasDrive(climbed) ? climbed.substr(0, 2) : String();
    return drive + String(path);
  }
  if (hasDrive(path)) {
    // "X:name": the base's folder part goes between the colon and the name.
    std::string_view folderPart = std::string_view(climbed).substr(hasDrive(climbed) ? 2 : 0);
    // "D:Data" against "C:\App" gives "D:\App\Data".
    return String(path.substr(0, 2)) + joinPath(folderPart, path.substr(2));
  }
  return joinPath(climbed, path);
}

String withoutX86Suffix(std::string_view folder) {
  constexpr std::string_view suffix = " (x86)";
  if (folder.size() >= suffix.size() && folder.substr(folder.size() - suffix.size()) == suffix)
    folder.remove_suffix(suffix.size());
  return String(folder);
}

String withoutFirstX86(std::string_view folder) {
  constexpr std::string_view marker = " (x86)";
  String out(folder);
  const size_t at = out.find(marker);
  // Works in the middle too: "C:\Program Files (x86)\Common Files" becomes "C:\Program
  // Files\Common Files".
  if (at != String::npos) out.erase(at, marker.size());
  return out;
}

String trimRegistryFolder(String folder) {
  // The length test keeps the backslash of a drive root such as "C:\".
  if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

String withoutLastComponents(std::string_view path, int count) {
  for (int i = 0; i < count; ++i) {
    const size_t slash = path.rfind('\\');
    if (slash == std::string_view::npos) return String();
    path = path.substr(0, slash);
  }
  return String(path);
}

String webRootParent(std::string_view webRoot) {
  // A trailing backslash would otherwise count as an empty last component, and
  // "c:\Inetpub\wwwroot\" would lose only that backslash.
  if (!webRoot.empty() && webRoot.back() == '\\') webRoot.remove_suffix(1);
  return withoutLastComponents(webRoot, 1);
}

char bootDriveLetter(std::string_view bootDir) {
  if (bootDir.size() >= 2 && bootDir[1] == ':' && isLetter(bootDir[0])) return toUpperAscii(bootDir[0]);
  return 'C';
}

String firstDeviceFolder(std::string_view devicePath, std::string_view systemRoot) {
  // Without a ";" the search gives npos, and substr then takes the whole value.
  String folder(devicePath.substr(0, devicePath.find(';')));
  constexpr std::string_view variable = "%SystemRoot%";
  const size_t at = findIgnoreCase(folder, variable);
  if (at != String::npos && !systemRoot.empty()) folder.replace(at, variable.size(), systemRoot);
  return folder;
}

String driveWithColon(std::string_view path) {
  const char drive = driveOf(path);
  return drive ? String{drive, ':'} : String();
}

bool isRegistrySourcedFolder(std::string_view defaultFolder) {
  // On a text shorter than five characters substr returns what is there, so the comparison simply
  // fails.
  return defaultFolder.substr(0, 5) == "HKLM\\" || defaultFolder.substr(0, 5) == "HKCU\\";
}

}  // namespace palisade
