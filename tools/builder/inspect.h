// Inspecting an installer: the payload is read with the installer's own
// readers, in the installer's order, so that a damaged file is reported with
// the corruption code the installer would stop with; every checksum is
// verified, also those the installer only checks on request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/text.h"
#include "payload/archive.h"
#include "payload/payload_header.h"
#include "payload/pe_image.h"
#include "payload/report_settings.h"
#include "payload/setup_data.h"

namespace palisade::builder {

// One record of the archive as the installer delivers it (the data itself
// is not kept).
struct InspectedRecord {
  FileRecord fields;  // `data` is empty
  int32_t size = 0;
};

// One verified property, for the report.
struct InspectCheck {
  std::string what;
  bool passed = false;
  std::string detail;  // the failure, or a note (such as "not checked by the installer")
};

struct Inspection {
  bool isInstaller = false;   // a ".setup" section was found
  PayloadLocation location;
  // The Authenticode signature the headers point to (not verified here).
  CertificateEntry certificate;
  // The crash report settings of the runtime part (absent in runtimes of
  // older builds).
  bool crashReportRead = false;
  ReportSettings crashReport;
  bool headerRead = false;
  PayloadHeader header;
  bool setupRead = false;     // the setup data was read up to its end mark
  SetupData setup;            // as the installer holds it after reading
  std::vector<InspectedRecord> records;
  // The records were read (the archive's length and checksum passed); the
  // code they were read with (0: every record read, every data checksum
  // matched) and the record it concerns (-1: none, or the bytes after the
  // last one). `records` holds those read before it.
  bool recordsRead = false;
  int recordsCode = 0;
  int failedRecord = -1;
  std::vector<InspectCheck> checks;

  // The corruption code the installer would stop with (0: none).
  int code = 0;
  // Why the installer would stop without a code (no payload, version too new).
  std::string stop;

  // Every check passed and the installer would not stop.
  bool ok() const;
};

// Reads and checks an installer held in memory.
Inspection inspectInstaller(std::string_view file);

// The report that `palisade-build inspect` prints.
std::string formatInspection(const Inspection& inspection);

// The same as one JSON document (`inspect --json`); `path` (UTF-8) and
// `fileSize` name the file inspected.
std::string inspectionJson(const Inspection& inspection, std::string_view path, uint64_t fileSize);

// What a corruption code means, in a few words.
const char* corruptionCodeMeaning(int code);

}  // namespace palisade::builder
