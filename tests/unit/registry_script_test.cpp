/*
 * Checks the reading of registry scripts, comma-separated text in which a record of one field
 * names a key and a record of six describes a value. Reading only sorts the fields into records;
 * the data stays text until registryValueData turns it into bytes according to the type code.
 * Expansion of variables happens in that second step. The remaining tests cover the all-users
 * prefix and the access rights used for a product.
 */
#include <gtest/gtest.h>

#include "engine/registry_script.h"

namespace palisade {
namespace {

using Kind = RegistryScriptRecord::Kind;

// Takes int so that bytes above 0x7F can be written plainly, and appends one at a time so that
// zeros are kept.
String bytes(std::initializer_list<int> values) {
  String out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// The fields are key path, value name, type, data, install flag and uninstall flag. Any count
// other than one or six gives an Illegal record, which holds its place in the result instead of
// stopping the reading. Line ends may be "\r\n" or "\n", and the last record needs none.
TEST(RegistryScript, RecordsHaveOneOrSixFields) {
  const String script =
      "  \\HKLM\\Software\\Acme  \r\n"
      "\r\n"
      "   \r\n"
      "\\HKCU\\Software\\Acme,Name,1,%InstallDir%\\a.exe,1,0\r\n"
      "\\HKCU\\Software\\Acme,\"multi\r\nline\",2,\"a,b\",0,1\n"
      "a,b\r\n"
      "a,b,c,d,e,f,g\r\n"
      "\\HKAU\\Software\\Acme,,4,-1,1,1";
  const std::vector<RegistryScriptRecord> records = readRegistryScript(script);
  // Stops the test here on a wrong count, since the lines below index the records directly.
  ASSERT_EQ(records.size(), 6u);

  EXPECT_EQ(records[0].kind, Kind::Key);
  // The blanks around the path are gone.
  EXPECT_EQ(records[0].keyPath, "\\HKLM\\Software\\Acme");

  EXPECT_EQ(records[1].kind, Kind::Value);
  EXPECT_EQ(records[1].keyPath, "\\HKCU\\Software\\Acme");
  EXPECT_EQ(records[1].valueName, "Name");
  EXPECT_EQ(records[1].type, 1u);
  EXPECT_EQ(records[1].data, "%InstallDir%\\a.exe");
  EXPECT_TRUE(records[1].install);
  EXPECT_FALSE(records[1].uninstall);

  // A quoted field keeps its line end and its commas.
  EXPECT_EQ(records[2].kind, Kind::Value);
  EXPECT_EQ(records[2].valueName, "multi\r\nline");
  EXPECT_EQ(records[2].data, "a,b");
  EXPECT_FALSE(records[2].install);
  EXPECT_TRUE(records[2].uninstall);

  EXPECT_EQ(records[3].kind, Kind::Illegal);
  // Kept unsplit, commas included.
  EXPECT_EQ(records[3].text, "a,b");
  EXPECT_EQ(records[4].kind, Kind::Illegal);
  EXPECT_EQ(records[4].text, "a,b,c,d,e,f,g");

  EXPECT_EQ(records[5].kind, Kind::Value);
  // An empty name is legal in a value record.
  EXPECT_EQ(records[5].valueName, "");
  EXPECT_EQ(records[5].type, 4u);
}

// The flag is compared as text, neither trimmed nor read as a number, so " 1" and "01" both mean
// no.
TEST(RegistryScript, OnlyAnExactOneIsAFlag) {
  const char* const notOne[] = {"", "0", " 1", "1 ", "01", "yes", "11"};
  for (const char* flag : notOne) {
    const String script = String("k,v,1,d,") + flag + "," + flag + "\r\n";
    const std::vector<RegistryScriptRecord> records = readRegistryScript(script);
    ASSERT_EQ(records.size(), 1u) << flag;
    EXPECT_FALSE(records[0].install) << "install flag '" << flag << "'";
    EXPECT_FALSE(records[0].uninstall) << "uninstall flag '" << flag << "'";
  }
}

TEST(RegistryScript, BlankKeyRecordsAreKeptEmpty) {
  // A record of blanks only is a blank line and skipped; a quoted blank is a
  // key record whose trimmed path is empty.
  const std::vector<RegistryScriptRecord> records = readRegistryScript("\" \t \"\r\n");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, Kind::Key);
  EXPECT_EQ(records[0].keyPath, "");
  EXPECT_TRUE(readRegistryScript("").empty());
  EXPECT_TRUE(readRegistryScript(" \t\r\n\r\n").empty());
}

// Reads an optional sign and then digits up to the first other character, so "4x" is 4. Leading
// blanks are not skipped, which makes " 4" zero, and "-1" wraps round to the largest 32-bit value.
TEST(RegistryScript, TypeCodes) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"1", 1}, {"11", 11}, {"4x", 4}, {"+3", 3}, {"", 0}, {"abc", 0}, {" 4", 0}, {"-1", 0xFFFFFFFFu},
  };
  for (const auto& [field, code] : cases) EXPECT_EQ(registryTypeCode(field), code) << field;
}

// Binary text is converted whole or not at all: "0A 0" has three digits without its space, so the
// original comes back, space included. Only spaces are removed; a tab spoils the text. For type 4,
// 4294967297 is 2^32 + 1 and keeps just the 1. Type 11 knows no sign, so "-5" stops at once and
// gives 0.
TEST(RegistryScript, DataConversionByType) {
  struct Case {
    uint32_t type;
    const char* field;
    // A String rather than a literal, since many results contain zero bytes.
    String expected;
  } cases[] = {
      // Binary: spaces go, hex pairs become bytes, anything else stays text.
      {3, "0A 0B 0C", bytes({0x0A, 0x0B, 0x0C})},
      {3, "ff00Aa", bytes({0xFF, 0x00, 0xAA})},
      {3, "0A0", "0A0"},
      {3, "0G", "0G"},
      {3, "0A 0", "0A 0"},
      {3, "0A\t0B", "0A\t0B"},
      {3, "", ""},
      // 32-bit numbers: sign and digits, low 32 bits, little-endian.
      {4, "-1", bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {4, "12abc", bytes({12, 0, 0, 0})},
      {4, "305419896", bytes({0x78, 0x56, 0x34, 0x12})},
      {4, "4294967296", bytes({0, 0, 0, 0})},
      {4, "4294967297", bytes({1, 0, 0, 0})},
      {4, "+7", bytes({7, 0, 0, 0})},
      {4, "", bytes({0, 0, 0, 0})},
      {4, "x5", bytes({0, 0, 0, 0})},
      {4, "-2147483648", bytes({0, 0, 0, 0x80})},
      // 64-bit numbers: digits only, 8 bytes.
      {11, "1311768467294899695", bytes({0xEF, 0xCD, 0xAB, 0x90, 0x78, 0x56, 0x34, 0x12})},
      {11, "256 and more", bytes({0, 1, 0, 0, 0, 0, 0, 0})},
      {11, "-5", bytes({0, 0, 0, 0, 0, 0, 0, 0})},
      {11, "18446744073709551615", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      // Other types: the text as it stands, no terminator.
      {7, "a,b", "a,b"},
      {0, "none", "none"},
      {2, "%SystemRoot%\\x", "%SystemRoot%\\x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(registryValueData(c.type, c.field), c.expected) << "type " << c.type << " field '" << c.field << "'";
}

// Type 2 keeps its percent signs although it is text too, and type 7 does the same.
TEST(RegistryScript, OnlyStringsAreExpanded) {
  const TextExpansion expand = [](String& text) {
    const size_t at = text.find("%InstallDir%");
    if (at != String::npos) text.replace(at, 12, "C:\\Acme");
  };
  EXPECT_EQ(registryValueData(1, "%InstallDir%\\a.exe", expand), "C:\\Acme\\a.exe");
  EXPECT_EQ(registryValueData(2, "%InstallDir%\\a.exe", expand), "%InstallDir%\\a.exe");
  EXPECT_EQ(registryValueData(7, "%InstallDir%", expand), "%InstallDir%");
  // The expansion may be left out, and the text then stays as it is.
  EXPECT_EQ(registryValueData(1, "%InstallDir%"), "%InstallDir%");
}

// The whole of "\HKAU\" is required, with both backslashes, and unlike the root prefixes of
// parseRegistryPathA it must be in capitals.
TEST(RegistryScript, AllUsersPrefixIsCaseSensitive) {
  String rest;
  EXPECT_TRUE(isAllUsersPath("\\HKAU\\Software\\Acme", rest));
  EXPECT_EQ(rest, "Software\\Acme");
  EXPECT_FALSE(isAllUsersPath("\\hkau\\Software\\Acme", rest));
  EXPECT_FALSE(isAllUsersPath("\\HKAU", rest));
  EXPECT_FALSE(isAllUsersPath("HKAU\\Software", rest));
}

// Bit 48 of the argument adds 0x100 to the basic 0x2000F.
TEST(RegistryScript, RightsAddTheSixtyFourBitViewForSixtyFourBitProducts) {
  EXPECT_EQ(productRegistryRights(0), 0x2000Fu);
  EXPECT_EQ(productRegistryRights(1ull << 48), 0x2010Fu);
  // With every other bit set the result is still the basic one, so no neighbouring bit has a say.
  EXPECT_EQ(productRegistryRights(~(1ull << 48)), 0x2000Fu);
}

}  // namespace
}  // namespace palisade
