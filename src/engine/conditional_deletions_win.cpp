// The conditional deletions of the setup data (`FileDeletion` records), run
// by the installer before its files and by the uninstaller after its own.
#include <windows.h>

#include "engine/conditional_deletions.h"
#include "engine/deletion_condition.h"
#include "engine/variables.h"
#include "lib/contained_delete.h"
#include "lib/file_ops.h"
#include "lib/file_times.h"
#include "lib/system_error.h"
#include "payload/corrupt.h"
#include "reboot/pending.h"
#include "state/stage_log.h"

namespace palisade {

namespace {

// Windows refuses to delete a read-only file. The remaining attributes of the file are left as
// they are.
constexpr uint32_t kClearedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Reduces a found file to what testDeletionCondition compares, so that the condition code needs no
// Windows types.
DeletionFileFacts factsOf(const FoundFile& file) {
  DeletionFileFacts facts;
  facts.size = file.size;
  fileTimeToDateTime(file.written, facts.written);
  return facts;
}

// Below the installation folder a file goes only where it really lies: a
// folder of the installation that has become a link is not followed.
bool deleteNow(const ContainmentRoot& root, const String& path, bool& elsewhere) {
  elsewhere = false;
  switch (deleteFileInside(root, path)) {
    case Deletion::Deleted: return true;
    case Deletion::Failed: return false;
    case Deletion::Elsewhere: elsewhere = true; return false;
    case Deletion::Outside: break;
  }
  uint32_t attributes = fileAttributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kClearedAttributes))
    setFileAttributes(path, attributes & ~kClearedAttributes);
  return deleteFileNow(path, DeleteFlag::KeepAttributes);
}

}  // namespace

void runConditionalDeletions(InstallState& state, bool installing) {
  std::vector<FileDeletion>& records = state.setup.conditionalDeletions;
  std::vector<bool> done(records.size(), false);
  bool anything = false;
  const SetupFlag restart = installing ? SetupFlag::RestartRequired : SetupFlag::RestartAfterUninstall;
  const ContainmentRoot root = containmentRoot(state.installationFolder);

  for (size_t i = 0; i < records.size(); ++i) {
    const FileDeletion& record = records[i];
    if (!deletionApplies(record.flags, installing)) continue;
    DeletionDate date;
    if (isDateCondition(record.kind) && !parseDeletionDate(record.text, date)) corrupt(state, Corrupt::DeletionDate);

    String specification = record.path;
    expandVariables(state, specification);
    for (const FoundFile& file : expandFileSpecification(specification, state.installationFolder)) {
      if (testDeletionCondition(record.kind, record.text, factsOf(file)) != DeletionTest::Holds) continue;
      const char* path = file.path.c_str();
      bool elsewhere = false;
      if (deleteNow(root, file.path, elsewhere)) {
        if (installing) {
          state.stageLog.appendf("Deleted file: %s\r\n", path);
          anything = true;
        } else {
          done[i] = true;
        }
        continue;
      }
      String reason = lastErrorText();
      // A deletion at the next restart would go by the path, through the link.
      if (elsewhere || !(record.flags & DeletionFlag::AtRestart)) {
        if (installing) state.stageLog.appendf("Failed to delete file '%s': %s\r\n", path, reason.c_str());
        continue;
      }
      if (installing) state.stageLog.appendf("File '%s' will be deleted after rebooting: %s\r\n", path, reason.c_str());
      if (registerAtRestart(file.path, String())) {
        state.setupFlags |= maskOf(restart);
        if (installing)
          anything = true;
        else
          done[i] = true;
      } else if (installing) {
        state.failureSummary += format("Failed to register '%s' for deletion: %s\r\n", path, lastErrorText().c_str());
      }
    }
  }

  if (installing && anything) state.stageLog.append("\r\n");
  if (installing) return;
  // What the uninstaller has done leaves the list that Uninstall.DAT keeps.
  std::vector<FileDeletion> left;
  for (size_t i = 0; i < records.size(); ++i)
    if (!done[i]) left.push_back(std::move(records[i]));
  records = std::move(left);
}

}  // namespace palisade
