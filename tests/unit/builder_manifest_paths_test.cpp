// Which paths of a manifest the builder can find on each kind of system.
#include <gtest/gtest.h>

#include "builder/manifest_paths.h"

namespace palisade::builder {
namespace {

struct PathCase {
  const char* text;
  const char* windowsProblem;  // a piece of the message on Windows; nullptr: taken
};

TEST(ManifestPaths, WindowsRefusesPathsThatDependOnTheCurrentFolderOfADrive) {
  const PathCase cases[] = {
      {"C:\\src\\app", nullptr},
      {"c:/src/app", nullptr},
      {"..\\dist", nullptr},
      {"../dist/app.exe", nullptr},
      {"dist\\sub/mixed", nullptr},
      {"\\\\server\\share\\app", nullptr},
      {"//server/share/app", nullptr},
      {"\\\\?\\C:\\src", nullptr},
      {"Ünïcode\\ファイル.txt", nullptr},
      {"1:dist", nullptr},  // not a drive letter: a file name Windows refuses on its own
      {"C:dist", "'C:dist' starts in the current folder of drive C:"},
      {"z:..\\dist", "'z:..\\dist' starts in the current folder of drive z:"},
      {"C:", "'C:' starts in the current folder of drive C:"},
      {"\\dist", "'\\dist' starts at the root of the current drive"},
      {"/dist/app.exe", "'/dist/app.exe' starts at the root of the current drive"},
      {"\\", "'\\' starts at the root of the current drive"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string problem = manifestPathProblem(c.text, PathSystem::Windows);
    if (!c.windowsProblem) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_EQ(problem.rfind(c.windowsProblem, 0), 0u) << problem;
      // The message says what to write instead.
      EXPECT_NE(problem.find("relative to the manifest's folder"), std::string::npos) << problem;
    }
    // On a POSIX system every one of them is a path of its own.
    EXPECT_EQ(manifestPathProblem(c.text, PathSystem::Posix), "");
  }
}

TEST(ManifestPaths, TheSuggestedPathKeepsTheDriveAndTheRest) {
  EXPECT_NE(manifestPathProblem("C:dist\\app", PathSystem::Windows).find("('C:\\dist\\app')"), std::string::npos);
  EXPECT_NE(manifestPathProblem("\\dist", PathSystem::Windows).find("('C:\\dist')"), std::string::npos);
}

}  // namespace
}  // namespace palisade::builder
