// The firewall exceptions of a product: a text of the setup data with one
// entry per line (line ends CR, LF, CR LF or LF CR), four fields separated by
// ";": target (all digits: a port number; otherwise a program path, which may
// hold %Variable% references and may be relative to the installation
// folder), exception name, protocol bits (for a port: bit 0 TCP, bit 1 UDP)
// and keep flag (an entry whose keep field holds the character 1 stays when
// the product is uninstalled). The [Firewall] lines of Uninstall.DAT have the
// same form.
#pragma once

#include <string_view>
#include <vector>

#include "lib/text.h"

namespace palisade {

// Protocol bits of a port entry.
namespace FirewallProtocolBit {
constexpr int Tcp = 1;
constexpr int Udp = 2;
}  // namespace FirewallProtocolBit

struct FirewallEntry {
  bool isPort = false;  // the target is all decimal digits
  String target;        // port number or program path
  String name;
  int protocols = 0;    // port: FirewallProtocolBit
  String keep;          // holds '1': the exception stays at uninstallation
  String line;          // the entry as written, without its line end
  bool stays() const { return keep.find('1') != String::npos; }
  // The port number of a port entry (saturates at the largest int).
  int port() const;
};

// One line: exactly four fields separated by ";"; false otherwise.
bool parseFirewallLine(std::string_view line, FirewallEntry& entry);

// Every line of the text. A line end at the very end of the text starts no
// further line. False as soon as a line lacks exactly four fields (the setup
// data is then corrupt); `entries` holds the lines before it.
bool parseFirewallEntries(std::string_view text, std::vector<FirewallEntry>& entries);

}  // namespace palisade
