/*
 * Checks three decisions that are read from an InstallState: which batches run before the files,
 * which web address is notified, and whether to restart at the end. Each test sets only the fields
 * its rule depends on, calls one function and compares the answer. The install kind and the flag
 * for a previous installation drive the first two rules together, so their rows vary both.
 */
#include <gtest/gtest.h>

#include "engine/install_rules.h"

namespace palisade {
namespace {

using Kind = InstallState::InstallKind;

// The lists are compared element by element, so the order counts as well: pre-installation, then
// upgrade, then reinstallation. An upgrade over a found installation without the version limit
// gives all three; with the limit the last one drops out.
TEST(InstallRules, BatchesBeforeTheFiles) {
  using B = BatchKind;
  struct Case {
    Kind kind;
    bool previousFound;
    bool sameVersionOnly;
    std::vector<BatchKind> batches;
  };
  const Case cases[] = {
      {Kind::New, false, false, {B::PreInstallation}},
      // Over a previous installation the reinstallation batch runs for any
      // version, unless it is limited to the same one.
      {Kind::New, true, false, {B::PreInstallation, B::Reinstallation}},
      {Kind::New, true, true, {B::PreInstallation}},
      {Kind::Reinstallation, true, true, {B::PreInstallation, B::Reinstallation}},
      {Kind::Upgrade, true, false, {B::PreInstallation, B::Upgrade, B::Reinstallation}},
      {Kind::Upgrade, true, true, {B::PreInstallation, B::Upgrade}},
      {Kind::Downgrade, true, true, {B::PreInstallation}},
      // Without a previous installation found, no reinstallation batch.
      {Kind::Reinstallation, false, false, {B::PreInstallation}},
  };
  for (const Case& c : cases) {
    InstallState state;
    state.installKind = c.kind;
    state.previousInstallationFound = c.previousFound;
    state.setupOptions = c.sameVersionOnly ? maskOf(SetupOption::ReinstallBatchSameVersionOnly) : 0u;
    EXPECT_EQ(batchesBeforeFiles(state), c.batches)
        << static_cast<int>(c.kind) << " " << c.previousFound << " " << c.sameVersionOnly;
  }
}

// The four addresses all differ, so the one that comes back shows which field was chosen. The
// state is shared by the rows, which each overwrite the kind and the found flag.
TEST(InstallRules, NotificationAddressFollowsTheRecordedKind) {
  InstallState state;
  state.setup.webAddressAfterInstallation = "new";
  state.setup.webAddressAfterUpgrade = "up";
  state.setup.webAddressAfterDowngrade = "down";
  state.setup.webAddressAfterReinstallation = "again";
  const struct {
    Kind kind;
    bool previousFound;
    const char* address;
  } cases[] = {
      {Kind::New, false, "new"},
      {Kind::New, true, "again"},  // found, but no versions compared (automatic mode, a version missing)
      {Kind::Upgrade, true, "up"},
      {Kind::Downgrade, true, "down"},
      {Kind::Reinstallation, true, "again"},
  };
  for (const auto& c : cases) {
    state.installKind = c.kind;
    state.previousInstallationFound = c.previousFound;
    EXPECT_EQ(notificationAddress(state), c.address) << static_cast<int>(c.kind) << " " << c.previousFound;
  }
  // The first case that applies decides, even when its address is empty.
  state.installKind = Kind::Upgrade;
  // The last row left previousInstallationFound true, so a rule that passed over empty addresses
  // would return "again" here.
  state.setup.webAddressAfterUpgrade.clear();
  EXPECT_EQ(notificationAddress(state), "");
}

// Without the restart flag the other two settings make no difference. With it, automatic mode
// restarts without asking unless the second flag calls for the question; outside automatic mode
// the user is asked either way.
TEST(InstallRules, RestartAtTheEnd) {
  struct Case {
    bool restartNeeded;
    bool automatic;
    bool askInAutomatic;
    RestartAtEnd answer;
  };
  const Case cases[] = {
      {false, false, false, RestartAtEnd::None},  {false, true, true, RestartAtEnd::None},
      {true, false, false, RestartAtEnd::Ask},    {true, false, true, RestartAtEnd::Ask},
      {true, true, false, RestartAtEnd::Restart}, {true, true, true, RestartAtEnd::Ask},
  };
  for (const Case& c : cases) {
    InstallState state;
    // The two flags are set independently, so the second row can have the asking flag without a
    // restart being needed.
    state.setupFlags = (c.restartNeeded ? maskOf(SetupFlag::RestartRequired) : 0) |
                       (c.askInAutomatic ? maskOf(SetupFlag::AskRestartInAutomaticMode) : 0);
    state.automaticMode = c.automatic;
    EXPECT_EQ(restartAtEnd(state), c.answer) << c.restartNeeded << c.automatic << c.askInAutomatic;
  }
}

}  // namespace
}  // namespace palisade
