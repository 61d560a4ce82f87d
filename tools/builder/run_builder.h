// The builder's command line, taken apart and carried out: `argv` in UTF-8
// on every system. Returns the exit status.
#pragma once

namespace palisade::builder {

int runBuilder(int argc, char** argv);

}  // namespace palisade::builder
