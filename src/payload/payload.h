// Reading the payload of the own executable, and taking its archive apart
// (the Windows side; the byte work is in pe_image, payload_header,
// payload_reader and archive).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "payload/archive.h"
#include "payload/payload_source.h"
#include "payload/setup_names.h"
#include "payload/setup_state.h"
#include "payload/setup_stream.h"

namespace palisade {

#ifdef _WIN32
class File;

// Finds the ".setup" section of `ownFile`, checks the payload header, decodes
// and reads the setup data into `state`, then builds the uninstaller image.
// A file without the section ends the run with the "no installation data"
// stop, a newer payload with the version stop, damage with the corruption
// report and its code. Returns only when all of it is sound. `hooks` are the
// run's own steps in the middle of the stream (the background window, the
// folder rules); the key, the system facts and the WOW64 switch are added here.
void readInstallerPayload(SetupState& state, File& ownFile, SetupReadHooks hooks);

// What the archive stage shows while it works; empty members do nothing.
struct ArchiveStatus {
  std::function<void(TextCode code)> showStatus;  // language string `code` as the status line
  std::function<void(int position)> setProgress;
  std::function<void()> waitStatusPause;       // the setup data's status pause
  std::function<void()> processMessages;       // lets the windows breathe after each record
};

// Records with more data than this are written as their blocks are decoded,
// never held whole.
constexpr int64_t kHeldRecordData = int64_t{1} << 20;

// The archive of a run, from openArchive to closeArchive.
struct ArchiveSession {
  ArchiveStatus status;
  // The archive in the own file (archive source other than 0), read block by
  // block; where it starts in the file.
  std::unique_ptr<ByteSource> file;
  std::unique_ptr<ByteSource> archiveBytes;
  int64_t filePosition = 0;
  std::optional<ArchiveReader> reader;
  FileRecord record;
};

// Locates the archive by the setup data's archive source (in place in the
// loaded image, or read from `ownFile`), checks its size (46) and checksum
// (55). Returns only on success.
void openArchive(SetupState& state, File& ownFile, ArchiveSession& session);
// Record `index` (0 to file count - 1, in turn), checked; valid until the next
// call. Damage ends the run with its code.
const FileRecord& nextRecord(SetupState& state, ArchiveSession& session, int index);
// The next piece of the current record's data when the reader streams it
// (FileRecord::dataStreamed); an empty piece once it is all taken and its
// checksum matched. Returns 0, or the code that stopArchive reports: the
// caller tidies up first.
int nextRecordData(ArchiveSession& session, std::string_view& piece);
// Ends the run for a code of the reader: a failed read of the own file with
// the read message, any other code with the corruption report.
[[noreturn]] void stopArchive(SetupState& state, const ArchiveSession& session, int code);
// The end checks after the last record (80, 83).
void closeArchive(SetupState& state, ArchiveSession& session);

// Opens the archive, takes and checks every record and closes it, installing
// nothing: the archive checks of a run whose file stage has nothing to do
// with the records.
void walkArchive(SetupState& state, File& ownFile, const ArchiveStatus& status);
#endif

}  // namespace palisade
