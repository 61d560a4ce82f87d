// A firewall that keeps its exceptions in memory and writes down every call
// it gets, so that a test sees the exact sequence and can make chosen calls
// fail.
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "lib/firewall.h"
#include "lib/text.h"

namespace palisade::testsupport {

class RecordingFirewall : public Firewall {
 public:
  int connect() override { return note("connect", connectCode); }
  void disconnect() override { calls.push_back("disconnect"); }

  int addProgram(const String& path, const String& name) override {
    const int code = note("add " + path + " as " + name, answer(path));
    if (code == 0) programs.insert(path);
    return code;
  }
  int removeProgram(const String& path) override {
    const int code = note("remove " + path, answer(path));
    if (code == 0) programs.erase(path);
    return code;
  }
  int openPort(int port, int protocol, const String& name) override {
    const int code = note(format("open %d/%d as ", port, protocol) + name, answer(format("%d/%d", port, protocol)));
    if (code == 0) ports.insert({port, protocol});
    return code;
  }
  int closePort(int port, int protocol) override {
    const int code = note(format("close %d/%d", port, protocol), answer(format("%d/%d", port, protocol)));
    if (code == 0) ports.erase({port, protocol});
    return code;
  }
  int isProgramAuthorized(const String& path, bool& authorized) override {
    authorized = programs.count(path) != 0;
    return note("is authorized " + path, 0);
  }
  int isPortOpen(int port, int protocol, bool& open) override {
    open = ports.count({port, protocol}) != 0;
    return note(format("is open %d/%d", port, protocol), 0);
  }

  int connectCode = 0;
  // Codes to answer for a program path or a "port/protocol" target.
  std::map<String, int> failures;
  std::vector<String> calls;
  std::set<String> programs;
  std::set<std::pair<int, int>> ports;

 private:
  int answer(const String& target) const {
    const auto found = failures.find(target);
    return found == failures.end() ? 0 : found->second;
  }
  int note(const String& call, int code) {
    calls.push_back(code == 0 ? call : call + format(" -> %d", code));
    return code;
  }
};

// The recording firewall whose calls also go, one line each, to the end of a
// file as they happen, so that a test sees them after the process that made
// them has ended, however it ended. Several of them may write to one file.
class FileRecordingFirewall : public RecordingFirewall {
 public:
  explicit FileRecordingFirewall(std::string path) : path_(std::move(path)) {}

  int connect() override { return written(RecordingFirewall::connect()); }
  void disconnect() override {
    RecordingFirewall::disconnect();
    written(0);
  }
  int addProgram(const String& path, const String& name) override {
    return written(RecordingFirewall::addProgram(path, name));
  }
  int removeProgram(const String& path) override { return written(RecordingFirewall::removeProgram(path)); }
  int openPort(int port, int protocol, const String& name) override {
    return written(RecordingFirewall::openPort(port, protocol, name));
  }
  int closePort(int port, int protocol) override { return written(RecordingFirewall::closePort(port, protocol)); }
  int isProgramAuthorized(const String& path, bool& authorized) override {
    return written(RecordingFirewall::isProgramAuthorized(path, authorized));
  }
  int isPortOpen(int port, int protocol, bool& open) override {
    return written(RecordingFirewall::isPortOpen(port, protocol, open));
  }

 private:
  int written(int code) {
    if (std::FILE* file = std::fopen(path_.c_str(), "ab")) {
      for (; done_ < calls.size(); ++done_) std::fprintf(file, "%s\n", calls[done_].c_str());
      std::fclose(file);
    }
    return code;
  }

  std::string path_;
  size_t done_ = 0;
};

}  // namespace palisade::testsupport
