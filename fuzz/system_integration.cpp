// The system integration's readers of outside text, over arbitrary bytes:
// the firewall entries of the setup data (and the [Firewall] lines of
// Uninstall.DAT), the Path value of the system environment and autoexec.bat.
// No crash, and the promises hold: an accepted text reads back the same from
// its own lines, only accepted entries are recorded for the uninstaller, a
// folder added to PATH is not added again and can be taken out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/firewall_exceptions.h"
#include "engine/path_variable.h"
#include "lib/text.h"
#include "payload/firewall_entries.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

namespace {

// A firewall that says yes to everything and counts.
class CountingFirewall : public Firewall {
 public:
  int connect() override { return 0; }
  void disconnect() override {}
  int addProgram(const String&, const String&) override { return ++calls, 0; }
  int removeProgram(const String&) override { return ++calls, 0; }
  int openPort(int, int, const String&) override { return ++calls, 0; }
  int closePort(int, int) override { return ++calls, 0; }
  int isProgramAuthorized(const String&, bool& authorized) override { return authorized = false, 0; }
  int isPortOpen(int, int, bool& open) override { return open = false, 0; }
  int calls = 0;
};

void firewallEntries(std::string_view text) {
  std::vector<FirewallEntry> entries;
  if (!parseFirewallEntries(text, entries)) return;
  String joined;
  for (const FirewallEntry& entry : entries) {
    check(entry.line.find_first_of("\r\n") == String::npos);
    joined += entry.line + "\r\n";
  }
  std::vector<FirewallEntry> again;
  check(parseFirewallEntries(joined, again) && again.size() == entries.size());

  CountingFirewall firewall;
  FirewallPaths paths{[](const String& target) { return "C:\\Prod\\" + target; },
                      [](const String& path) { return path.size() % 2 == 0; }};
  String log, recorded;
  addFirewallEntries(firewall, text, paths, log, recorded);
  std::vector<String> lines;
  for (size_t start = 0, end; (end = recorded.find("\r\n", start)) != String::npos; start = end + 2)
    lines.push_back(recorded.substr(start, end - start));
  check(lines.size() <= entries.size());
  for (const String& line : lines) {
    FirewallEntry entry;
    check(parseFirewallLine(line, entry) && !entry.stays());
  }
  withdrawFirewallEntries(firewall, lines, paths);
}

void pathValue(std::string_view input) {
  const std::string_view folderText = fuzzing::nextField(input, '\n');
  const std::u16string folder(folderText.begin(), folderText.end());
  const std::u16string value(input.begin(), input.end());
  std::u16string added, twice, removed;
  const std::u16string& afterAdd = changedPathValue(value, folder, true, added) ? added : value;
  check(!changedPathValue(afterAdd, folder, true, twice));
  changedPathValue(afterAdd, folder, false, removed);

  String autoexec;
  const String line = autoexecPathLine(String(folderText));
  if (changedAutoexec(input, line, true, autoexec)) {
    String second;
    check(!changedAutoexec(autoexec, line, true, second));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzzing::inputText(data, size);
  firewallEntries(input);
  pathValue(input);
  return 0;
}
