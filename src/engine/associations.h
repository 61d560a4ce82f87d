// File associations: the extension's key and the file type key under the
// classes root, with the shell verb and its command. Every default value that
// an association replaces is first kept under a backup value in the same key,
// so that the uninstaller can put it back. The decisions and texts are here;
// the Windows side applies them to the registry.
#pragma once

#include <string_view>

#include "lib/text.h"
#include "payload/setup_data.h"

namespace palisade {

// The product's display name followed by " Backup", with every backslash,
// CR, LF and tab removed.
String associationBackupValueName(std::string_view displayName);

// Replacing `oldValue` by `newValue` keeps the old one as a backup: it is not
// blank and differs from the new one without regard to letter case.
bool needsBackup(std::string_view oldValue, std::string_view newValue);

// The extension with a leading dot.
String withLeadingDot(std::string_view extension);

// The association is made in this run: its extension is set and its language
// is empty or exactly `currentLanguage`.
bool associationApplies(const FileAssociation& association, std::string_view currentLanguage);

// The association uses the extension's existing file type: its type key is
// empty or begins with "!".
bool usesExistingType(std::string_view typeKey);

// For an association that uses the existing type, given the default value of
// the extension's key (`currentType`): an existing type becomes the type key;
// without one, "!name" becomes the plain type key "name" (use-existing
// cleared). False when there is no type to use: no existing type and no name
// after a "!" (a bare "!" included, which would otherwise name the classes
// root itself).
bool chooseExistingType(std::string_view currentType, String& typeKey, bool& useExisting);

// The line recorded for the uninstaller: "extension~!~type key~!~verb\r\n".
String associationLine(std::string_view extension, std::string_view typeKey, std::string_view verb);

}  // namespace palisade
