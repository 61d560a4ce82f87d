// The paths a manifest names for the builder to read: absolute, or relative
// to the manifest's folder, in the form of the system the builder runs on.
#pragma once

#include <string>
#include <string_view>

namespace palisade::builder {

enum class PathSystem { Posix, Windows };

#ifdef _WIN32
inline constexpr PathSystem kBuilderPathSystem = PathSystem::Windows;
#else
inline constexpr PathSystem kBuilderPathSystem = PathSystem::Posix;
#endif

// Why `text` names no file that the build could find on `system`; empty when
// it does. On Windows a path that has a drive but starts at no folder of it
// ("C:dist") leads from that drive's current folder, and one that starts at
// a root without a drive ("\dist") from the current drive's root: neither
// is absolute, and neither is relative to the manifest's folder.
std::string manifestPathProblem(std::string_view text, PathSystem system);

}  // namespace palisade::builder
