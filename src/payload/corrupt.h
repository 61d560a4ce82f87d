// The corruption report: every inconsistency of the payload ends the run
// with one message and a numbered code.
#pragma once

#include "lib/text.h"

namespace palisade {

struct SetupState;

// The codes of the corruption report, one per kind of damage.
namespace Corrupt {
constexpr int NegativeWriteLength = 5;         // the file writer got a negative data length
constexpr int SectionRawOffsetZero = 9;        // the .setup section's raw offset is 0
constexpr int SectionRawOffsetUnreachable = 10;  // the file cannot be positioned there
constexpr int StatusPauseTooLong = 19;         // minimum stage time of 10,000 ms or more
constexpr int PayloadMagic = 20;               // payload header missing or magic wrong
constexpr int SetupDataLength = 22;            // setup-data block length out of range
constexpr int LicenceCount = 24;
constexpr int SetupDataChecksum = 25;
constexpr int ReadMeCount = 26;
constexpr int FileCount = 27;                  // negative, or more size words than the section holds
constexpr int FileSize = 28;
constexpr int ArchiveLength = 29;
constexpr int LanguageCount = 30;
constexpr int StringCount = 31;
constexpr int EndMark = 32;
constexpr int ExecutableUnreadable = 35;
constexpr int AssociationCount = 36;
constexpr int UninstallValueCount = 37;
constexpr int DeletionCount = 38;
constexpr int PictureSize = 39;
constexpr int ExecutableChecksum = 40;
constexpr int ProgramsToCloseCount = 41;
constexpr int TrailingBytesUnreadable = 42;
constexpr int PeOffset = 43;
constexpr int SectionCount = 44;
constexpr int PayloadLength = 45;
constexpr int ArchiveSize = 46;                // archive length differs from the bytes available
constexpr int SetupDataDecompress = 47;
constexpr int ShortcutCount = 48;
constexpr int ArchiveChecksum = 55;
constexpr int BlockDecompress = 60;
constexpr int BlockLength = 61;
constexpr int BlockChecksum = 62;
constexpr int BlockTooLong = 63;               // block longer than the archive bytes left
constexpr int DeletionDate = 65;
constexpr int RecordName = 70;
constexpr int RecordNegativeSize = 71;
constexpr int RecordSizeTooLarge = 72;
constexpr int ArchiveBytesLeft = 80;
constexpr int QueueBytesLeft = 83;
constexpr int FirewallEntry = 90;
constexpr int FileChecksum = 100;
constexpr int NoDefaultFolder = 110;
}  // namespace Corrupt

// The report's text: `languageTemplate` (TextCode::CorruptionReport) with the code as
// its only argument when it is not empty, else the built-in English text.
// The template is product data, so only its first integer conversion takes
// the code; any other conversion is copied as it stands.
String corruptionText(const String& languageTemplate, int code);

// Shows the corruption report and ends the run through the fatal stop.
[[noreturn]] void corrupt(SetupState& state, int code);

}  // namespace palisade
