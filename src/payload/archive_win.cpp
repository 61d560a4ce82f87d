/*
 * Opens the archive, checks it and hands out its records for the installer, stopping the run
 * through corrupt or fatalStop when something is wrong. openArchive locates the archive in the
 * loaded section or in the installer's own file, compares its length and checksum, and only then
 * creates the reader. The ArchiveSession carries the byte source, the reader, the current record
 * and the status callbacks from call to call. openArchive comes first, then nextRecord with
 * indexes rising from 0, and closeArchive last.
 */
#include <windows.h>

#include "lib/fatal.h"
#include "lib/file.h"
#include "payload/corrupt.h"
#include "payload/payload.h"
#include "payload/payload_win.h"

namespace palisade {

namespace {

void show(const ArchiveStatus& status, TextCode code, int position) {
  if (status.showStatus) status.showStatus(code);
  if (status.setProgress) status.setProgress(position);
}

void pause(const ArchiveStatus& status) {
  if (status.waitStatusPause) status.waitStatusPause();
}

// The whole archive is checksummed through a buffer of this size in file mode.
constexpr int64_t kChecksumPiece = int64_t{1} << 20;

[[noreturn]] void failedRead(int64_t length, int64_t position) {
  fatalStop("Error code 2: failed to read archive data\r\nsize=%d pos=%d", static_cast<int>(length),
            static_cast<int>(position));
}

}  // namespace

// The fixed positions 2, 21 and 26 lead up to 28, where archiveProgress begins with the first
// record.
void openArchive(SetupState& state, File& ownFile, ArchiveSession& session) {
  const ArchiveStatus& status = session.status;
  show(status, TextCode::StatusOpeningArchive, 2);
  std::string_view archive;
  if (state.setup.archiveSource == 0) {
    // In place: the loaded section holds the payload, the archive at its end.
    int64_t available = imageArchiveBytesAvailable(state.payloadLength, state.archiveOffset,
                                                   state.payloadImageBytes);
    // Tested before the view is formed, because the view takes its size from archiveLength alone.
    if (int code = checkArchiveSize(available, state.archiveLength)) corrupt(state, code);
    archive = std::string_view(reinterpret_cast<const char*>(state.payloadImage) + state.archiveOffset,
                               static_cast<size_t>(state.archiveLength));
    session.archiveBytes = std::make_unique<MemorySource>(archive);
  } else {
    // From the file: everything from the archive's position to the end of
    // the section must be the archive. It is read as the blocks are needed,
    // never whole.
    session.file = std::make_unique<FileSource>(ownFile);
    // Widened to 64 bits so that the sums cannot overflow. With a raw offset of 0x400, an archive
    // offset of 0x2000 and a raw size of 0x9000, position is 0x2400 and sectionEnd 0x9400, so
    // archiveLength must be 0x7000.
    const int64_t position = int64_t{state.payloadRawOffset} + state.archiveOffset;
    const int64_t sectionEnd = int64_t{state.payloadRawOffset} + state.payloadRawSize;
    if (int code = checkArchiveSize(fileArchiveBytesAvailable(session.file->size(), sectionEnd, position),
                                    state.archiveLength))
      corrupt(state, code);
    session.filePosition = position;
    session.archiveBytes = std::make_unique<WindowSource>(*session.file, position, state.archiveLength);
  }
  pause(status);
  show(status, TextCode::StatusVerifyingArchive, 21);
  int64_t failedOffset = 0;
  int64_t failedLength = 0;
  const int checked =
      checkArchiveChecksum(*session.archiveBytes, state.archiveChecksum, kChecksumPiece, failedOffset, failedLength);
  // A read that fails says what the whole read of the archive asked for.
  if (checked == ArchiveReader::kReadFailed) failedRead(state.archiveLength, session.filePosition);
  if (checked) corrupt(state, checked);
  pause(status);
  show(status, TextCode::ProgressTitle, 26);
  session.reader.emplace(*session.archiveBytes, state.fileSizes, state.setupFlag(SetupFlag::CompressArchive),
                         state.setupFlag(SetupFlag::VerifyChecksums));
  session.reader->setHeldDataLimit(kHeldRecordData);
  // The hook and the reader both refer into the session, so the session must stay where it is
  // while the reader exists.
  session.reader->setBlockHook([&session] {
    if (session.status.showStatus) session.status.showStatus(TextCode::StatusReadingArchive);
  });
}

// The reader counts offsets from the start of the archive; adding filePosition turns them into
// file positions, so offset 0x100 in an archive at 0x2400 is reported as 0x2500.
void stopArchive(SetupState& state, const ArchiveSession& session, int code) {
  if (code == ArchiveReader::kReadFailed && session.reader)
    failedRead(session.reader->failedReadLength(), session.filePosition + session.reader->failedReadOffset());
  corrupt(state, code);
}

// The result refers to session.record, which the next call overwrites.
const FileRecord& nextRecord(SetupState& state, ArchiveSession& session, int index) {
  if (!session.reader) PALISADE_INTERNAL_FATAL();
  if (int code = session.reader->nextRecord(index, session.record)) stopArchive(state, session, code);
  if (session.status.setProgress) session.status.setProgress(archiveProgress(index, state.fileCount));
  if (session.status.processMessages) session.status.processMessages();
  return session.record;
}

// Unlike nextRecord, this returns a nonzero code to the caller instead of stopping.
int nextRecordData(ArchiveSession& session, std::string_view& piece) {
  if (!session.reader) PALISADE_INTERNAL_FATAL();
  return session.reader->nextData(piece);
}

void closeArchive(SetupState& state, ArchiveSession& session) {
  if (!session.reader) PALISADE_INTERNAL_FATAL();
  if (int code = session.reader->close()) stopArchive(state, session, code);
  // Released in the reverse order of creation: the reader refers to archiveBytes, which in file
  // mode refers to the file.
  session.reader.reset();
  session.archiveBytes.reset();
  session.file.reset();
}

// The records are not used, yet streamed data is still read and checked, by the following
// nextRecord or by close.
void walkArchive(SetupState& state, File& ownFile, const ArchiveStatus& status) {
  ArchiveSession session;
  session.status = status;
  openArchive(state, ownFile, session);
  for (int index = 0; index < state.fileCount; ++index) nextRecord(state, session, index);
  closeArchive(state, session);
}

}  // namespace palisade
