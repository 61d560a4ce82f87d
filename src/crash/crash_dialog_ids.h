// Identifiers of the controls of the crash report dialog ("ExceptionDlg"),
// shared by the resource script and the crash report code. Plain macros,
// because the resource compiler reads this file too.
#pragma once

#define IDC_CRASH_INFORM_US 2700     // default button: send the report
#define IDC_CRASH_EXIT 2701          // leave to the system's own crash handling
#define IDC_CRASH_APOLOGY 2702       // explanation naming the maker
#define IDC_CRASH_REPORT 2703        // read-only report text
#define IDC_CRASH_COPY 2704          // copy the report to the clipboard
#define IDC_CRASH_EMAIL 2705         // the user's e-mail address
#define IDC_CRASH_EMAIL_LABEL 2706
#define IDC_CRASH_COMMENTS 2707      // the user's comments
#define IDC_CRASH_COMMENTS_LABEL 2708
