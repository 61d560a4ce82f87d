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

}  // namespace

void openArchive(SetupState& state, File& ownFile, ArchiveSession& session) {
  const ArchiveStatus& status = session.status;
  show(status, TextCode::StatusOpeningArchive, 2);
  std::string_view archive;
  if (state.setup.archiveSource == 0) {
    // In place: the loaded section holds the payload, the archive at its end.
    int64_t available = imageArchiveBytesAvailable(state.payloadLength, state.archiveOffset,
                                                   state.payloadImageBytes);
    if (int code = checkArchiveSize(available, state.archiveLength)) corrupt(state, code);
    archive = std::string_view(reinterpret_cast<const char*>(state.payloadImage) + state.archiveOffset,
                               static_cast<size_t>(state.archiveLength));
  } else {
    // From the file: everything from the archive's position to the end of
    // the section must be the archive.
    FileSource file(ownFile);
    const int64_t position = int64_t{state.payloadRawOffset} + state.archiveOffset;
    const int64_t sectionEnd = int64_t{state.payloadRawOffset} + state.payloadRawSize;
    if (int code = checkArchiveSize(fileArchiveBytesAvailable(file.size(), sectionEnd, position), state.archiveLength))
      corrupt(state, code);
    session.fileBuffer.assign(static_cast<size_t>(state.archiveLength), '\0');
    if (!file.readAt(position, session.fileBuffer.data(), state.archiveLength))
      fatalStop("Error code 2: failed to read archive data\r\nsize=%d pos=%d", state.archiveLength,
                static_cast<int>(position));
    archive = session.fileBuffer;
  }
  pause(status);
  show(status, TextCode::StatusVerifyingArchive, 21);
  if (int code = checkArchiveChecksum(archive, state.archiveChecksum)) corrupt(state, code);
  pause(status);
  show(status, TextCode::ProgressTitle, 26);
  session.reader.emplace(archive, state.fileSizes, state.setupFlag(SetupFlag::CompressArchive),
                         state.setupFlag(SetupFlag::VerifyChecksums));
  session.reader->setBlockHook([&session] {
    if (session.status.showStatus) session.status.showStatus(TextCode::StatusReadingArchive);
  });
}

const FileRecord& nextRecord(SetupState& state, ArchiveSession& session, int index) {
  if (!session.reader) PALISADE_INTERNAL_FATAL();
  if (int code = session.reader->nextRecord(index, session.record)) corrupt(state, code);
  if (session.status.setProgress) session.status.setProgress(archiveProgress(index, state.fileCount));
  if (session.status.processMessages) session.status.processMessages();
  return session.record;
}

void closeArchive(SetupState& state, ArchiveSession& session) {
  if (!session.reader) PALISADE_INTERNAL_FATAL();
  if (int code = session.reader->close()) corrupt(state, code);
  session.reader.reset();
  session.fileBuffer = String();
}

void walkArchive(SetupState& state, File& ownFile, const ArchiveStatus& status) {
  ArchiveSession session;
  session.status = status;
  openArchive(state, ownFile, session);
  for (int index = 0; index < state.fileCount; ++index) nextRecord(state, session, index);
  closeArchive(state, session);
}

}  // namespace palisade
