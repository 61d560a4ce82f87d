// Problems of a manifest's TOML syntax, said in plain words: what the
// parser saw and what to write instead.
#pragma once

#include <string>
#include <string_view>

namespace palisade::builder {

// The parser's `description` of a syntax error at `line` and `column` (both
// from 1, the column counted in characters) of `document`, as advice on what
// to fix. A description it does not know is passed on in the parser's words.
std::string plainSyntaxError(std::string_view description, std::string_view document, int line, int column);

}  // namespace palisade::builder
