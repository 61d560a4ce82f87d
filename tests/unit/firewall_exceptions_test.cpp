// The firewall exceptions' walk over the entries against a recording
// firewall: which calls are made in which order, what the log says and which
// lines are kept for the uninstaller; then the uninstaller's withdrawal of
// exactly those lines.
#include <gtest/gtest.h>

#include <set>

#include "engine/firewall_exceptions.h"
#include "fakes/recording_firewall.h"
#include "payload/firewall_entries.h"

namespace palisade {
namespace {

using testsupport::RecordingFirewall;

// %InstallDir% is C:\Prod; a relative target is taken against it.
FirewallPaths testPaths(std::set<String> files) {
  // The two callbacks stand in for variable expansion and the file system, so nothing on the disk
  // is looked at.
  FirewallPaths paths;
  paths.absolute = [](const String& target) {
    String path = replaceAll(target, "%InstallDir%", "C:\\Prod");
    // A colon in second place marks a full path; the size test comes first so that a path of one
    // character is not read past its end.
    return path.size() > 1 && path[1] == ':' ? path : "C:\\Prod\\" + path;
  };
  // The set moves into the callback, which outlives this call. The match is exact, including case.
  paths.exists = [files = std::move(files)](const String& path) { return files.count(path) != 0; };
  return paths;
}

TEST(FirewallExceptions, EachEntryIsOpenedLoggedAndRecordedUnlessItStays) {
  const struct Case {
    const char* name;
    const char* entries;
    // Keyed as the recording firewall names things, "9/6" for a port and protocol or the full path
    // for a program; the value is the code it returns.
    std::map<String, int> failures;
    std::vector<String> calls;  // between connect and disconnect
    const char* log;
    // The third field of an entry picks the protocols: 1 for TCP (6), 2 for UDP (17), 3 for both.
    // A line is recorded when its last call succeeded and its keep field holds no 1. So "9;P;3;0"
    // is recorded when only TCP fails, and not when UDP, the later call, fails.
    const char* recorded;
  } cases[] = {
      {"both protocols", "8080;Web;3;0", {}, {"open 8080/6 as Web", "open 8080/17 as Web"},
       "Added firewall exception: TCP port 8080\r\nAdded firewall exception: UDP port 8080\r\n", "8080;Web;3;0\r\n"},
      {"UDP only, empty keep field", "53;Dns;2;", {}, {"open 53/17 as Dns"},
       "Added firewall exception: UDP port 53\r\n", "53;Dns;2;\r\n"},
      {"a keep field holding 1 stays", "80;Http;1;01", {}, {"open 80/6 as Http"},
       "Added firewall exception: TCP port 80\r\n", ""},
      {"TCP fails, UDP is the last and succeeds", "9;P;3;0", {{"9/6", 5}}, {"open 9/6 as P -> 5", "open 9/17 as P"},
       "Failed to open firewall port 9, code 5\r\nAdded firewall exception: UDP port 9\r\n", "9;P;3;0\r\n"},
      {"UDP is the last and fails", "9;P;3;0", {{"9/17", -2147024891}},
       {"open 9/6 as P", "open 9/17 as P -> -2147024891"},
       "Added firewall exception: TCP port 9\r\nFailed to open firewall port 9, code -2147024891\r\n", ""},
      {"a port without protocol bits does nothing", "7;Echo;0;0", {}, {}, "", ""},
      {"a relative program", "bin\\app.exe;App;0;0", {}, {"add C:\\Prod\\bin\\app.exe as App"},
       "Added firewall exception: C:\\Prod\\bin\\app.exe\r\n", "bin\\app.exe;App;0;0\r\n"},
      {"a program through a variable, kept", "%InstallDir%\\app.exe;App;0;1", {}, {"add C:\\Prod\\app.exe as App"},
       "Added firewall exception: C:\\Prod\\app.exe\r\n", ""},
      {"a program that was not installed", "gone.exe;Gone;0;0", {}, {},
       "Failed to add firewall exception for \"C:\\Prod\\gone.exe\": file does not exist\r\n", ""},
      {"a program the firewall refuses", "bin\\app.exe;App;0;0", {{"C:\\Prod\\bin\\app.exe", 87}},
       {"add C:\\Prod\\bin\\app.exe as App -> 87"},
       "Failed to add firewall exception for \"C:\\Prod\\bin\\app.exe\", code 87\r\n", ""},
      {"several lines, every line end", "1;a;1;0\n2;b;1;1\r\n3;c;1;0\r", {},
       {"open 1/6 as a", "open 2/6 as b", "open 3/6 as c"},
       "Added firewall exception: TCP port 1\r\nAdded firewall exception: TCP port 2\r\n"
       "Added firewall exception: TCP port 3\r\n",
       "1;a;1;0\r\n3;c;1;0\r\n"},
  };
  for (const Case& c : cases) {
    RecordingFirewall firewall;
    firewall.failures = c.failures;
    // Starts with a line already in place to show that new lines are appended and earlier ones
    // survive.
    String log, recorded = "earlier\r\n";
    addFirewallEntries(firewall, c.entries, testPaths({"C:\\Prod\\bin\\app.exe", "C:\\Prod\\app.exe"}), log,
                       recorded);
    // The connection is opened and closed once around all entries, even when none of them leads to
    // a call.
    std::vector<String> calls = {"connect"};
    calls.insert(calls.end(), c.calls.begin(), c.calls.end());
    calls.push_back("disconnect");
    EXPECT_EQ(firewall.calls, calls) << c.name;
    EXPECT_EQ(log, c.log) << c.name;
    EXPECT_EQ(recorded, String("earlier\r\n") + c.recorded) << c.name;
  }
}

TEST(FirewallExceptions, NoConnectionLogsTheCodeAndTouchesNothing) {
  RecordingFirewall firewall;
  firewall.connectCode = 4;
  String log, recorded;
  addFirewallEntries(firewall, "8080;Web;3;0\r\nbin\\app.exe;App;0;0", testPaths({"C:\\Prod\\bin\\app.exe"}), log,
                     recorded);
  // No disconnect follows a failed connect.
  EXPECT_EQ(firewall.calls, std::vector<String>{"connect -> 4"});
  EXPECT_EQ(log, "Failed to connect to the firewall service: code 4\r\n");
  EXPECT_EQ(recorded, "");

  // Cleared so that the next comparison sees only the calls of the withdrawal, which gives up in
  // the same way.
  firewall.calls.clear();
  withdrawFirewallEntries(firewall, {"8080;Web;3;0"}, testPaths({}));
  EXPECT_EQ(firewall.calls, std::vector<String>{"connect -> 4"});
}

TEST(FirewallExceptions, TheUninstallerWithdrawsWhatTheInstallationRecorded) {
  RecordingFirewall firewall;
  const FirewallPaths paths = testPaths({"C:\\Prod\\bin\\app.exe", "C:\\Prod\\tool.exe"});
  String log, recorded;
  addFirewallEntries(firewall,
                     "8080;Web;3;0\r\n443;Tls;1;1\r\nbin\\app.exe;App;0;0\r\n%InstallDir%\\tool.exe;Tool;0;1\r\n"
                     "53;Dns;2;0",
                     paths, log, recorded);
  // Port 8080 counts twice, once for each protocol; with 443 and 53 that makes four.
  ASSERT_EQ(firewall.ports.size(), 4u);
  ASSERT_EQ(firewall.programs.size(), 2u);

  // As the uninstaller reads the [Firewall] lines back: one per entry,
  // trimmed; a damaged line is passed over.
  std::vector<String> lines;
  // Each recorded line ends with a line break, so the loop also takes the last one; adding 2 steps
  // over the break.
  for (size_t start = 0, end; (end = recorded.find("\r\n", start)) != String::npos; start = end + 2)
    lines.push_back(recorded.substr(start, end - start));
  // Placed between good lines and one field short: no call may come from it, and the lines after
  // it must still be withdrawn.
  lines.insert(lines.begin() + 1, "8081;Damaged;3");
  firewall.calls.clear();
  withdrawFirewallEntries(firewall, lines, paths);
  EXPECT_EQ(firewall.calls, (std::vector<String>{"connect", "close 8080/6", "close 8080/17",
                                                 "remove C:\\Prod\\bin\\app.exe", "close 53/17", "disconnect"}));
  // What the publisher wanted to stay, stays.
  EXPECT_EQ(firewall.ports, (std::set<std::pair<int, int>>{{443, 6}}));
  EXPECT_EQ(firewall.programs, std::set<String>{"C:\\Prod\\tool.exe"});
}

TEST(FirewallExceptions, EntryLinesNeedExactlyFourFields) {
  // A line feed followed by a carriage return is one line end, not a blank line, while a real
  // blank line is an error. Entries read before the error stay in the list, hence the count of 1;
  // a closing semicolon opens a fifth field.
  const struct {
    const char* text;
    bool valid;
    size_t count;
  } cases[] = {
      {"", true, 0},
      {"8080;Web;3;0", true, 1},
      {"8080;Web;3;0\r\n", true, 1},
      {"1;a;1;0\n\r2;b;2;0\r3;c;3;0\n", true, 3},
      {"1;a;1;0\r\n\r\n2;b;2;0", false, 1},
      {"1;a;1", false, 0},
      {"1;a;1;0;", false, 0},
  };
  for (const auto& c : cases) {
    std::vector<FirewallEntry> entries;
    EXPECT_EQ(parseFirewallEntries(c.text, entries), c.valid) << c.text;
    EXPECT_EQ(entries.size(), c.count) << c.text;
  }
  std::vector<FirewallEntry> entries;
  // A first field of digits makes a port, and leading zeros do not change its number.
  ASSERT_TRUE(parseFirewallEntries("0080;Web;3;0\r\nC:\\a;b;c;d", entries));
  EXPECT_TRUE(entries[0].isPort);
  EXPECT_EQ(entries[0].port(), 80);
  // The line is kept exactly as written, zeros included, since it is the text that gets recorded.
  EXPECT_EQ(entries[0].line, "0080;Web;3;0");
  EXPECT_FALSE(entries[1].isPort);
  EXPECT_EQ(entries[1].keep, "d");
  EXPECT_FALSE(entries[1].stays());
}

}  // namespace
}  // namespace palisade
