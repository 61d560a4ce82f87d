/*
 * Reads the installer's payload from its own executable and hands the results to SetupState.
 * FileSource puts the File layer behind the ByteSource interface, so that openPayload can work on
 * it. readInstallerPayload first ends the run if the payload is missing, too new or corrupt, then
 * records the section and header values, decodes and reads the setup data, and builds the
 * uninstaller image last, because its options are asked of the state that the setup data has
 * filled.
 */
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "lib/fatal.h"
#include "lib/file.h"
#include "payload/corrupt.h"
#include "payload/payload.h"
#include "payload/payload_reader.h"
#include "payload/payload_win.h"
#include "payload/setup_stream.h"

namespace palisade {

bool FileSource::readAt(int64_t offset, void* buffer, int64_t length) {
  if (offset < 0 || length < 0) return false;
  int64_t total = size();
  if (total < 0 || offset > total || length > total - offset) return false;
  if (length == 0) return true;
  // Seeking before each read makes the result independent of where the file's position was left.
  return file_.seek(offset) && file_.read(buffer, length);
}

int64_t FileSource::size() {
  // A negative size means not known yet; while it stays negative, readAt fails and the next call
  // asks the file again.
  if (size_ < 0) size_ = file_.size();
  return size_;
}

namespace {

const uint8_t* moduleBase(const SetupState& state) {
  // On Windows a module handle is the address the module is loaded at, so it serves as the base
  // for the offsets below.
  HMODULE module = state.instance ? static_cast<HMODULE>(state.instance) : GetModuleHandleA(nullptr);
  return reinterpret_cast<const uint8_t*>(module);
}

uint32_t loadedWord(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// How many bytes of the section can be read at its address in the loaded
// image. The section entry comes from the file; the loaded module's own size
// of image bounds it, so that no entry the file holds can send a read
// outside the mapped image.
int64_t loadedSectionBytes(const uint8_t* base, const PayloadLocation& location) {
  uint32_t peOffset = loadedWord(base + 60);
  uint32_t imageSize = loadedWord(base + peOffset + 80);
  int64_t mapped = location.virtualSize ? location.virtualSize : location.rawSize;
  // A raw size of 8192, a virtual size of 5000 and 8192 bytes from the section's address to the
  // end of the image give 5000.
  int64_t bytes = std::min<int64_t>({int64_t{location.rawSize}, mapped,
                                     int64_t{imageSize} - int64_t{location.virtualAddress}});
  return std::max<int64_t>(bytes, 0);
}

}  // namespace

void readInstallerPayload(SetupState& state, File& ownFile, SetupReadHooks hooks) {
  FileSource file(ownFile);
  OpenedPayload payload;
  PayloadOpenResult opened = openPayload(file, payload);
  // The three stop cases have no break: they rely on fatalStop, fatalStopText and corrupt not
  // returning.
  switch (opened.outcome) {
    case PayloadOpen::NotPresent:
      fatalStop(
          "This program performs installations and uninstallations.\r\nThere is no installation "
          "data present.\r\nNo uninstallation parameters were specified.\r\n\r\nYou should not "
          "delete this program or execute it directly.");
    case PayloadOpen::VersionTooNew:
      fatalStopText(versionMismatchText(payload.header.builderVersion));
    case PayloadOpen::Corrupt:
      corrupt(state, opened.code);
    case PayloadOpen::Opened:
      break;
  }

  const PayloadLocation& location = payload.location;
  const PayloadHeader& header = payload.header;
  const uint8_t* base = moduleBase(state);
  // This points into the loaded module and is no copy; payloadImageBytes is the bound for reading
  // through it.
  state.payloadImage = base + location.virtualAddress;
  state.payloadImageBytes = loadedSectionBytes(base, location);
  state.payloadRawOffset = location.rawOffset;
  state.payloadRawSize = location.rawSize;
  state.payloadSectionIndex = location.sectionIndex;
  state.payloadPeOffset = location.peOffset;
  state.payloadSectionCount = location.sectionCount;
  state.payloadSectionTable = location.sectionTable;
  state.payloadLength = header.payloadLength;
  state.executableChecksum = header.executableChecksum;
  state.archiveOffset = header.archiveOffset();
  state.archiveLength = header.archiveLength;
  state.archiveChecksum = header.archiveChecksum;
  state.fileCount = header.fileCount;
  state.fileSizes = header.fileSizes;

  // Only the block is moved out, so `header` and `location` stay usable. It is decoded inside the
  // stream's own buffer, which has to happen before anything is read from the stream.
  MemoryStream stream(std::move(payload.setupDataBlock));
  if (!decodeSetupBlock(stream.buffer(), header.setupDataKey))
    corrupt(state, Corrupt::SetupDataDecompress);
  readInstallerSetupData(stream, state, windowsSetupReadHooks(state, header.setupDataKey, std::move(hooks)));

  UninstallerImageInput input;
  input.verifyChecksum = state.setupFlag(SetupFlag::VerifyChecksums);
  input.expectedChecksum = header.executableChecksum;
  input.cutPayload = state.setupOption(SetupOption::UninstallerWithoutPayload);
  UninstallerImage image;
  // Without cutPayload the image stays empty and only the size, that of the whole file, is filled
  // in.
  if (int code = buildUninstallerImage(file, location, input, image)) corrupt(state, code);
  state.uninstallerImage = std::move(image.image);
  state.uninstallerSize = image.size;
}

}  // namespace palisade
