// The uninstaller: started with /u:"name", it finds the product's Uninstall
// key, reads Uninstall.DAT and undoes the installation step by step (the
// order and the decisions are in uninstall/uninstall_plan.h). What it cannot
// undo goes to the failure summary and stays in a rewritten Uninstall.DAT;
// only a clean run removes the Uninstall key, and then the uninstaller
// removes itself through delunins.bat.
#pragma once

#include <unordered_set>
#include <vector>

#include "lib/text.h"
#include "state/install_state.h"
#include "state/uninstall_data.h"
#include "uninstall/uninstall_plan.h"

#ifdef _WIN32
#include "lib/contained_delete.h"
#include "lib/registry.h"

namespace palisade {

// What one uninstallation knows besides the installation state.
struct UninstallRun {
  String keyName;      // from the command line
  String displayName;  // DisplayName, or the key name when blank
  RegistryKey key;     // the product's Uninstall key, open during the run
  uint32_t rights = RegistryRights::ReadWrite;  // plus the 64-bit view for a 64-bit product
  bool redirectionSwitched = false;             // file-system redirection is off for a 64-bit product

  // Values of the Uninstall key that the steps use.
  String productFonts;
  String sharedFiles;
  String productStartMenu;
  String productRegistry;

  // The sections of Uninstall.DAT that are read into local lists.
  UninstallDataLists lists;

  // Built during the run.
  std::vector<String> folders;               // removal lines that name folders
  std::unordered_set<String> deletedFiles;   // lower-cased paths
  std::vector<String> filesLeft;             // could not be deleted
  std::vector<String> foldersLeft;           // still exist after the folder step
  std::vector<String> packageLinesLeft;      // installer packages whose removal failed
};

// The whole uninstallation of the product under `keyName`. True when it
// finished without a failure. A "no" to the confirmation ends the process
// with exit code 1.
bool uninstallProduct(InstallState& state, const String& keyName);

// The uninstall branch of the process: uninstallProduct, then the
// notification and the self-deletion after a clean run. True when the
// product was removed.
bool runUninstallDriver(InstallState& state, const String& productName);

// After a successful uninstallation: writes delunins.bat into the temporary
// folder and starts it hidden, so that the uninstaller and its empty
// folders go once this process has ended. False when the batch could not be
// written or started.
bool startSelfDeletion(const InstallState& state, const String& uninstallerPath);

// ---- The parts of the run, in their order ----

// Start checks and the state from the Uninstall key and Uninstall.DAT. False
// (after the message, nothing changed) when the uninstallation cannot run.
bool openUninstallation(InstallState& state, UninstallRun& run);
// The programs-to-close passes, the question and the first uninstall batch.
// Returns only when the user agreed (or in automatic mode).
void prepareUninstallation(InstallState& state, UninstallRun& run);
// One undo step.
void runUndoStep(InstallState& state, UninstallRun& run, UndoStep step);
// Completion (only with an empty failure summary), the closing of the key
// and the progress page, the end messages and the restart. True on success.
bool finishUninstallation(InstallState& state, UninstallRun& run);

// A file or an empty folder of the product, deleted by its path outside the
// installation folder (`root`, lib/contained_delete.h) and, below it, only
// where it really lies there: a folder on the way that has become a link is
// not followed (the deletion fails with kErrorLinkOnTheWay), and
// a link in a folder's place goes as the link.
bool deleteProductFile(const ContainmentRoot& root, const String& path);
bool removeProductFolder(const ContainmentRoot& root, const String& path);

// ---- Undo steps with their own entry, for the tests ----
void undoFileAssociations(InstallState& state, UninstallRun& run);
void releaseSharedFiles(InstallState& state, UninstallRun& run);
void removeInstalledFiles(InstallState& state, UninstallRun& run);
void removeInstalledFolders(InstallState& state, UninstallRun& run);
void deleteInstallationThumbnailCaches(InstallState& state);
void removeStartMenuFolder(InstallState& state, UninstallRun& run);
void deleteRegistryValues(InstallState& state, UninstallRun& run);
void deleteProductRegistryKey(InstallState& state, UninstallRun& run);
void undoRegistryScript(InstallState& state, UninstallRun& run);

}  // namespace palisade
#endif
