// Hosting of the installer's dialogs: templates run in the wide form with an
// ANSI fallback, texts set in the installer's code page (Windows-1252),
// placement, the wait cursor and opening documents through the shell.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include "lib/text.h"

namespace palisade {

// The module whose templates and pictures the pages use: the executable
// unless another was named (a test names palisade-setup.exe loaded as data).
void useResourceModule(HINSTANCE module);
HINSTANCE resourceModule();

// Runs the dialog template `templateName` of `module` (the resource
// module when null) modally: DialogBoxParamW with the name converted from the ANSI code
// page, DialogBoxParamA when the wide form is not implemented. Returns the
// dialog's result (-1 or 0 on failure).
INT_PTR runModalDialog(const String& templateName, HWND owner, DLGPROC procedure, LPARAM parameter,
                       HINSTANCE module = nullptr);
// The same for a modeless dialog (CreateDialogParamW / A, parameter 0).
HWND createModelessDialog(const String& templateName, HWND owner, DLGPROC procedure, HINSTANCE module = nullptr);

// Sets a control's text: converted from Windows-1252 to UTF-16 for a Unicode
// dialog, the bytes as they stand otherwise or when the wide call fails.
void setControlText(HWND dialog, int id, const String& text);
// Sets a window's caption in UTF-16, the bytes as they stand on failure.
void setWindowText(HWND window, const String& text);
// A control's text in the ANSI form; empty for a missing control.
String getControlText(HWND dialog, int id);

// The window's rectangle with right and bottom inclusive (one less than the
// system's); for a minimized window its normal (restored) position.
RECT windowRectangle(HWND window);
// Moves the window; a minimized window gets the new normal position instead.
void placeWindow(HWND window, int x, int y, int width, int height);

// Limits the window to the screen's size and centres it on the screen.
void centreWindow(HWND window);
// Enables the Close command of the window's system menu.
void enableClose(HWND dialog);

// Puts button picture `pictureNumber` (bitmap resources 4 to 6 of `module`,
// the executable when null) on the button `id`: the picture is resampled to
// 9 x 9 dialog units once per process and kept. False when the picture
// cannot be had (the button is left as it is).
bool setButtonPicture(HWND dialog, int id, int pictureNumber, HINSTANCE module = nullptr);

// Puts `text` on the clipboard in `format` (CF_TEXT, CF_OEMTEXT: bytes;
// CF_UNICODETEXT: `text` holds UTF-16 code units as bytes), replacing what is
// there unless `append`. False when the clipboard or the memory cannot be had.
bool copyToClipboard(const String& text, UINT format, bool append);

// Nested wait cursor: shown while the depth is above 0.
void beginWait();
void endWait();
int waitDepth();

// Opens a document or starts a program through the shell. A file or folder
// that begins with "|" is UTF-8 and goes through ShellExecuteW. Access denied
// with an empty verb or "open" is retried with "runas". False for a failure
// (the last error tells why; ERROR_INVALID_NAME for an empty file name).
bool shellOpen(const String& file, const String& parameters, const String& folder, const String& verb, int show);

}  // namespace palisade
#endif
