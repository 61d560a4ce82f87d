// The batch runner: a batch's text becomes SETUPBAT.BAT in the folder it runs
// in, with every installer variable set, and runs through the command
// interpreter while the installer waits; a captured batch's output goes to
// the stage log. The batches of the installation sequence and of the
// uninstaller run through runBatch (engine/stages.h); the uninstaller's two
// batches take their texts from setup.firstUninstallBatch and
// setup.secondUninstallBatch, where the uninstall driver puts the values
// UninstallBatch1 and UninstallBatch2 of the product's Uninstall key.
#pragma once

#include "lib/function_ref.h"
#include "lib/text.h"
#include "state/install_state.h"

#ifdef _WIN32
namespace palisade {

// The command interpreter: cmd.exe of the system folder, by its full path.
String commandInterpreter();

// Writes the whole file; on failure `reason` holds the system's text.
bool writeBytes(const String& path, const String& bytes, String& reason);

// Runs `text` as a batch in `folder`: hidden (its PAUSE lines removed, also
// in automatic mode), its output captured into the stage log under `name`
// unless `name` is empty. True when the batch was started (or was blank);
// false when its file could not be written or started, which is told in a
// message box unless in automatic mode. The batch's exit code is not looked at.
// SETUPBAT.BAT and its output file are written into `fileFolder` when it is
// given, else into `folder`.
bool runBatchText(InstallState& state, const String& folder, bool hidden, const String& text, const String& name,
                  const String& fileFolder = String());

// Starts the batch file detached: the command interpreter with "/c" and the
// file's short path, in a new console with its window hidden, not waited
// for; when that cannot be created, the file is opened through the shell
// ("open", hidden). True when it started.
bool startBatchDetached(const String& batchPath);

// A batch that outlives this program (utrri.bat, delunins.bat): written as
// `fileName` into a new private folder in the temporary folder (the
// system's own with administrator rights) and started
// detached; the batch removes itself and that folder at its end. `text`
// makes the batch's text from the file's path, its folder and the command
// interpreter as the command processor reads them. False when it could not
// be written or started; `batchPath` then names the file tried and `reason`
// says why.
using SelfRemovingBatchText =
    FunctionRef<String(const String& consoleBatchPath, const String& consoleFolder, const String& consoleInterpreter)>;
bool startSelfRemovingBatch(const char* fileName, SelfRemovingBatchText text, String& batchPath, String& reason);

}  // namespace palisade
#endif
