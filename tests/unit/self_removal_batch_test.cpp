// The self-removal batch, run on a model of the command processor: only the
// few commands it writes are known (anything else fails the test), over a
// model of the files and folders in which the uninstaller can be made
// undeletable, for a while or for ever. Seconds are counted, not waited for.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "uninstall/uninstall_plan.h"

namespace palisade {
namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// What a run of the batch left and how long it took.
struct BatchRun {
  bool ended = false;  // the batch ended by itself (not by the step limit)
  int seconds = 0;
  std::set<std::string> files, folders;
};

class CommandProcessorModel {
 public:
  CommandProcessorModel(std::set<std::string> files, std::set<std::string> folders, std::string batch,
                        int uninstallerGoesAt, std::string uninstaller)
      : batch_(upper(batch)), uninstaller_(upper(uninstaller)), goesAt_(uninstallerGoesAt) {
    for (const std::string& f : files) run_.files.insert(upper(f));
    for (const std::string& f : folders) run_.folders.insert(upper(f));
  }

  BatchRun run(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find("\r\n", at);
      lines_.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? text.size() : end + 2;
    }
    // The command processor reads the batch line by line from its file: a
    // batch that is gone ends after the line that removed it.
    bool ended = false;
    for (int steps = 0; steps < 100000 && !ended; ++steps) {
      if (!run_.files.count(batch_) || next_ >= lines_.size()) {
        ended = true;
        break;
      }
      const std::string line = expanded(lines_[next_++]);
      jumped_ = false;
      for (const std::string& command : commandsOf(line)) {
        execute(command);
        if (jumped_) break;
      }
    }
    if (!ended) return run_;
    // What the batch started runs on after it, in its own folder.
    for (const auto& [folder, command] : started_) {
      folder_ = folder;
      for (const std::string& part : commandsOf(command)) execute(part);
    }
    run_.ended = true;
    return run_;
  }

 private:
  // "%%" is a percent sign, "%Name%" the variable's value (empty when unset).
  std::string expanded(const std::string& line) const {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '%') {
        out += line[i];
      } else if (i + 1 < line.size() && line[i + 1] == '%') {
        out += '%';
        ++i;
      } else {
        const size_t close = line.find('%', i + 1);
        if (close == std::string::npos) break;
        const auto value = variables_.find(upper(line.substr(i + 1, close - i - 1)));
        if (value != variables_.end()) out += value->second;
        i = close;
      }
    }
    return out;
  }

  // The commands of a line: split at "&" outside double quotes.
  static std::vector<std::string> commandsOf(const std::string& line) {
    std::vector<std::string> commands(1);
    bool quoted = false;
    for (char c : line) {
      if (c == '"') quoted = !quoted;
      if (c == '&' && !quoted) {
        commands.emplace_back();
        continue;
      }
      commands.back() += c;
    }
    return commands;
  }

  // A path in double quotes, or a bare name in the current folder.
  std::string pathArgument(const std::string& rest, size_t& after) const {
    if (!rest.empty() && rest.front() != '"') {
      after = rest.find(' ') == std::string::npos ? rest.size() : rest.find(' ');
      return upper(folder_ + "\\" + rest.substr(0, after));
    }
    return quotedPath(rest, after);
  }

  static std::string quotedPath(const std::string& rest, size_t& after) {
    EXPECT_EQ(rest.front(), '"') << rest;
    const size_t close = rest.find('"', 1);
    after = close + 1;
    return upper(rest.substr(1, close - 1));
  }

  bool holdsSomething(const std::string& folder) const {
    const std::string prefix = folder + "\\";
    for (const auto* set : {&run_.files, &run_.folders})
      for (const std::string& item : *set)
        if (item.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }

  void execute(std::string command) {
    while (!command.empty() && command.front() == ' ') command.erase(0, 1);
    size_t after = 0;
    if (command.empty() || command.front() == ':') return;
    if (command.rfind("del ", 0) == 0) {
      const std::string path = quotedPath(command.substr(4), after);
      if (path == uninstaller_ && run_.seconds < goesAt_) return;  // still running, or locked
      run_.files.erase(path);
    } else if (command.rfind("rd ", 0) == 0) {
      const std::string path = pathArgument(command.substr(3), after);
      if (!holdsSomething(path)) run_.folders.erase(path);
    } else if (command.rfind("if not exist ", 0) == 0 || command.rfind("if exist ", 0) == 0) {
      const bool negated = command.rfind("if not ", 0) == 0;
      const std::string rest = command.substr(negated ? 13 : 9);
      const std::string path = quotedPath(rest, after);
      const bool exists = run_.files.count(path) || run_.folders.count(path);
      if (exists != negated) execute(rest.substr(after));
    } else if (command.rfind("if ", 0) == 0 && command.find(" GEQ ") != std::string::npos) {
      const size_t geq = command.find(" GEQ ");
      const int left = std::stoi(command.substr(3, geq - 3));
      size_t used = 0;
      const std::string right = command.substr(geq + 5);
      const int limit = std::stoi(right, &used);
      if (left >= limit) execute(right.substr(used));
    } else if (command.rfind("goto ", 0) == 0) {
      const std::string label = ":" + command.substr(5);
      for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i] == label) {
          next_ = i + 1;
          jumped_ = true;
          return;
        }
      ADD_FAILURE() << "no label " << label;
    } else if (command.rfind("set /a ", 0) == 0 && command.size() > 9 && command.compare(command.size() - 3, 3, "+=1") == 0) {
      std::string& value = variables_[upper(command.substr(7, command.size() - 10))];
      value = std::to_string((value.empty() ? 0 : std::stoi(value)) + 1);
    } else if (command.rfind("set ", 0) == 0 && command.find('=') != std::string::npos) {
      variables_[upper(command.substr(4, command.find('=') - 4))] = command.substr(command.find('=') + 1);
    } else if (command.rfind("CHOICE /T ", 0) == 0) {
      run_.seconds += std::stoi(command.substr(10));
    } else if (command.rfind("ping -n ", 0) == 0) {
      run_.seconds += std::stoi(command.substr(8)) - 1;
    } else if (command.rfind("start \"\" /b /d ", 0) == 0) {
      // start "" /b /d "folder" "interpreter" /c "commands"
      const std::string rest = command.substr(15);
      const std::string folder = quotedPath(rest, after);
      const size_t c = rest.find(" /c \"", after);
      ASSERT_NE(c, std::string::npos) << command;
      const size_t end = rest.find_last_of('"');
      started_.emplace_back(folder, rest.substr(c + 5, end - c - 5));
    } else {
      ADD_FAILURE() << "the model does not know the command: " << command;
    }
  }

  std::string batch_, uninstaller_;
  std::string folder_ = "C:\\";
  std::vector<std::pair<std::string, std::string>> started_;
  int goesAt_;
  BatchRun run_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
  bool jumped_ = false;
  std::map<std::string, std::string> variables_;
};

constexpr int kNever = 1 << 30;

// The uninstaller's process ends (and its file can go) at `goesAt` seconds
// after the batch started; kNever: the file cannot be deleted at all.
TEST(SelfRemovalBatch, RemovesItsFolderAndEndsEvenWhenTheUninstallerStays) {
  struct Case {
    const char* what;
    const char* subfolder;
    int goesAt;
  };
  const Case cases[] = {
      {"gone at once", "", 0},
      {"gone after some seconds, subfolder", "Uninstall\\Data", 7},
      {"never deletable", "", kNever},
      {"never deletable, subfolder", "Uninstall", kNever},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string install = "C:\\100% Tools";
    const std::string data = std::string(c.subfolder).empty() ? install : install + "\\" + c.subfolder;
    const std::string uninstaller = data + "\\uninstall.exe";
    const std::string batchFolder = "C:\\Temp\\PalisadeBatch-0123";
    const std::string batch = batchFolder + "\\delunins.bat";
    std::set<std::string> folders = {"C:\\Temp", batchFolder, install};
    if (data != install) folders.insert(data);
    if (std::string(c.subfolder) == "Uninstall\\Data") folders.insert(install + "\\Uninstall");
    CommandProcessorModel model({uninstaller, batch}, folders, batch, c.goesAt, uninstaller);
    const BatchRun run =
        model.run(selfDeletionBatchText(uninstaller, install, c.subfolder, batch, batchFolder, "C:\\W\\cmd.exe"));

    ASSERT_TRUE(run.ended) << "the batch never ended";
    EXPECT_LE(run.seconds, kSelfDeletionTries + 3 + 2 + 1);
    EXPECT_FALSE(run.files.count(upper(batch))) << "the batch deletes itself";
    EXPECT_FALSE(run.folders.count(upper(batchFolder))) << "and its folder";
    EXPECT_TRUE(run.folders.count("C:\\TEMP")) << "not the temporary folder";
    const bool gone = c.goesAt != kNever;
    EXPECT_EQ(run.files.count(upper(uninstaller)), gone ? 0u : 1u);
    EXPECT_EQ(run.folders.count(upper(install)), gone ? 0u : 1u) << "an emptied installation folder goes";
    EXPECT_EQ(run.folders.count(upper(data)), gone ? 0u : 1u);
    if (gone) {
      EXPECT_GE(run.seconds, c.goesAt) << "it waited for the uninstaller";
    }
  }
}

}  // namespace
}  // namespace palisade
