// Reading the builder's input files and converting their texts.
#pragma once

#include <filesystem>
#include <string_view>

#include "lib/text.h"
#include "payload/setup_data.h"

namespace palisade::builder {

// Paths in the manifest and in messages are UTF-8 on every system (a plain
// std::string path would be taken in the ANSI code page on Windows).
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8Path(const std::filesystem::path& path);
// With "/" separators, for names and sorting.
std::string genericUtf8Path(const std::filesystem::path& path);

// Reads a whole regular file; false when it cannot be read.
bool readWholeFile(const std::filesystem::path& path, String& bytes);
// Manifest texts are UTF-8; the installer's are Windows-1252. False when a
// character has no Windows-1252 form (or the UTF-8 is malformed).
bool utf8ToWindows1252(std::string_view utf8, String& out);
// Why `utf8` cannot be stored as Windows-1252, naming the first character
// that has no Windows-1252 form ("Windows-1252 cannot hold the character
// '\u2603' (U+2603)"), with its line when `withLine` is set; empty when the
// text converts.
std::string windows1252Problem(std::string_view utf8, bool withLine = false);
// Text files may be either: valid UTF-8 is converted (its byte-order mark
// dropped), anything else is taken as Windows-1252 as it stands.
bool textFileToWindows1252(const String& bytes, String& out);
// The modification time of a file as a UTC date-time; unset when unknown.
DateTime fileModificationTime(const std::filesystem::path& path);
// A date-time from seconds since 1970 (UTC).
DateTime dateTimeFromSeconds(int64_t secondsSinceEpoch);

}  // namespace palisade::builder
