/*
 * Makes the choices behind a file association as plain functions on text, without touching the
 * registry: whether it applies in this run, whether an old value is worth a backup, which type key
 * is used and what line is recorded.
 */
#include "engine/associations.h"

#include "lib/text.h"

namespace palisade {

String associationBackupValueName(std::string_view displayName) {
  String name;
  for (char c : displayName)
    if (c != '\\' && c != '\r' && c != '\n' && c != '\t') name += c;
  return name + " Backup";
}

bool needsBackup(std::string_view oldValue, std::string_view newValue) {
  return !isBlankText(oldValue) && !equalsIgnoreCase(oldValue, newValue);
}

String withLeadingDot(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') return String(extension);
  return "." + String(extension);
}

bool associationApplies(const FileAssociation& association, std::string_view currentLanguage) {
  if (association.extension.empty()) return false;
  return association.language.empty() || association.language == currentLanguage;
}

bool usesExistingType(std::string_view typeKey) { return typeKey.empty() || typeKey.front() == '!'; }

bool chooseExistingType(std::string_view currentType, String& typeKey, bool& useExisting) {
  if (!currentType.empty()) {
    typeKey.assign(currentType);
    return true;
  }
  // With no existing type, "!txtfile" becomes "txtfile" and useExisting is cleared, which tells
  // the caller to point the extension at that type. An existing type leaves the flag as it was.
  if (typeKey.size() > 1 && typeKey.front() == '!') {
    typeKey.erase(0, 1);
    useExisting = false;
    return true;
  }
  return false;
}

String associationLine(std::string_view extension, std::string_view typeKey, std::string_view verb) {
  return String(extension) + "~!~" + String(typeKey) + "~!~" + String(verb) + "\r\n";
}

}  // namespace palisade
