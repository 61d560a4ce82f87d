#include "lib/contained_path.h"

namespace palisade {

namespace {

char16_t folded(char16_t c) {
  if (c == u'/') return u'\\';
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
  // The Latin-1 capitals, apart from the multiplication sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  return c;
}

std::u16string_view trimmed(std::u16string_view path) {
  while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.remove_suffix(1);
  return path;
}

bool samePath(std::u16string_view a, std::u16string_view b) {
  a = trimmed(a);
  b = trimmed(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

// The part of `path` after `root` and its backslash ("" for the root itself),
// or false when `path` does not lie below `root`.
bool below(std::u16string_view path, std::u16string_view root, std::u16string_view& rest) {
  path = trimmed(path);
  root = trimmed(root);
  if (root.empty() || path.size() < root.size() || !samePath(path.substr(0, root.size()), root)) return false;
  if (path.size() == root.size()) {
    rest = {};
    return true;
  }
  if (folded(path[root.size()]) != u'\\') return false;
  rest = path.substr(root.size() + 1);
  return true;
}

}  // namespace

std::u16string withoutFinalPathPrefix(std::u16string_view finalPath) {
  constexpr std::u16string_view unc = u"\\\\?\\UNC\\";
  constexpr std::u16string_view plain = u"\\\\?\\";
  if (finalPath.substr(0, unc.size()) == unc) return u"\\\\" + std::u16string(finalPath.substr(unc.size()));
  if (finalPath.substr(0, plain.size()) == plain) return std::u16string(finalPath.substr(plain.size()));
  return std::u16string(finalPath);
}

bool liesBelow(std::u16string_view path, std::u16string_view root) {
  std::u16string_view rest;
  return below(path, root, rest);
}

Placement placementOf(std::u16string_view path, std::u16string_view root, std::u16string_view rootFinal,
                      std::u16string_view pathFinal) {
  std::u16string_view rest;
  if (!below(path, root, rest)) return Placement::Outside;
  if (trimmed(rootFinal).empty() || trimmed(pathFinal).empty()) return Placement::Elsewhere;
  std::u16string expected(trimmed(rootFinal));
  if (!rest.empty()) expected += u'\\' + std::u16string(rest);
  return samePath(pathFinal, expected) ? Placement::Inside : Placement::Elsewhere;
}

std::vector<std::u16string> foldersOnTheWay(std::u16string_view path, std::u16string_view root) {
  std::vector<std::u16string> folders;
  std::u16string_view rest;
  if (!below(path, root, rest) || rest.empty()) return folders;
  std::u16string_view current = trimmed(path);
  const size_t rootLength = trimmed(root).size();
  while (current.size() > rootLength) {
    size_t cut = current.size();
    while (cut > rootLength && folded(current[cut - 1]) != u'\\') --cut;
    current = current.substr(0, cut > rootLength ? cut - 1 : rootLength);
    folders.emplace_back(current);
  }
  return folders;
}

}  // namespace palisade
