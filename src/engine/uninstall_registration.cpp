#include "engine/uninstall_registration.h"


#include "lib/decimal.h"
#include "lib/path.h"
#include "lib/text.h"
#include "payload/language_table.h"
#include "state/install_state.h"

namespace palisade {

namespace {

using Kind = UninstallValue::Kind;

// Reads decimal digits from `from`; the number is kept in 32 bits.
int32_t decimalAt(std::string_view text, size_t from) {
  // Unsigned, so too many digits wrap instead of overflowing: "4294967297" gives 1. Reading stops
  // at the first character that is not a digit, and no digits at all give 0.
  uint32_t value = 0;
  for (size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + uint32_t(text[i] - '0');
  return static_cast<int32_t>(value);
}

// The colour as six hexadecimal digits: red, green, blue.
String colourText(uint32_t colour) {
  // Red sits in the lowest byte, as in a COLORREF, so the order is turned round: 0x00336699
  // becomes "996633".
  return format("%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Collects the values in the order of the calls. The last field, `extra`, is false for everything
// added here; only extraValue sets it.
class ValueList {
 public:
  std::vector<UninstallValue> values;

  void text(const char* name, const String& text) { values.push_back({name, Kind::Text, text, 0, false}); }
  void textOrRemove(const char* name, const String& text) {
    values.push_back({name, text.empty() ? Kind::Remove : Kind::Text, text, 0, false});
  }
  void number(const char* name, int32_t number) { values.push_back({name, Kind::Number, String(), number, false}); }
  void numberOrRemove(const char* name, int32_t number) {
    // Zero counts as not set here, whereas number() stores a zero.
    values.push_back({name, number == 0 ? Kind::Remove : Kind::Number, String(), number, false});
  }
  void remove(const char* name) { values.push_back({name, Kind::Remove, String(), 0, false}); }
};

// The setup data's own value: kind 2 an expandable text, 4 a number, any
// other a text; texts are removed when empty.
UninstallValue extraValue(const UninstallData& data, const TextExpansion& expand) {
  UninstallValue value;
  value.name = data.name;
  value.extra = true;
  value.text = data.data;
  // Expansion comes first, so a number or an empty text is judged by the expanded result. The
  // callback may be absent, and the text is then used as given.
  if (expand) expand(value.text);
  if (data.kind == 4) {
    value.kind = Kind::Number;
    // A number is kept even when its text is empty; only the text kinds turn into a removal.
    value.number = static_cast<int32_t>(leadingNumber32(value.text));
    value.text.clear();
  } else if (value.text.empty()) {
    value.kind = Kind::Remove;
  } else {
    value.kind = data.kind == 2 ? Kind::ExpandableText : Kind::Text;
  }
  return value;
}

}  // namespace

String uninstallKeyName(const InstallState& state) {
  // Without a key name of its own, the product is registered under its product name.
  return state.setup.uninstallKeyName.empty() ? state.productName : state.setup.uninstallKeyName;
}

String uninstallKeyPath(std::string_view name) { return String(kUninstallKeyParent) + "\\" + String(name); }

String uninstallerPath(const InstallState& state) {
  return joinPath(state.uninstallDataFolder, state.setup.uninstallerFileName);
}

String uninstallerArguments(std::string_view keyName) {
  // The command line reads a doubled quote inside a quoted section as one
  // quote, so a quote in the name cannot end the argument early.
  return "/u:\"" + replaceAll(keyName, "\"", "\"\"") + "\"";
}

bool versionNumbers(std::string_view version, int32_t& major, int32_t& minor) {
  const size_t dot = version.find('.');
  // Without a dot, both outputs stay untouched. "10.2.5" gives 10 and 2, as the second number ends
  // at the next dot.
  if (dot == std::string_view::npos) return false;
  major = decimalAt(version, 0);
  minor = decimalAt(version, dot + 1);
  return true;
}

std::vector<UninstallValue> uninstallEntryValues(InstallState& state, const UninstallEntryFacts& facts,
                                                 const TextExpansion& expand) {
  const SetupData& setup = state.setup;
  const Appearance& look = setup.appearance;
  const String keyName = uninstallKeyName(state);
  const String program = uninstallerPath(state);
  const String arguments = uninstallerArguments(keyName);

  ValueList list;
  // The program path is quoted because it may contain spaces. The quiet command differs only by
  // the added /a.
  list.text("UninstallString", "\"" + program + "\" " + arguments);
  list.text("QuietUninstallString", "\"" + program + "\" /a " + arguments);
  list.text("DisplayName", state.productName);
  list.text("InstallSource", state.ownFileName);
  list.textOrRemove("DisplayVersion", setup.productVersion);
  list.textOrRemove("Publisher", setup.publisher);
  int32_t major = 0, minor = 0;
  if (versionNumbers(setup.productVersion, major, minor)) {
    list.number("VersionMajor", major);
    list.number("VersionMinor", minor);
  }
  list.textOrRemove("ProductRegistry", setup.productRegistryPath);
  list.textOrRemove("ProductStartMenu", setup.startMenuFolder);
  list.textOrRemove("SharedPath", setup.sharedFolder);
  list.textOrRemove("ProductFonts", state.fontList);
  list.text("ProductFlags", std::to_string(static_cast<int64_t>(state.setupFlags)));
  list.textOrRemove("UninstallBatch1", setup.firstUninstallBatch);
  list.textOrRemove("UninstallBatch2", setup.secondUninstallBatch);
  list.textOrRemove("SharedFiles", state.sharedFilesText);
  list.textOrRemove("UninstallSubdir", setup.uninstallDataSubfolder);
  list.numberOrRemove("ShortcutMode", setup.shortcutMode);
  list.textOrRemove("NotifyURL", setup.webAddressAfterUninstallation);
  // Rounded down to whole kilobytes: 5,000,000 bytes give 4882, and fewer than 1024 bytes give 0,
  // which removes the value. Sizes beyond 32 bits are removed too, instead of being stored cut
  // off.
  const int64_t kilobytes = facts.installationBytes / 1024;
  if (kilobytes > 0 && kilobytes <= int64_t(UINT32_MAX))
    list.number("EstimatedSize", static_cast<int32_t>(static_cast<uint32_t>(kilobytes)));
  else
    list.remove("EstimatedSize");

  list.text("DisplayTitle", isBlankText(look.displayTitle) ? languageString(state, TextCode::ProductTitle)
                                                           : look.displayTitle);
  list.number("TitleColor", static_cast<int32_t>(look.titleColour));
  list.number("TopColor", static_cast<int32_t>(look.topColour));
  list.text("TitleSize", decimalText(look.titleSize));
  list.text("CopyrightSize", decimalText(look.copyrightSize));
  // A mono background has no second colour, so BottomColor is removed while MonoColor becomes 1.
  if (look.mono)
    list.remove("BottomColor");
  else
    list.number("BottomColor", static_cast<int32_t>(look.bottomColour));
  list.number("MonoColor", look.mono ? 1 : 0);
  list.number("TitleShadow", look.titleShadow);
  list.number("TitlePosition", look.titlePosition);
  list.number("CopyrightPos", look.copyrightPosition);
  list.text("TitleFont", look.titleFont);
  list.text("TaskbarText", look.taskbarText);
  list.text("CopyrightText", look.copyrightText);
  list.text("CopyrightFont", look.copyrightFont);
  list.text("CopyrightColor", colourText(look.copyrightColour));
  // The same condition under which copyInstallationDocuments tries to write the picture, so change
  // both together. A transparent index of -1 means there is none, and the value is removed.
  if (state.setupFlag(SetupFlag::KeepBackgroundPicture) && !look.backgroundPicture.empty()) {
    list.number("BitmapSize", look.pictureSize);
    if (look.transparentIndex == -1)
      list.remove("BitmapTPI");
    else
      list.number("BitmapTPI", look.transparentIndex);
    list.number("StretchMode", look.stretchMode);
  } else {
    list.remove("BitmapSize");
    list.remove("BitmapTPI");
    list.remove("StretchMode");
  }

  // The setup data's own values follow the built-in ones and precede InstallLocation and
  // InstallDate. A repeated name is not merged, so the list can hold it twice.
  for (const UninstallData& data : setup.uninstallKeyValues) list.values.push_back(extraValue(data, expand));

  list.text("InstallLocation", state.installationFolder);
  list.text("InstallDate", formatDate("m/d/y h:ii:ssap", facts.installTime));
  return list.values;
}

}  // namespace palisade
