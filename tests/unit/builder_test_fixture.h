// A throwaway folder holding a manifest and its input files, for the
// builder tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "builder/manifest.h"
#include "common/kept_manifests.h"

namespace palisade::testing {

// Gives a test its own folder under the system's temporary directory, emptied on construction and
// removed on destruction. write() puts input files there, and read() stores a manifest beside them
// and passes its path to readManifest(). The free functions read files back and turn errors into
// text for failure messages.
class ManifestFolder {
 public:
  ManifestFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test's names keep tests that run side by side apart. Two folders in
    // one test would share one path, and the second would empty the first. current_test_info() is
    // null outside a running test, so this needs one.
    root_ = std::filesystem::temp_directory_path() /
            ("palisade-builder-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~ManifestFolder() {
    // With an error_code remove_all() reports a failure there and does not throw it out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  ManifestFolder(const ManifestFolder&) = delete;
  ManifestFolder& operator=(const ManifestFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path path(const std::string& relative) const { return root_ / relative; }

  void write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
  }

  // Writes `text` as palisade.toml and reads it.
  bool read(const std::string& text, builder::Manifest& manifest,
            std::vector<builder::ManifestError>& errors) const {
    write("palisade.toml", text);
    const bool accepted = builder::readManifest(path("palisade.toml"), manifest, errors);
    if (accepted) palisade_test::keepAcceptedManifest(text);
    return accepted;
  }

 private:
  std::filesystem::path root_;
};

// The whole file, empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A word for the shell, in single quotes.
inline std::string quote(const std::string& text) { return "'" + text + "'"; }

inline std::string allErrors(const std::vector<builder::ManifestError>& errors) {
  std::string text;
  for (const auto& e : errors) text += e.text() + "\n";
  return text;
}

}  // namespace palisade::testing
