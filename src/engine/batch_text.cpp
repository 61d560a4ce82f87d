#include "engine/batch_text.h"

#include "engine/folders.h"
#include "payload/language_table.h"

namespace palisade {

namespace {

// The environment size given to the command interpreter.
constexpr int kEnvironmentSize = 10000;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// " @ pause " is trimmed to "@ pause", loses its "@" and is trimmed again to "pause", which
// matches. "pause >nul" is not equal to the word as a whole and stays in the batch.
bool isPauseLine(std::string_view line) {
  line = trimBlanks(line);
  if (!line.empty() && line.front() == '@') line = trimBlanks(line.substr(1));
  return equalsIgnoreCase(line, "PAUSE");
}

bool endsWithLineEnd(std::string_view text) { return text.size() >= 2 && text.substr(text.size() - 2) == "\r\n"; }

// One SET line per variable, in the order the file lists them.
struct SetLine {
  const char* name;
  Variable variable;
};
// InstallDir and InstallDrive are not in this table because they come from the batch's folder and
// not from a variable.
const SetLine kSetLines[] = {
    {"Bits", Variable::Bits},
    {"UninstallDir", Variable::UninstallDir},
    {"SharedDir", Variable::SharedDir},
    {"InstallerFilepath", Variable::InstallerFilepath},
    {"InstallerDir", Variable::InstallerDir},
    {"InstallerFilename", Variable::InstallerFilename},
    {"InstallerDrive", Variable::InstallerDrive},
    {"SystemDir", Variable::SystemDir},
    {"DeviceDir", Variable::DeviceDir},
    {"MediaDir", Variable::MediaDir},
    {"FavoritesDir", Variable::FavoritesDir},
    {"FavoritesAllDir", Variable::FavoritesAllDir},
    {"FontDir", Variable::FontDir},
    {"DesktopDir", Variable::DesktopDir},
    {"DesktopAllDir", Variable::DesktopAllDir},
    {"DocumentDir", Variable::DocumentDir},
    {"DocumentAllDir", Variable::DocumentAllDir},
    {"ProductName", Variable::ProductName},
    {"ProgramsDir", Variable::ProgramsDir},
    {"StartMenuDir", Variable::StartMenuDir},
    {"StartMenuAllDir", Variable::StartMenuAllDir},
    {"SMProgramsDir", Variable::SMProgramsDir},
    {"SMProgramsAllDir", Variable::SMProgramsAllDir},
    {"StartupDir", Variable::StartupDir},
    {"StartupAllDir", Variable::StartupAllDir},
    {"BootDrive", Variable::BootDrive},
    {"CommonDir", Variable::CommonDir},
    {"Inetpub", Variable::Inetpub},
    {"AppDataDir", Variable::AppDataDir},
    {"AppDataAllDir", Variable::AppDataAllDir},
    {"Version", Variable::Version},
    {"OldVersion", Variable::OldVersion},
};

// "SET "Name=value"": inside the quotes "&", "|", "<", ">" and "^" are
// plain characters, and each "%" doubled is read back as one, so the
// variable gets exactly the value, without the quotes.
String setLine(const char* name, std::string_view value) {
  // For InstallDir and the folder C:\A&B 100% this gives SET "InstallDir=C:\A&B 100%%".
  return format("SET \"%s=%s\"\r\n", name, replaceAll(value, "%", "%%").c_str());
}

}  // namespace

String batchWithAdditions(std::string_view text, std::string_view additions) {
  String out(text);
  // An empty text needs no separator before the additions.
  if (!out.empty() && !endsWithLineEnd(out)) out += "\r\n";
  // Without the separator the first added command would join the last line of the text: "dir" and
  // "cls" give "dir\r\ncls". Empty additions still leave "dir\r\n".
  out.append(additions);
  return out;
}

String withoutPauseLines(std::string_view text) {
  String normalised(text);
  normaliseLineEnds(normalised);
  String out;
  out.reserve(normalised.size());
  size_t start = 0;
  while (start < normalised.size()) {
    size_t end = normalised.find("\r\n", start);
    // `end` stops before the line end and `next` after it, so a kept line is copied with its own
    // line end. In "dir\r\nPAUSE" the second line starts at 5 and finds no line end; both become
    // 10, the line is dropped and "dir\r\n" remains.
    const size_t next = end == String::npos ? normalised.size() : end + 2;
    if (end == String::npos) end = normalised.size();
    if (!isPauseLine(std::string_view(normalised).substr(start, end - start)))
      out.append(normalised, start, next - start);
    start = next;
  }
  return out;
}

String batchFileText(std::string_view folder, FunctionRef<String(Variable)> value, std::string_view text) {
  String out = "@echo off\r\n";
  if (!folder.empty()) {
    const String folderText(folder);
    out += setLine("InstallDir", folderText);
    // The drive as letter and colon; nothing for a folder without one.
    out += setLine("InstallDrive", driveWithColon(folderText));
  }
  for (const SetLine& line : kSetLines) {
    String setting = value(line.variable);
    // The variable gives the installer's drive as a bare letter; the batch
    // gets it with its colon, like the other drives.
    if (line.variable == Variable::InstallerDrive && !setting.empty()) setting += ':';
    // An empty value still gets its line: SET "Name=" removes the variable, so the batch does not
    // see one of that name inherited from the installer's environment.
    out += setLine(line.name, setting);
  }
  String body(text);
  normaliseLineEnds(body);
  if (!body.empty() && !endsWithLineEnd(body)) body += "\r\n";
  // The batch's own text comes after all the SET lines, so its first command can already use the
  // variables.
  out += body;
  return out;
}

String batchCommandLine(std::string_view interpreter, std::string_view batchPath, std::string_view logPath) {
  String command = "\"" + String(batchPath) + "\"";
  if (!logPath.empty()) command += " > \"" + String(logPath) + "\"";
  return format("\"%s\" /e:%d /c \"%s\"", String(interpreter).c_str(), kEnvironmentSize, command.c_str());
}
String detachedBatchCommandLine(std::string_view interpreter, std::string_view batchPath) {
  return "\"" + String(interpreter) + "\" " + "/c \"\"" + String(batchPath) + "\"\"";
}

String capturedOutputEntry(std::string_view name, std::string_view output) {
  // Only the end is trimmed; leading blanks and empty lines stay. For the name "First" and the
  // output "ok\r\n\r\n", `end` is 1 and the entry is "\r\nRunning First...\r\nok\r\n\r\n".
  size_t end = output.find_last_not_of(" \t\r\n");
  if (end == std::string_view::npos) return String();
  String entry = "\r\nRunning ";
  entry.append(name);
  entry += "...\r\n";
  entry.append(output.substr(0, end + 1));
  entry += "\r\n";
  entry += "\r\n";
  return entry;
}

String selfRemovalLine(std::string_view interpreter, std::string_view batchPath, std::string_view batchFolder) {
  String folder(batchFolder);
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  const size_t slash = folder.find_last_of('\\');
  const String parent = slash == String::npos ? String(".") : folder.substr(0, slash);
  const String name = slash == String::npos ? folder : folder.substr(slash + 1);
  auto text = [](std::string_view path) { return replaceAll(path, "%", "%%"); };
  return format("del \"%s\" & start \"\" /b /d \"%s\" \"%s\" /c \"ping -n 3 127.0.0.1 > nul & rd %s\"\r\n",
                text(batchPath).c_str(), text(parent).c_str(), text(interpreter).c_str(), text(name).c_str());
}

}  // namespace palisade
