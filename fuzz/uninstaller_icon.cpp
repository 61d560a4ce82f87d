// The uninstaller's icon data of the setup data over arbitrary bytes: no
// fault; an accepted file gives one image per directory entry, each a part
// of the file, and a group directory of 6 + 14 bytes per image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/uninstall_registration.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string ico(fuzzing::inputText(data, size));
  IconResources icon;
  if (!iconResourcesFromIco(ico, icon)) {
    check(icon.images.empty() && icon.groupDirectory.empty());
    return 0;
  }
  check(!icon.images.empty());
  check(icon.groupDirectory.size() == 6 + 14 * icon.images.size());
  for (size_t i = 0; i < icon.images.size(); ++i) {
    check(!icon.images[i].empty());
    check(ico.find(icon.images[i]) != std::string::npos);
    const size_t id = 6 + 14 * i + 12;
    check(uint8_t(icon.groupDirectory[id]) + 256u * uint8_t(icon.groupDirectory[id + 1]) == i + 1);
  }
  return 0;
}
