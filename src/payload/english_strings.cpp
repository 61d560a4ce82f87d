/*
 * Holds the built-in English wording in one constant array and hands it out either one text at a
 * time or as a complete one-language table. The position in the array is the language code; the
 * numbers in the comments beside the entries only help the reader, and nothing checks them. Both
 * functions read the same array and change nothing, so they can be called in any order. Texts
 * leave here raw, with placeholders such as "<product>" and printf conversions such as %s still in
 * them, so filling them in is left to whoever uses the text.
 */
#include "payload/english_strings.h"

namespace palisade {

namespace {

// Placeholders "<product>", "<description>" and "<os>" are filled in when a
// text is looked up; printf conversions take the arguments named by the
// code's user (one %d for 13, %c for a drive letter, %s otherwise).
const char* const kEnglish[kEnglishStringCount] = {
    /*   0 */ "<product> Setup",
    /*   1 */ "Welcome to the installation of <product>.\r\n\r\n"
              "This wizard installs <description> on your computer. It is best to close "
              "other programs before you go on.\r\n\r\n"
              "Click Next to continue, or Cancel to leave the installation.",
    /*   2 */ "Previous Installation",
    /*   3 */ "<product> is already installed on this computer, in this folder:",
    /*   4 */ "This version of <product> is already installed on this computer, in this folder:",
    /*   5 */ "An older version of <product> is installed on this computer and will be "
              "updated, in this folder:",
    /*   6 */ "A newer version of <product> is installed on this computer. Going on replaces "
              "it with this older version, in this folder:",
    /*   7 */ "Do you want to continue?",
    /*   8 */ "Opening the installation data...",
    /*   9 */ "An earlier installation of <product> must be removed before this version can "
              "be installed.",
    /*  10 */ "<product> was removed, but some items could not be removed:\r\n\r\n%s",
    /*  11 */ "Choose the folder for <product>:",
    /*  12 */ "<product> extends %s, which is not installed on this computer. Please install "
              "it first.",
    /*  13 */ "The installation program is damaged and cannot go on. A download that did not "
              "finish is the usual cause; a virus on the computer is another.\r\n\r\n"
              "Please delete this installation program and download it again. If the problem "
              "comes back, check the computer for viruses.\r\n\r\nError code: %d",
    /*  14 */ "The folder name is not valid. Please type a full path, such as C:\\Programs\\Tool.",
    /*  15 */ "Uninstall <product>",
    /*  16 */ "There is no drive %c: on this computer.",
    /*  17 */ "Please choose a folder, not the root of a drive.",
    /*  18 */ "Please choose a folder inside %s rather than that folder itself.",
    /*  19 */ "The installation needs %s, but drive %c: has only %s free.\r\n\r\n"
              "Do you want to continue anyway?",
    /*  20 */ "<product> Setup",
    /*  21 */ "<product> Setup",
    /*  22 */ "<product> will be installed into this existing folder:\r\n\r\n%s",
    /*  23 */ "<product> will be installed into this new folder:\r\n\r\n%s",
    /*  24 */ "Destination Folder",
    /*  25 */ "The folder could not be created:",
    /*  26 */ "",
    /*  27 */ "",
    /*  28 */ "Do you want to stop the installation of <product>?",
    /*  29 */ "Reading the installation data...",
    /*  30 */ "<product>",
    /*  31 */ "Could not write",
    /*  32 */ "Creating shortcuts...",
    /*  33 */ "Uninstall <product>",
    /*  34 */ "<product> has been removed from this computer.",
    /*  35 */ "Remove File",
    /*  36 */ "Registering the installation...",
    /*  37 */ "The computer must be restarted to finish the installation of <product>.\r\n\r\n"
              "Restart now?",
    /*  38 */ "%s",
    /*  39 */ "Please wait while <product> is installed.",
    /*  40 */ "Some parts of the installation did not succeed. The details are in the log:"
              "\r\n\r\n%s\r\n\r\nDo you want to view the log now?",
    /*  41 */ "Installation Problems",
    /*  42 */ "<product> has been installed.",
    /*  43 */ "Installation Complete",
    /*  44 */ "Licence Agreement",
    /*  45 */ "I &Accept",
    /*  46 */ "I &Decline",
    /*  47 */ "Please read the licence agreement below. You must accept it to install <product>.",
    /*  48 */ "&Next >",
    /*  49 */ "Cancel",
    /*  50 */ "Read Me",
    /*  51 */ "Please read the information below before you continue.",
    /*  52 */ "B&rowse...",
    /*  53 */ "Do you want to remove <product> from this computer?",
    /*  54 */ "Installing <product>",
    /*  55 */ "Uninstall <product>",
    /*  56 */ "Remove the font %s from this computer?",
    /*  57 */ "Remove Font",
    /*  58 */ "Could not remove",
    /*  59 */ "The file %s is no longer needed by <product>.\r\n\r\nDo you want to delete it?",
    /*  60 */ "",
    /*  61 */ "<product> cannot be installed on %s.",
    /*  62 */ "Checking the installation data...",
    /*  63 */ "",
    /*  64 */ "",
    /*  65 */ "<product> Setup",
    /*  66 */ "Please choose a folder on a local drive; network folders cannot be used.",
    /*  67 */ "Removing fonts...",
    /*  68 */ "Removing files...",
    /*  69 */ "Removing registry entries...",
    /*  70 */ "Removing file associations...",
    /*  71 */ "Please wait while <product> is removed.",
    /*  72 */ "The version of <product> on this computer is older than the version this "
              "installation is meant to update.\r\n\r\nDo you want to continue?",
    /*  73 */ "Files cannot be written into %s. Please choose another folder.",
    /*  74 */ "The computer must be restarted to finish removing <product>.\r\n\r\nRestart now?",
    /*  75 */ "Password",
    /*  76 */ "Please enter the installation password:",
    /*  77 */ "Administrator rights are needed to install <product>. Please log on as an "
              "administrator and start the installation again.",
    /*  78 */ "Without administrator rights the installation of <product> may not succeed."
              "\r\n\r\nClick OK to continue anyway, or Cancel to stop.",
    /*  79 */ "&Yes",
    /*  80 */ "&No",
    /*  81 */ "<product> is a 64-bit program and needs a 64-bit version of Windows.",
    /*  82 */ "Please choose the language of the installation:",
    /*  83 */ "Open the documentation",
    /*  84 */ "Start <product>",
    /*  85 */ "View the installation log",
    /*  86 */ "Installation Log",
    /*  87 */ "Open the additional document",
    /*  88 */ "Choose the start-menu folder for the shortcuts of <product>:",
    /*  89 */ "Start Menu Folder",
    /*  90 */ "&Install",
    /*  91 */ "Another installation is running. Please wait until it has finished, then try again.",
    /*  92 */ "Space required:",
    /*  93 */ "Space available:",
    /*  94 */ "Language",
    /*  95 */ "&Finish",
    /*  96 */ "Drive %c: cannot be used for the installation. Please choose a folder on "
              "another drive.",
    /*  97 */ "Creating a system restore point...",
    /*  98 */ "The installation of <product> was cancelled.",
    /*  99 */ "%s is running. Please close it, then click Retry.",
    /* 100 */ "&Retry",
    /* 101 */ "The removal of <product> was cancelled.",
    /* 102 */ "The password is not correct.",
    /* 103 */ "This wizard guides you through the installation.",
    /* 104 */ "&Uninstall",
};

}  // namespace

// Looks the code up by plain indexing, so a new entry put in the middle of the array would shift
// the text of every later code. Adjacent literals join into one text: a comma lost between two
// entries merges them, moves the later ones down by one and leaves a null pointer in the last
// slot, still without a compile error. The result points to a string literal, which lives as long
// as the program and must not be freed.
const char* englishString(int code) {
  // The code is a signed int, so both ends need the test before it is used as an index. For
  // example, -1 and 105 give "", while 104 is the last valid index and gives "&Uninstall". A
  // caller cannot tell an out-of-range code from one whose text is empty, such as 26, because both
  // give an empty string rather than null.
  if (code < 0 || code >= kEnglishStringCount) return "";
  return kEnglish[code];
}

// Builds a fresh table on each call and returns it by value, so a caller can replace single texts
// without touching the built-in ones. The outer index of strings is the code and the inner one is
// the language: strings[48][0] is "&Next >".
LanguageTable englishLanguageTable() {
  LanguageTable table;
  // One language name here goes with exactly one text in each row below; a second name would need
  // a second text in every row.
  table.languages = {"English"};
  // This sets aside capacity only and leaves the size at 0, so the first push_back lands at index
  // 0. A resize here would put 105 empty rows in front of the real ones.
  table.strings.reserve(kEnglishStringCount);
  // Rows are appended in ascending order, which is what makes a row's index equal its code. Empty
  // texts are appended too: leaving out code 26 would put the text of 28 at index 26 or 27 and
  // shift all that follow. The inner braces make each row a list of one String, copied from the
  // literal.
  for (int code = 0; code < kEnglishStringCount; ++code) table.strings.push_back({String(kEnglish[code])});
  return table;
}

}  // namespace palisade
