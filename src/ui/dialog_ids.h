// Identifiers of the page dialogs' controls and of the pictures, shared by the
// resource script (src/resources/) and the page code. Plain macros, because the
// resource compiler reads this file too.
#pragma once

// Controls shared by every page template.
#define IDC_PAGE_GO_ON 1001          // default push button: Next, OK, Install, accept
#define IDC_PAGE_CANCEL 1003         // Cancel (decline on the licence page)
#define IDC_PAGE_TEXT 1005           // read-only multi-line edit: licence or read-me
#define IDC_PAGE_PROGRESS 1007       // progress bar, range 0 to 100
#define IDC_PAGE_PROMPT 1009         // the page's prompt
#define IDC_PAGE_STATUS 1011         // progress status line
#define IDC_PAGE_BROWSE 1013         // Browse
#define IDC_PAGE_FOLDER 1015         // folder name (destination, start menu)
#define IDC_PAGE_LANGUAGES 1017      // list box of languages
#define IDC_PAGE_PASSWORD 1019       // password edit
#define IDC_PAGE_SIDE_PICTURE 1021   // tall picture on the left (picture style)
#define IDC_SUMMARY_DOCUMENT 1023    // summary choice: open the document
#define IDC_SUMMARY_PROGRAM 1025     // summary choice: launch the program
#define IDC_SUMMARY_LOG 1027         // summary choice: view the installation log
#define IDC_SUMMARY_DOCUMENT2 1029   // summary choice: open the second document
#define IDC_PAGE_BANNER 1032         // band across the top (banner style)
#define IDC_PAGE_HEADER 1034         // banner first line: the page header text
#define IDC_PAGE_TITLE 1035          // banner second line: the page title
#define IDC_PAGE_REQUIRED_SPACE 1036 // destination page: required space
#define IDC_PAGE_FREE_SPACE 1037     // destination page: free space
#define IDC_PAGE_SEPARATOR 66        // etched line above the buttons

// Bitmap resources.
#define IDB_SIDE_PICTURE 2    // 212 x 424, drawn stretched over the side picture control
#define IDB_BANNER 3          // 600 x 64, drawn stretched over the banner control
#define IDB_BUTTON_GO_ON 4    // 64 x 64, 32 bits with alpha: the go-on button's picture
#define IDB_BUTTON_CANCEL 5   // the same for Cancel
#define IDB_BUTTON_BROWSE 6   // the same for Browse
