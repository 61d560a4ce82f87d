/*
 * Translates registry path texts into roots and subkeys, and item lists to and from multi-string
 * data. Both parsers look the root up in kRegistryRoots; form A yields the whole subkey, while
 * form B splits it into parent and last name. Both return false and leave their outputs alone if
 * no root fits. joinMultiString and splitMultiString work on bytes, with two-byte units in the
 * wide form.
 */
#include "lib/registry_path.h"

namespace palisade {

const RegistryRootNames kRegistryRoots[6] = {
    {RegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM", "\\HKLM\\"},
    {RegistryRoot::CurrentUser, "HKEY_CURRENT_USER", "HKCU", "\\HKCU\\"},
    {RegistryRoot::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR", "\\HKCR\\"},
    {RegistryRoot::Users, "HKEY_USERS", "HKU", "\\HKU\\"},
    {RegistryRoot::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC", "\\HKCC\\"},
    {RegistryRoot::DynData, "HKEY_DYN_DATA", "HKDD", "\\HKDD\\"},
};

const char* registryRootLongName(RegistryRoot root) {
  for (const auto& names : kRegistryRoots)
    if (names.root == root) return names.longName;
  return "";
}

bool parseRegistryPathA(std::string_view path, RegistryRoot& root, String& subkey) {
  for (const auto& names : kRegistryRoots) {
    std::string_view prefix = names.shortPrefix;
    if (startsWithIgnoreCase(path, prefix)) {
      root = names.root;
      subkey = String(path.substr(prefix.size()));
      return true;
    }
  }
  // The second pass accepts a root without its closing backslash, so "\HKLM" gives an empty
  // subkey. Tried first, it would leave "\Software" as the subkey of "\HKLM\Software".
  for (const auto& names : kRegistryRoots) {
    std::string_view prefix = names.shortPrefix;
    prefix.remove_suffix(1);
    if (startsWithIgnoreCase(path, prefix)) {
      root = names.root;
      subkey = String(path.substr(prefix.size()));
      return true;
    }
  }
  return false;
}

namespace {
// `name` at the start of `text`, followed by a backslash or the end.
bool startsWithRootName(std::string_view text, std::string_view name) {
  // The boundary test keeps "HKLMX" from matching HKLM; comparing the sizes first keeps the index
  // inside the text.
  return startsWithIgnoreCase(text, name) && (text.size() == name.size() || text[name.size()] == '\\');
}
}  // namespace

bool parseRegistryPathB(std::string_view path, RegistryKeyPath& out) {
  std::string_view rest = path;
  if (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
  for (const auto& names : kRegistryRoots) {
    for (std::string_view name : {std::string_view(names.longName), std::string_view(names.shortName)}) {
      if (!startsWithRootName(rest, name)) continue;
      rest.remove_prefix(name.size());
      if (!rest.empty()) rest.remove_prefix(1);  // the backslash after the root
      out.root = names.root;
      // "HKLM\A\B\C" gives parent "A\B" and name "C"; a root alone leaves both empty.
      splitAtLastBackslash(rest, out.parent, out.name);
      return true;
    }
  }
  return false;
}

void splitAtLastBackslash(std::string_view text, String& before, String& after) {
  const size_t slash = text.rfind('\\');
  if (slash == std::string_view::npos) {
    before.clear();
    after = String(text);
    return;
  }
  before = String(text.substr(0, slash));
  after = String(text.substr(slash + 1));
}

String joinMultiString(const std::vector<String>& items, bool wide, bool quote) {
  // A wide quote is the character and a zero byte.
  const String quoteMark = wide ? String("\"\0", 2) : String("\"");
  const String terminator = wide ? String(2, '\0') : String(1, '\0');
  String data;
  for (const String& item : items) {
    if (quote) data += quoteMark;
    data += item;
    if (quote) data += quoteMark;
    data += terminator;
  }
  // The extra terminator closes the list. An empty item written without quotes looks like this
  // end, and splitMultiString stops there.
  data += terminator;
  return data;
}

std::vector<String> splitMultiString(std::string_view data, bool wide, bool unquote) {
  const size_t unit = wide ? 2 : 1;
  std::vector<String> items;
  size_t start = 0;
  while (start + unit <= data.size()) {
    // The search steps by whole units, so zero bytes of two neighbouring wide characters are not
    // taken for a terminator: 41 00 00 01 is two characters. Data without a final terminator still
    // yields its last item.
    size_t end = start;
    while (end + unit <= data.size() && !(data[end] == 0 && (!wide || data[end + 1] == 0))) end += unit;
    if (end == start) break;  // the empty item ends the list
    std::string_view item = data.substr(start, end - start);
    // The size test keeps a lone quote from serving as both ends.
    if (unquote && item.size() >= 2 * unit && item[0] == '"' && item[item.size() - unit] == '"' &&
        (!wide || (item[1] == 0 && item[item.size() - 1] == 0)))
      item = item.substr(unit, item.size() - 2 * unit);
    items.emplace_back(item);
    start = end + unit;
  }
  return items;
}

}  // namespace palisade
