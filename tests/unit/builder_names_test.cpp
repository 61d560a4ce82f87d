#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "builder/names.h"

namespace palisade::builder {
namespace {

const NameTable* const kAllTables[] = {
    &kSetupFlagNames,       &kSetupOptionNames,     &kFileKindNames,          &kFileFlagNames,
    &kOverwriteModeNames,   &kAttributeNames,       &kSystemNames,            &kAutomaticModeNames,
    &kSharedFolderBaseNames, &kShortcutModeNames,   &kArchiveSourceNames,     &kAdministratorNames,
    &kPageStyleNames,       &kTextPositionNames,    &kStretchModeNames,       &kPictureFrameNames,
    &kProgressPositionNames, &kShowModeNames,       &kDeletionConditionNames, &kDeletionFlagNames,
    &kCloseModeNames,       &kClosePhaseNames,      &kUninstallValueKindNames, &kRegistryTypeNames,
    &kFirewallProtocolNames,
};

// A name must mean one thing and a number must print as one name, or the
// inspector's output would not read back into the same manifest.
TEST(BuilderNames, NamesAndValuesAreUniqueInEveryTable) {
  for (const NameTable* table : kAllTables) {
    std::set<std::string> names;
    std::set<int64_t> values;
    for (const NameValue& entry : table->entries) {
      EXPECT_TRUE(names.insert(entry.name).second) << table->what << ": " << entry.name;
      EXPECT_TRUE(values.insert(entry.value).second) << table->what << ": " << entry.value;
      EXPECT_EQ(lookupName(*table, entry.name), entry.value);
      EXPECT_STREQ(nameOf(*table, entry.value), entry.name);
    }
  }
}

// Every bit that the installer gives a meaning has a name; the others are
// reachable as "bit-N".
TEST(BuilderNames, EveryMeaningfulOptionBitHasAName) {
  std::set<int64_t> unnamedFlags;
  for (int bit = 0; bit < 64; ++bit) {
    if (!nameOf(kSetupFlagNames, bit)) unnamedFlags.insert(bit);
  }
  EXPECT_EQ(unnamedFlags, (std::set<int64_t>{3, 13, 30, 39, 63}));
  for (int bit = 0; bit <= 10; ++bit) EXPECT_NE(nameOf(kSetupOptionNames, bit), nullptr) << bit;
  for (int kind = 0; kind <= 12; ++kind) {
    if (kind != 3) {
      EXPECT_NE(nameOf(kFileKindNames, kind), nullptr) << kind;
    }
  }
  for (int bit = 0; bit < 16; ++bit) EXPECT_NE(nameOf(kSystemNames, bit), nullptr) << bit;
}

TEST(BuilderNames, DescriptionsNameKnownBitsAndNumberTheRest) {
  EXPECT_EQ(describeBits(kSetupFlagNames, (uint64_t{1} << 5) | (uint64_t{1} << 13) | (uint64_t{1} << 48)),
            "compress-archive, bit 13, 64-bit");
  EXPECT_EQ(describeBits(kSetupFlagNames, 0), "");
  EXPECT_EQ(describeValue(kPageStyleNames, 1), "picture");
  EXPECT_EQ(describeValue(kPageStyleNames, 7), "7");
  EXPECT_FALSE(lookupName(kPageStyleNames, "Picture").has_value());  // names are exact
}

TEST(BuilderNames, ProgressPositionsCombineBothAxes) {
  // Bits 0-1 horizontal (1 left, 2 right, 3 centre), bits 3-4 vertical
  // (8 top, 16 bottom, 24 centre).
  EXPECT_EQ(lookupName(kProgressPositionNames, "center"), 27);
  EXPECT_EQ(lookupName(kProgressPositionNames, "top-right"), 10);
  EXPECT_EQ(lookupName(kProgressPositionNames, "bottom-left"), 17);
  EXPECT_EQ(lookupName(kProgressPositionNames, "unchanged"), 0);
}

// The manifest guide lists every flag and option name.
TEST(BuilderNames, TheManifestGuideListsEveryFlagAndOption) {
  std::ifstream in(std::string(PALISADE_SOURCE_DIR) + "/examples/README.md");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  for (const NameTable* table : {&kSetupFlagNames, &kSetupOptionNames, &kFileKindNames, &kSystemNames}) {
    for (const NameValue& entry : table->entries) {
      EXPECT_NE(text.str().find("`" + std::string(entry.name) + "`"), std::string::npos)
          << table->what << " " << entry.name << " is not in examples/README.md";
    }
  }
}

}  // namespace
}  // namespace palisade::builder
