// Uninstall.DAT: the text file in which an installation records what the
// uninstaller must undo and what the product's Uninstall key does not hold.
//
// Layout, in this order; a section whose collection is empty is left out,
// header included; every line the writer produces ends in CR LF:
//   the removal list, as it stands
//   [Strings]            "~N" then the text, for each persisted language
//                        string code, then "~999" and the page header text
//   [AutoClose]          programs to close, one comma-separated record each:
//                        class, title, display name, close mode
//   [Associations]       "extension~!~type key~!~verb" lines
//   [Firewall]           "target;name;protocols;keep" lines
//   [INF]                final paths of installed driver packages
//   [MSI]                "\"package\",ui level" lines
//   [Registry]           single registry values to delete
//   [Registry2]          the registry script of the setup data, unchanged
//   [ConditionalDelete]  the conditional deletions that the uninstaller
//                        applies, one comma-separated record each: path,
//                        condition, value, flags (numbers as signed bytes)
// Every section header but the first is preceded by CR LF CR LF.
//
// The installer writes the file at the end of a successful installation; the
// uninstaller reads it, undoes what it describes and writes it again from
// what is left, so that a later run can finish the job.
#pragma once

#include <string_view>
#include <vector>

#include "lib/text.h"
#include "payload/setup_data.h"
#include "state/removal_list.h"

namespace palisade {

struct InstallState;

// What the installation stages record for the uninstaller beyond the setup
// data (held by the installation state). The text blocks hold whole lines,
// each ending in CR LF.
struct UninstallRecords {
  RemovalList removalList;
  String associationLines;       // file associations: "%s~!~%s~!~%s\r\n"
  String firewallLines;          // firewall exceptions that do not stay
  String driverPackageLines;     // [INF]
  String installerPackageLines;  // [MSI]
  String registryValueLines;     // [Registry]
};

// What the reader hands to the uninstaller besides the collections of the
// setup data: one entry per line of its section, trimmed.
struct UninstallDataLists {
  std::vector<String> removalLines;  // "~" first for a folder; empty lines kept
  std::vector<FileAssociation> associations;  // extension, type key and verb set
  std::vector<String> firewallLines;
  std::vector<String> driverPackageLines;
  std::vector<String> registryValueLines;
  std::vector<String> installerPackageLines;
};

// Code under which the page header text is kept in the file.
constexpr int kPageHeaderTextCode = 999;

// The path of the file in the uninstall-data folder.
String uninstallDataPath(std::string_view uninstallDataFolder);

// The whole file. The language strings are those of the table's chosen
// language, as the table holds them (missing ones are written empty); only the
// programs to close still in the list, and only the conditional deletions with
// flags bit 3 (apply during uninstallation), are written.
String uninstallDataText(const UninstallRecords& records, const SetupData& setup);
// The same for the installation state, after filling the product's names into
// the persisted language strings of the chosen language.
String uninstallDataText(InstallState& state);

// Parses the file's text. Into `setup`: the language strings (as strings of
// the table's first language; the table grows to hold each code read), the
// page header text, the programs to close, the registry script and the
// conditional deletions, each appended to what `setup` holds. Into `lists`:
// the rest. Lines that fit no form of their section are ignored.
void readUninstallData(std::string_view text, SetupData& setup, UninstallDataLists& lists);

}  // namespace palisade
