// The "Illegal Operation" dialog: the report, a copy button, the user's
// e-mail address and comments, and the choice between sending and leaving.
#include <windows.h>

#include "crash/crash_dialog_ids.h"
#include "crash/crash_handler.h"
#include "ui/dialog_host.h"

namespace palisade {

namespace {

// Carries the inputs and results of one dialog run. The two pointers are borrowed from the caller
// of showCrashDialog and stay valid because the dialog is modal.
struct DialogData {
  const String* report;
  const ReportSettings* settings;
  String email;
  String comments;
};

String itemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  const int length = item ? GetWindowTextLengthA(item) : 0;
  if (length <= 0) return String();
  // One character more than the text, for the terminator that GetWindowTextA writes. The resize
  // below cuts it off: "hello" needs a buffer of 6 and ends with length 5.
  String text(static_cast<size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(item, text.data(), length + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Kept in the dialog's own user slot, because later messages do not bring the pointer along.
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      auto* data = reinterpret_cast<DialogData*>(lParam);
      SetWindowTextA(dialog, "Illegal Operation");
      SetDlgItemTextA(dialog, IDC_CRASH_APOLOGY, crashApology(data->settings->maker).c_str());
      SendDlgItemMessageA(dialog, IDC_CRASH_REPORT, WM_SETFONT,
                          reinterpret_cast<WPARAM>(GetStockObject(ANSI_FIXED_FONT)), FALSE);
      SetDlgItemTextA(dialog, IDC_CRASH_REPORT, data->report->c_str());
      // Without a sender address the report cannot be sent from here, so only copying and leaving
      // remain.
      if (data->settings->sender.empty()) EnableWindow(GetDlgItem(dialog, IDC_CRASH_INFORM_US), FALSE);
      centreWindow(dialog);
      SetForegroundWindow(dialog);
      return TRUE;
    }
    case WM_COMMAND: {
      auto* data = reinterpret_cast<DialogData*>(GetWindowLongPtrA(dialog, DWLP_USER));
      switch (LOWORD(wParam)) {
        case IDC_CRASH_INFORM_US:
          // The texts must be read before EndDialog, since the controls are gone once the dialog
          // has been destroyed.
          data->email = itemText(dialog, IDC_CRASH_EMAIL);
          data->comments = itemText(dialog, IDC_CRASH_COMMENTS);
          EndDialog(dialog, IDC_CRASH_INFORM_US);
          return TRUE;
        case IDC_CRASH_COPY:
          copyToClipboard(itemText(dialog, IDC_CRASH_REPORT), CF_TEXT, false);
          return TRUE;
        case IDC_CRASH_EXIT:
          EndDialog(dialog, IDC_CRASH_EXIT);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_SYSCOMMAND:
      // The system uses the low four bits of this value internally, so everything from 0xF060 to
      // 0xF06F means close.
      if (wParam >= SC_CLOSE && wParam <= SC_CLOSE + 15) {
        EndDialog(dialog, IDC_CRASH_EXIT);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

int showCrashDialog(const String& report, const ReportSettings& settings, String& email, String& comments) {
  DialogData data{&report, &settings, String(), String()};
  const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), "ExceptionDlg", nullptr, dialogProcedure,
                                         reinterpret_cast<LPARAM>(&data));
  // Any other result, including the 0 or -1 of a dialog that could not be shown, leaves the
  // caller's email and comments untouched.
  if (result == IDC_CRASH_INFORM_US) {
    email = std::move(data.email);
    comments = std::move(data.comments);
  }
  return static_cast<int>(result);
}

}  // namespace palisade
