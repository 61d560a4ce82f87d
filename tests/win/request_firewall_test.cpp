// The firewall authorization of the background request, on a recording
// firewall: what is asked of the firewall when the request starts and ends.
#include <gtest/gtest.h>

#include <thread>

#include "app/request_firewall.h"
#include "fakes/recording_firewall.h"

namespace palisade {
namespace {

using testsupport::RecordingFirewall;

// Hands the calls on to a firewall the test keeps, so that the test still
// sees them after the authorization has let go of its firewall.
class Forwarding : public Firewall {
 public:
  explicit Forwarding(RecordingFirewall& to) : to_(to) {}
  int connect() override { return to_.connect(); }
  void disconnect() override { to_.disconnect(); }
  int addProgram(const String& path, const String& name) override { return to_.addProgram(path, name); }
  int removeProgram(const String& path) override { return to_.removeProgram(path); }
  int openPort(int port, int protocol, const String& name) override { return to_.openPort(port, protocol, name); }
  int closePort(int port, int protocol) override { return to_.closePort(port, protocol); }
  int isProgramAuthorized(const String& path, bool& authorized) override {
    return to_.isProgramAuthorized(path, authorized);
  }
  int isPortOpen(int port, int protocol, bool& open) override { return to_.isPortOpen(port, protocol, open); }

 private:
  RecordingFirewall& to_;
};

TEST(RequestFirewall, TheProgramIsAuthorizedForTheRequestAndWithdrawnOnlyWhenItWas) {
  const String program = "C:\\Setup\\setup.exe";
  const struct {
    const char* name;
    int connectCode;
    int addCode;
    bool authorized;
    std::vector<String> calls;  // authorize, then withdraw
  } cases[] = {
      {"authorized", 0, 0, true,
       {"connect", "add C:\\Setup\\setup.exe as Palisade Setup Installer", "remove C:\\Setup\\setup.exe",
        "disconnect"}},
      {"no firewall service", 4, 0, false, {"connect -> 4"}},
      {"refused", 0, 5, false,
       {"connect", "add C:\\Setup\\setup.exe as Palisade Setup Installer -> 5", "disconnect"}},
  };
  for (const auto& c : cases) {
    RecordingFirewall firewall;
    firewall.connectCode = c.connectCode;
    if (c.addCode) firewall.failures[program] = c.addCode;
    const BackgroundRequestFirewall hooks =
        requestFirewall([&firewall] { return std::make_unique<Forwarding>(firewall); }, program);
    EXPECT_EQ(hooks.authorize(), c.authorized) << c.name;
    hooks.withdraw();
    hooks.withdraw();  // a second withdrawal finds nothing left to do
    EXPECT_EQ(firewall.calls, c.calls) << c.name;
    EXPECT_TRUE(firewall.programs.empty()) << c.name;
  }
}

// The crash handler withdraws on a thread of its own: the firewall of the
// authorizing thread is left to it, and one made on the withdrawing thread
// takes the program out, once.
TEST(RequestFirewall, AWithdrawalOnAnotherThreadGoesThroughAFirewallOfItsOwn) {
  const String program = "C:\\Setup\\setup.exe";
  RecordingFirewall firewall;
  int made = 0;
  const BackgroundRequestFirewall hooks = requestFirewall(
      [&] {
        ++made;
        return std::make_unique<Forwarding>(firewall);
      },
      program);
  ASSERT_TRUE(hooks.authorize());
  std::thread([&] {
    hooks.withdraw();
    hooks.withdraw();
  }).join();
  hooks.withdraw();
  EXPECT_EQ(made, 2);
  EXPECT_EQ(firewall.calls, (std::vector<String>{"connect", "add C:\\Setup\\setup.exe as Palisade Setup Installer",
                                                 "connect", "remove C:\\Setup\\setup.exe", "disconnect"}));
  EXPECT_TRUE(firewall.programs.empty());
}

}  // namespace
}  // namespace palisade
