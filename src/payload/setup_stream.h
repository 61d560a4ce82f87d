// The setup-data stream: the reader that fills the installation state and
// the writer that produces the same bytes from a SetupData record. The field
// order, widths and bounds live in setup_stream.cpp, once for both sides.
//
// Reading is portable and returns a code instead of ending the run: 0, or the
// corruption code of the first violated bound (19, 24, 25, 26, 30, 31, 32,
// 36, 37, 38, 39, 41, 48), or kWow64RedirectionFailed. The steps that need
// Windows in the middle of the stream go through SetupReadHooks.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "lib/os_version.h"
#include "lib/text.h"
#include "payload/memory_stream.h"
#include "payload/setup_data.h"

namespace palisade {

struct SetupState;

// The last word of the setup data.
constexpr uint32_t kSetupDataEndMark = 0xD3E82B97;

// Returned by readSetupData when the WOW64 hook reports a failure; the
// caller ends the run with its own fatal message.
constexpr int kWow64RedirectionFailed = -1;

// The folders that get a default right after they are read.
enum class SetupFolder { Shared, StartMenu, DefaultInstallation };

struct SetupReadHooks {
  // The setup-data key: the checksum that the whole decoded buffer must have
  // (checked right after field 7; code 25).
  uint32_t key = 0;

  // Decides SetupOption::ButtonPictures (small pictures on the wizard buttons),
  // which is kept only on systems that can show them.
  SystemVersion system;

  // Right after field 7 unless SetupFlag::NoBackgroundWindow is set: the background
  // window is created from the appearance read so far. Empty: nothing.
  std::function<void()> createBackgroundWindow;

  // Right after field 13 when SetupFlag::Product64Bit is set: switch WOW64
  // file-system redirection off for the rest of the run. false is a failure
  // (readSetupData returns kWow64RedirectionFailed). Empty: nothing.
  std::function<bool()> disableWow64Redirection;

  // Right after fields 15, 16 and 18 got their textual default: the folder
  // rules of the engine resolve the value in the state's setup data
  // (expansion, base folders). `defaulted` tells that the stream's value was empty and
  // the default was taken. Empty: the values stay as the defaults left them.
  std::function<void(SetupFolder folder, bool defaulted)> resolveFolder;
};

// Reads the whole decoded setup data from the stream's position into
// state.setup, and sets state.setupFlags, state.setupOptions,
// state.automaticMode and (when still empty) state.productName. The Windows
// folder for "<os>" is state.windowsFolder. Returns 0 only when the end mark
// matched; the page header text then has its names substituted.
int readSetupData(MemoryStream& stream, SetupState& state, const SetupReadHooks& hooks);

// The decoded stream bytes of `data`, exactly as readSetupData reads them.
// Derived fields (appearance.mono, appearance.maximize, languageTitle,
// Shortcut::expandTarget) are not written; field 39 is written only with
// SetupFlag::MasterAddOn, field 53 only with SetupFlag::RegisterUninstaller,
// the copyright values only with a copyright position, the picture's
// transparent index only with a picture. False, with a reason in `error`, when the record cannot be read
// back as given: a bound exceeded, a text holding a 0 byte, a list entry
// whose first text is its list's terminator.
bool writeSetupData(const SetupData& data, String& out, String& error);

// The setup-data block as it is stored after the payload header: the
// compressed decoded stream, masked with its own checksum, which is returned
// in `key` (the header's setup-data key).
String encodeSetupBlock(std::string_view decoded, int level, uint32_t& key);

// Undoes encodeSetupBlock in place: unmask with `key` and decompress. false
// (corruption code 47) when the block does not decompress. The checksum is
// not checked here; readSetupData does that after field 7.
bool decodeSetupBlock(String& block, uint32_t key);

#ifdef _WIN32
// Adds the hooks of the running installer to the run's own steps in `hooks`
// (createBackgroundWindow, resolveFolder): the setup-data key, the version
// facts of this Windows and the WOW64 switch for a 64-bit product (its
// previous state is kept in state.wow64Redirection for the end of the run).
// It also sets state.windowsFolder.
SetupReadHooks windowsSetupReadHooks(SetupState& state, uint32_t key, SetupReadHooks hooks);

// readSetupData for the running installer: a damaged stream ends the run
// with the corruption report, a failed WOW64 switch with its own message.
void readInstallerSetupData(MemoryStream& stream, SetupState& state, const SetupReadHooks& hooks);
#endif

}  // namespace palisade
