// Values given on the command line ("--set product.version=1.2.3"): each one
// sets a key of the parsed manifest before it is read, so that it meets the
// same checks as a value written in the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "builder/toml_reader.h"

namespace palisade::builder {

// The origin that names a setting in messages: "--set product.version".
std::string settingOrigin(std::string_view setting);

// Sets every "KEY=VALUE" of `settings` in `root`, in order (a later setting of
// the same key wins). KEY is a dotted path of keys; a number after the name
// of a list of tables picks its entry (1 is the first; one past the last adds
// an entry). VALUE is a TOML value; one that is not TOML is taken as a text.
// Problems are reported under the setting's origin.
void applySettings(Diagnostics& diagnostics, toml::table& root, const std::vector<std::string>& settings);

}  // namespace palisade::builder
