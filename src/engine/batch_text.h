// The text side of the batches: what a batch's text goes through before it
// runs, the whole text of SETUPBAT.BAT with every installer variable set as
// an environment variable, the command lines that start a batch, and the
// stage-log entry of a batch's captured output. Portable; the Windows side
// (engine/batch_win.cpp) writes the file and runs it.
#pragma once

#include <string_view>

#include "engine/variables.h"
#include "lib/text.h"

namespace palisade {

// The setup data's text of a batch followed by the commands of the command
// line (/b1, /b2, /b3): "\r\n" goes between them when the text is not
// empty and does not already end in one.
String batchWithAdditions(std::string_view text, std::string_view additions);

// The text without its PAUSE lines: a line goes when, trimmed of blanks and
// tabs, with one leading "@" removed and trimmed again, it equals "PAUSE" in
// any letter case. Line ends come out as CR LF.
String withoutPauseLines(std::string_view text);

// The whole of SETUPBAT.BAT for a batch run in `folder`: "@echo off", the
// InstallDir and InstallDrive lines when the folder is not empty, a SET line
// for each further variable (values from `value`, asked at this moment;
// %WinDir% and %Temp% get none), then the batch's text with CR LF line ends
// and a final CR LF. Each line is `SET "Name=value"` with every "%" of the
// value doubled, so the variable holds the value exactly. The texts are
// taken as given: the caller hands them over in the console's code page.
String batchFileText(std::string_view folder, FunctionRef<String(Variable)> value, std::string_view text);

// The command interpreter's command line that runs the batch file
// `batchPath`, its output going to `logPath` when that is given. Each path
// is in double quotes (a path may hold blanks or "&" even in its short form,
// as short names can be switched off), and so is the whole command, as the
// command processor takes the first and the last double quote of a command
// away again.
String batchCommandLine(std::string_view interpreter, std::string_view batchPath, std::string_view logPath = {});
// The command line of a batch started detached, not waited for.
String detachedBatchCommandLine(std::string_view interpreter, std::string_view batchPath);

// The last line of a batch that removes itself and its folder `batchFolder`
// (whose own name holds no blank or quote): the batch file is deleted, and
// the command interpreter is started, detached, to remove the folder once
// the batch has ended, as a command processor may keep its batch open to its
// end and the folder is not empty before. Each "%" of a path is doubled.
String selfRemovalLine(std::string_view interpreter, std::string_view batchPath, std::string_view batchFolder);

// How a batch waits about a second: the system's ping of its own address,
// which every system has (CHOICE is missing on some).
inline constexpr const char* kWaitASecond = "ping -n 2 127.0.0.1 > nul";

// What a batch named `name` that printed `output` adds to the stage log:
// nothing when the output is blank at its end, else "\r\nRunning ", the
// name, "...\r\n", the output (its end trimmed, then ended by CR LF) and a
// closing CR LF.
String capturedOutputEntry(std::string_view name, std::string_view output);

}  // namespace palisade
