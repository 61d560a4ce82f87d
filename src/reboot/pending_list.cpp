/*
 * Takes the raw data of the pending rename list apart, drops the pairs that concern handled files
 * and puts the rest back together. dropHandledOperations drives the work: it splits the data,
 * walks the strings two at a time, looks up the stripped, lower-cased paths in the handled set and
 * joins the surviving pairs only when something was dropped. Nothing here reads or writes the
 * registry; the caller passes the data in and gets the new data back.
 */
#include "reboot/pending_list.h"

namespace palisade {

namespace {

String lowerAscii(String text) {
  for (char& c : text) c = toLowerAscii(c);
  return text;
}

}  // namespace

// The units a, NUL, NUL, NUL split into "a", "" and "". The count is odd and the last string
// empty, so that one goes, which leaves the pair "a", "": a deletion.
std::vector<std::u16string> splitPendingList(std::u16string_view data) {
  std::vector<std::u16string> strings;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find(u'\0', start);
    if (end == std::u16string_view::npos) end = data.size();
    strings.emplace_back(data.substr(start, end - start));
    start = end + 1;
  }
  // The closing terminator reads as one more empty string after the pairs.
  if (strings.size() % 2 == 1 && strings.back().empty()) strings.pop_back();
  if (strings.size() % 2 == 1) strings.emplace_back();
  return strings;
}

std::u16string joinPendingList(const std::vector<std::u16string>& strings) {
  std::u16string data;
  for (const std::u16string& s : strings) {
    data += s;
    data += u'\0';
  }
  data += u'\0';
  return data;
}

std::u16string_view strippedPendingPath(std::u16string_view path) {
  size_t start = path.find_first_not_of(u"\\?!");
  return start == std::u16string_view::npos ? std::u16string_view() : path.substr(start);
}

PendingCleanup dropHandledOperations(std::u16string_view data, const std::unordered_set<String>& handled,
                                     bool logging, PendingPathText toText) {
  PendingCleanup result;
  std::vector<std::u16string> strings = splitPendingList(data);
  if (strings.empty()) return result;
  if (logging) result.log = "\r\n";
  std::vector<std::u16string> kept;
  for (size_t i = 0; i + 1 < strings.size(); i += 2) {
    std::u16string_view source = strippedPendingPath(strings[i]);
    std::u16string_view target = strippedPendingPath(strings[i + 1]);
    bool drop = false;
    // The unstripped target decides between a move and a deletion.
    if (!strings[i + 1].empty()) {
      String path = toText(target);
      if (handled.count(lowerAscii(path))) {
        drop = true;
        if (logging) result.log += format("File \"%s\" was removed from the list of pending moves.\r\n", path.c_str());
        if (!source.empty()) result.moveSources.push_back(toText(source));
      }
    } else {
      String path = toText(source);
      if (source.empty() || handled.count(lowerAscii(path))) {
        drop = true;
        if (logging)
          result.log += format("File \"%s\" was removed from the list of pending deletions.\r\n", path.c_str());
      }
    }
    if (drop) {
      result.changed = true;
    } else {
      // `source` and `target` are views into these two strings, so they are moved out only after
      // the last use of the views.
      kept.push_back(std::move(strings[i]));
      kept.push_back(std::move(strings[i + 1]));
    }
  }
  // When nothing was dropped `data` stays empty, so it may be written back only if `changed` is
  // set.
  if (result.changed) result.data = joinPendingList(kept);
  return result;
}

}  // namespace palisade
