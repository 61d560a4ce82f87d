// The manifest's lists of the setup data: shortcuts, associations, values of
// the Uninstall key, registry script entries, programs to close, conditional
// deletions and firewall exceptions.
#include <cstdio>

#include "builder/manifest_sections.h"
#include "lib/csv_record.h"

namespace palisade::builder {

namespace {

// The list terminators of the stream: an entry whose first text equals its
// list's terminator would end the list early when read back.
constexpr const char* kDeletionTerminator = "~~THE END~~";
// The two lists end with different spellings, so each check needs its own constant.
constexpr const char* kCloseTerminator = "~~THE~END~~";

// Turns a yes or no key into the 0 or 1 that the setup data stores; `fallback` stands when the key
// is absent.
uint8_t boolByte(TableReader& t, std::string_view key, bool fallback = false) {
  bool value = fallback;
  t.boolean(key, value);
  return value ? 1 : 0;
}

void readShortcut(TableReader& t, SetupData& setup) {
  Shortcut s;
  t.text("target", s.target);
  t.text("caption", s.caption);
  t.text("icon", s.icon);
  t.text("arguments", s.arguments);
  t.text("working-folder", s.workingFolder);
  s.desktop = boolByte(t, "desktop");
  s.startMenu = boolByte(t, "start-menu");
  s.startup = boolByte(t, "startup");
  t.text("folder", s.folder);
  t.namedAs("show", s.showMode);
  s.permanent = boolByte(t, "permanent");
  setup.shortcuts.push_back(std::move(s));
}

void readAssociation(TableReader& t, SetupData& setup) {
  FileAssociation a;
  t.text("extension", a.extension);
  t.text("type", a.typeKey);
  t.text("description", a.description);
  t.text("verb", a.verb);
  t.text("verb-text", a.verbText);
  t.text("command", a.command);
  t.text("language", a.language);
  t.text("icon", a.icon);
  a.options = boolByte(t, "default");
  setup.fileAssociations.push_back(std::move(a));
}

void readUninstallValue(TableReader& t, SetupData& setup) {
  UninstallData v;
  v.kind = 1;  // a string
  t.text("name", v.name);
  t.namedAs("kind", v.kind);
  t.text("data", v.data);
  setup.uninstallKeyValues.push_back(std::move(v));
}

// One record of the registry script (ending in CR LF): a key alone, or a key
// with a value.
void readRegistry(TableReader& t, std::vector<String>& lines) {
  String key;
  t.text("key", key);
  String value;
  String data;
  int64_t type = 0;
  bool install = true;
  bool uninstall = true;
  const bool hasValue = t.text("value", value);
  const bool hasData = t.text("data", data);
  const bool hasType = t.named("type", type);
  const bool hasInstall = t.boolean("install", install);
  const bool hasUninstall = t.boolean("uninstall", uninstall);
  if (key.empty()) return;
  if (!hasValue && !hasData && !t.has("type") && !hasInstall && !hasUninstall) {
    lines.push_back(csvRecord({key}));
    return;
  }
  if (!hasType) {
    if (!t.has("type")) t.missing("type");
    return;
  }
  lines.push_back(csvRecord({key, value, std::to_string(type), data, install ? "1" : "0", uninstall ? "1" : "0"}));
}

void readCloseProgram(TableReader& t, SetupData& setup) {
  ProgramToClose p;
  t.text("class", p.windowClass);
  t.text("title", p.windowTitle);
  t.text("name", p.displayName);
  t.namedAs("mode", p.closeMode);
  uint64_t phases = 0;
  p.phases = t.bits("phases", phases) ? static_cast<uint8_t>(phases) : 3;
  if (p.windowClass.empty() && p.windowTitle.empty()) {
    t.invalid("class", t.node("class") ? *t.node("class") : static_cast<const toml::node&>(t.table()),
              "an entry without a class and a title matches no window");
  }
  if (p.windowClass == kCloseTerminator) {
    t.invalid("class", *t.node("class"), std::string("'") + kCloseTerminator + "' ends the list and cannot be a class");
  }
  setup.programsToClose.push_back(std::move(p));
}

void readDeletion(TableReader& t, SetupData& setup) {
  FileDeletion d;
  t.text("path", d.path);
  t.namedAs("condition", d.kind);
  if (const toml::node* value = t.node("value")) {
    char buffer[32];
    if (const auto* size = value->as_integer()) {
      d.text = std::to_string(size->get());
    } else if (value->is_date() || value->is_date_time()) {
      DateTime when;
      t.dateTime("value", when);
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", when.year, when.month, when.day,
                    when.hour, when.minute, when.second);
      d.text = buffer;
    } else {
      t.text("value", d.text);
    }
  }
  uint64_t flags = 0;
  t.bits("flags", flags);
  d.flags = static_cast<uint8_t>(flags);
  if (d.path == kDeletionTerminator) {
    t.invalid("path", *t.node("path"), std::string("'") + kDeletionTerminator + "' ends the list and cannot be a path");
  }
  setup.conditionalDeletions.push_back(std::move(d));
}

// One firewall line: target;name;protocol bits;keep flag.
void readFirewall(TableReader& t, std::vector<String>& lines) {
  String target;
  String name;
  t.text("target", target);
  t.text("name", name);
  uint64_t protocols = 0;
  const bool hasProtocols = t.bits("protocols", protocols);
  bool keep = false;
  t.boolean("keep", keep);
  bool ok = true;
  for (const auto& [key, text] : {std::pair<const char*, const String&>{"target", target}, {"name", name}}) {
    if (text.find_first_of(";\r\n") != String::npos) {
      t.invalid(key, *t.node(key), "must not hold ';' or a line break (they separate the entries' fields)");
      ok = false;
    }
  }
  const bool port = !target.empty() && target.find_first_not_of("0123456789") == String::npos;
  if (port && !hasProtocols) protocols = 1;  // TCP
  if (!port && hasProtocols) {
    t.invalid("protocols", *t.node("protocols"), "protocols are only used for a port number");
    ok = false;
  }
  if (ok && !target.empty()) {
    lines.push_back(target + ";" + name + ";" + std::to_string(protocols) + ";" + (keep ? "1" : "0"));
  }
}

// Puts a line break between lines and none after the last. The test on `text` works because no
// firewall line is empty: each holds at least its semicolons.
String joinLines(const std::vector<String>& lines) {
  String text;
  for (const String& line : lines) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

}  // namespace

void readLists(TableReader& root, SetupData& setup) {
  eachTable(root, "shortcuts", [&](TableReader& t) { readShortcut(t, setup); });
  eachTable(root, "associations", [&](TableReader& t) { readAssociation(t, setup); });
  eachTable(root, "uninstall-values", [&](TableReader& t) { readUninstallValue(t, setup); });
  eachTable(root, "close-programs", [&](TableReader& t) { readCloseProgram(t, setup); });
  eachTable(root, "deletions", [&](TableReader& t) { readDeletion(t, setup); });

  std::vector<String> registry;
  eachTable(root, "registry", [&](TableReader& t) { readRegistry(t, registry); });
  if (!registry.empty()) {
    String& script = setup.registryScript;
    if (!script.empty() && script.back() != '\n' && script.back() != '\r') script += "\r\n";
    for (const String& record : registry) script += record;
  }
  std::vector<String> firewall;
  eachTable(root, "firewall", [&](TableReader& t) { readFirewall(t, firewall); });
  setup.firewallExceptions = joinLines(firewall);
}

}  // namespace palisade::builder
