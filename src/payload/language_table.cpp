#include "payload/language_table.h"

#include "app/install_state.h"

namespace palisade {

String languageString(InstallState& /*state*/, int /*code*/) {
  // No language table is read yet: every code is empty, which makes callers
  // fall back to their built-in English (for example the caption "Error").
  return String();
}

}  // namespace palisade
