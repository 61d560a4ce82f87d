/*
 * Walks the firewall entries in two directions: one pass adds ports and programs and collects the
 * lines to undo later, the other parses such lines and takes the exceptions back out. Both resolve
 * a program's target through the same `absolute` function, so removal finds the path that was
 * added only while that function gives the same answer. Each pass works between one connect and
 * one disconnect, and a failing entry does not stop the entries after it.
 */
#include "engine/firewall_exceptions.h"

#include "payload/firewall_entries.h"

namespace palisade {

namespace {

// No operation was tried for the entry.
constexpr int kNothingDone = -1;

}  // namespace

void addFirewallEntries(Firewall& firewall, std::string_view entries, const FirewallPaths& paths, String& log,
                        String& recorded) {
  if (const int code = firewall.connect(); code != FirewallCode::Ok) {
    log += format("Failed to connect to the firewall service: code %d\r\n", code);
    return;
  }
  std::vector<FirewallEntry> list;
  parseFirewallEntries(entries, list);  // the setup-data reader let only whole entries through
  for (const FirewallEntry& entry : list) {
    // Keeps this value when no protocol bit is set or the program's file is missing, so the test
    // at the end of the loop does not record the entry.
    int last = kNothingDone;
    if (entry.isPort) {
      const int port = entry.port();
      const struct {
        int bit;
        int protocol;
        const char* added;
      } protocols[] = {{FirewallProtocolBit::Tcp, FirewallProtocol::Tcp, "Added firewall exception: TCP port %d\r\n"},
                       {FirewallProtocolBit::Udp, FirewallProtocol::Udp, "Added firewall exception: UDP port %d\r\n"}};
      for (const auto& p : protocols) {
        if (!(entry.protocols & p.bit)) continue;
        last = firewall.openPort(port, p.protocol, entry.name);
        log += last == FirewallCode::Ok ? format(p.added, port)
                                        : format("Failed to open firewall port %d, code %d\r\n", port, last);
      }
    } else {
      const String path = paths.absolute(entry.target);
      if (!paths.exists(path)) {
        log += format("Failed to add firewall exception for \"%s\": file does not exist\r\n", path.c_str());
      } else {
        last = firewall.addProgram(path, entry.name);
        log += last == FirewallCode::Ok
                   ? "Added firewall exception: " + path + "\r\n"
                   : format("Failed to add firewall exception for \"%s\", code %d\r\n", path.c_str(), last);
      }
    }
    // The entry's own line is recorded, not the resolved path; the withdrawal parses it and
    // resolves the target again.
    if (last == FirewallCode::Ok && !entry.stays()) recorded += entry.line + "\r\n";
  }
  firewall.disconnect();
}

void withdrawFirewallEntries(Firewall& firewall, const std::vector<String>& lines, const FirewallPaths& paths) {
  // The order of the tests matters: with no lines the firewall service is not contacted at all.
  if (lines.empty() || firewall.connect() != FirewallCode::Ok) return;
  for (const String& line : lines) {
    FirewallEntry entry;
    if (!parseFirewallLine(line, entry)) continue;
    if (entry.isPort) {
      if (entry.protocols & FirewallProtocolBit::Tcp) firewall.closePort(entry.port(), FirewallProtocol::Tcp);
      if (entry.protocols & FirewallProtocolBit::Udp) firewall.closePort(entry.port(), FirewallProtocol::Udp);
    } else {
      // Unlike the adding pass, this does not ask whether the file exists, because the program may
      // already be gone while its exception remains.
      firewall.removeProgram(paths.absolute(entry.target));
    }
  }
  firewall.disconnect();
}

}  // namespace palisade
