#include "reboot/wininit.h"

namespace palisade {

namespace {

constexpr std::string_view kRenameSection = "[rename]";

// The end of the first line that is "[rename]" (letter case and surrounding
// blanks aside), before its line end; npos when there is none.
size_t afterRenameHeader(std::string_view text) {
  size_t lineStart = 0;
  while (lineStart <= text.size()) {
    size_t lineEnd = text.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      std::string_view rest = line.substr(first);
      if (startsWithIgnoreCase(rest, kRenameSection) &&
          rest.find_first_not_of(" \t", kRenameSection.size()) == std::string_view::npos)
        return lineEnd;
    }
    if (lineEnd == text.size()) break;
    lineStart = lineEnd + 1;
  }
  return std::string_view::npos;
}

}  // namespace

String withWininitEntry(std::string_view text, std::string_view target, std::string_view source) {
  String entry;
  entry.append(target).append("=").append(source);
  String out(text);
  size_t at = afterRenameHeader(text);
  if (at != std::string_view::npos) {
    out.insert(at, "\r\n" + entry);
    return out;
  }
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += "\r\n";
  out += "[rename]\r\n" + entry;
  return out;
}

}  // namespace palisade
