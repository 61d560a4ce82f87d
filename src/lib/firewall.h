// The Windows firewall as the installer uses it: exceptions for programs and
// open ports in the current profile. One narrow interface, so that callers
// can be tested against a recording stand-in; the system's implementation
// talks to the firewall manager through COM (lib/firewall_win.cpp).
#pragma once

#include <memory>

#include "lib/text.h"

namespace palisade {

// Results of the operations: 0 or the code of the failing step (a COM
// result, as an int).
namespace FirewallCode {
constexpr int Ok = 0;
constexpr int NoProfile = 4;  // the manager or its current profile cannot be obtained
constexpr int Crashed = 27;   // the call raised an exception
}  // namespace FirewallCode

// Protocol numbers of the open ports.
namespace FirewallProtocol {
constexpr int Tcp = 6;
constexpr int Udp = 17;
}  // namespace FirewallProtocol

class Firewall {
 public:
  virtual ~Firewall() = default;
  // Until disconnect, the operations work on the current profile.
  virtual int connect() = 0;
  virtual void disconnect() = 0;
  // Adding or opening what is already enabled does nothing and succeeds;
  // removing or closing what is not there does nothing and succeeds.
  virtual int addProgram(const String& path, const String& name) = 0;
  virtual int removeProgram(const String& path) = 0;
  virtual int openPort(int port, int protocol, const String& name) = 0;
  virtual int closePort(int port, int protocol) = 0;
  virtual int isProgramAuthorized(const String& path, bool& authorized) = 0;
  virtual int isPortOpen(int port, int protocol, bool& open) = 0;
};

#ifdef _WIN32
// The system's firewall manager (the process has initialised COM).
std::unique_ptr<Firewall> systemFirewall();
#endif

}  // namespace palisade
