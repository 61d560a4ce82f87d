// The notification after an installation or a removal: the address is
// requested in the background with the product's version in it; the orderly
// exit waits for the request.
#include "engine/stages.h"
#include "lib/http.h"

namespace palisade {

void requestNotification(InstallState& state, const String& address) {
  startBackgroundRequest(address, state.setup.productVersion);
}

}  // namespace palisade
