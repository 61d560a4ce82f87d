// Message boxes that every part uses to ask and to report.
#pragma once

#include "lib/text.h"
#include "state/install_state.h"

namespace palisade {

// Caption argument: nullptr means "no caption given" (the product-family name
// is used); an empty String is an empty caption.
int messageBox(InstallState& state, const String& text, const String* caption, unsigned type,
               WindowHandle owner = nullptr);
bool askYesNo(InstallState& state, const String& text, const String* caption);
bool askOkCancel(InstallState& state, const String& text, const String* caption);
void errorBox(InstallState& state, const String& text);
void errorBoxFormat(InstallState& state, const char* fmt, ...) PALISADE_PRINTF(2, 3);
// Always shown; ends the process with the orderly exit and code 1.
[[noreturn]] void fatalErrorBox(InstallState& state, const String& text);

// The caption of error boxes: TextCode::ErrorCaption, or "Error" when empty.
String errorCaption(const InstallState& state);

// The library's own fatal display for texts in UTF-16.
void libraryFatalDisplayWide(const std::u16string& text);

}  // namespace palisade
