#include <gtest/gtest.h>

#include "lib/contained_path.h"

namespace palisade {
namespace {

std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

TEST(ContainedPath, TheSystemsFinalPathLosesItsPrefix) {
  const struct {
    std::u16string given, expected;
  } cases[] = {
      {u"\\\\?\\C:\\App\\bin", u"C:\\App\\bin"},
      {u"\\\\?\\UNC\\server\\share\\App", u"\\\\server\\share\\App"},
      {u"C:\\App", u"C:\\App"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(withoutFinalPathPrefix(c.given), c.expected) << narrow(c.given);
}

TEST(ContainedPath, AFileLiesInsideOnlyWhereItsFolderReallyIs) {
  const struct {
    const char* why;
    std::u16string path, root, rootFinal, pathFinal;
    Placement expected;
  } cases[] = {
      {"a file where it was installed", u"C:\\App\\bin\\a.dll", u"C:\\App", u"C:\\App", u"C:\\App\\bin\\a.dll",
       Placement::Inside},
      {"letter case and slashes differ", u"c:/app/BIN/a.dll", u"C:\\App\\", u"C:\\App", u"C:\\App\\bin\\A.DLL",
       Placement::Inside},
      {"Latin-1 letters in another case", u"C:\\App\\\u00dcber.txt", u"C:\\App", u"C:\\App", u"C:\\App\\\u00fcber.txt",
       Placement::Inside},
      {"the folder itself", u"C:\\App\\", u"C:\\App", u"C:\\App", u"C:\\App", Placement::Inside},
      {"the folder's path holds a short name or a link above it", u"C:\\PROGRA~1\\App\\a.txt",
       u"C:\\PROGRA~1\\App", u"C:\\Program Files\\App", u"C:\\Program Files\\App\\a.txt", Placement::Inside},
      {"a subfolder became a junction", u"C:\\App\\bin\\a.dll", u"C:\\App", u"C:\\App", u"C:\\Windows\\a.dll",
       Placement::Elsewhere},
      {"a link to a folder of the same name elsewhere", u"C:\\App\\bin\\a.dll", u"C:\\App", u"C:\\App",
       u"D:\\App\\bin\\a.dll", Placement::Elsewhere},
      {"a dot-dot step leads out", u"C:\\App\\..\\Windows\\a.dll", u"C:\\App", u"C:\\App", u"C:\\Windows\\a.dll",
       Placement::Elsewhere},
      {"the folder's own place is unknown", u"C:\\App\\a.txt", u"C:\\App", u"", u"C:\\App\\a.txt",
       Placement::Elsewhere},
      {"what the path opened is unknown", u"C:\\App\\a.txt", u"C:\\App", u"C:\\App", u"", Placement::Elsewhere},
      {"a sibling whose name begins like the folder", u"C:\\Application\\a.txt", u"C:\\App", u"C:\\App",
       u"C:\\Application\\a.txt", Placement::Outside},
      {"a file of the system", u"C:\\Windows\\a.dll", u"C:\\App", u"C:\\App", u"C:\\Windows\\a.dll",
       Placement::Outside},
      {"no folder to stay in", u"C:\\App\\a.txt", u"", u"", u"C:\\App\\a.txt", Placement::Outside},
  };
  for (const auto& c : cases)
    EXPECT_EQ(placementOf(c.path, c.root, c.rootFinal, c.pathFinal), c.expected) << c.why;
}

TEST(ContainedPath, TheFoldersOnTheWayReachUpToTheInstallationFolder) {
  const struct {
    std::u16string path, root;
    std::vector<std::u16string> expected;
  } cases[] = {
      {u"C:\\App\\a\\b\\f.txt", u"C:\\App", {u"C:\\App\\a\\b", u"C:\\App\\a", u"C:\\App"}},
      {u"C:\\App\\f.txt", u"C:\\App\\", {u"C:\\App"}},
      {u"c:\\app\\A\\f.txt", u"C:\\App", {u"c:\\app\\A", u"c:\\app"}},
      {u"C:\\App", u"C:\\App", {}},
      {u"C:\\Other\\f.txt", u"C:\\App", {}},
      {u"C:\\Application\\f.txt", u"C:\\App", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(foldersOnTheWay(c.path, c.root), c.expected) << narrow(c.path);
}

}  // namespace
}  // namespace palisade
