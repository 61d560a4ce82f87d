// The names of the setup flags, the setup options and the language-string
// codes: the one list from which the runtime's types and the builder's
// manifest names are both made, so the two cannot drift apart.
//
// Each list is an X-macro: X(identifier, manifest name, bit) for the flag and
// option words, X(identifier, code) for the language strings. A bit or code
// missing from a list has no meaning to the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace palisade {

// Setup flags: bits of the 64-bit flag word of the setup data.
#define PALISADE_SETUP_FLAGS(X)                                                     \
  X(UninstallPreviousFirst, "uninstall-previous-first", 0)                          \
  X(UninstallerStartMenuLink, "uninstaller-start-menu-link", 1)                     \
  X(RegisterUninstaller, "register-uninstaller", 2)                                 \
  X(UninstallerAsksBeforeFonts, "uninstaller-asks-before-fonts", 4)                 \
  X(CompressArchive, "compress-archive", 5)                                         \
  X(WriteLog, "write-log", 6)                                                       \
  X(DestinationPage, "destination-page", 7)                                         \
  X(SingleInstance, "single-instance", 8)                                           \
  X(UninstallerAutomatic, "uninstaller-automatic", 9)                               \
  X(UninstallerDeletesFolder, "uninstaller-deletes-folder", 10)                     \
  X(ReplaceAtRestart, "replace-at-restart", 11)                                     \
  X(ChangePath, "change-path", 12)                                                  \
  X(RestartRequired, "restart-required", 14)                                        \
  X(KeepBackgroundPicture, "keep-background-picture", 15)                           \
  X(MasterAddOn, "master-add-on", 16)                                               \
  X(UninstallerAsksBeforeFiles, "uninstaller-asks-before-files", 17)                \
  X(VerifyWrittenFiles, "verify-written-files", 18)                                 \
  X(ClearAttributesOnFailure, "clear-attributes-on-failure", 19)                    \
  X(DetailedLog, "detailed-log", 20)                                                \
  X(ProgressNotCancellable, "progress-not-cancellable", 21)                         \
  X(NoFinalPage, "no-final-page", 22)                                               \
  X(PreInstallBatchHidden, "pre-install-batch-hidden", 23)                          \
  X(PostInstallBatchHidden, "post-install-batch-hidden", 24)                        \
  X(ExitBatchHidden, "exit-batch-hidden", 25)                                       \
  X(UninstallBatch1Hidden, "uninstall-batch-1-hidden", 26)                          \
  X(UninstallBatch2Hidden, "uninstall-batch-2-hidden", 27)                          \
  X(NoPreviousInstallQuestion, "no-previous-install-question", 28)                  \
  X(NoBackgroundWindow, "no-background-window", 29)                                 \
  X(ConfirmDestination, "confirm-destination", 31)                                  \
  X(VerifyChecksums, "verify-checksums", 32)                                        \
  X(UninstallerDesktopLink, "uninstaller-desktop-link", 33)                         \
  X(StartMenuPage, "start-menu-page", 34)                                           \
  X(ErrorBoxesInAutomaticMode, "error-boxes-in-automatic-mode", 35)                 \
  X(CompareVersions, "compare-versions", 36)                                        \
  X(NoNetworkDestination, "no-network-destination", 37)                             \
  X(UninstallerLinkInDataFolder, "uninstaller-link-in-data-folder", 38)             \
  X(BackgroundMaximized, "background-maximized", 40)                                \
  X(AskRestartInAutomaticMode, "ask-restart-in-automatic-mode", 41)                 \
  X(LanguagePageKeepsTitle, "language-page-keeps-title", 42)                        \
  X(NoGreetingPage, "no-greeting-page", 43)                                         \
  X(WarnBelowVersion, "warn-below-version", 44)                                     \
  X(RestartAfterUninstall, "restart-after-uninstall", 45)                           \
  X(CopyReadmeTexts, "copy-readme-texts", 46)                                       \
  X(CopyLicenceTexts, "copy-licence-texts", 47)                                     \
  X(Product64Bit, "64-bit", 48)                                                     \
  X(FixedProgressStatus, "fixed-progress-status", 49)                               \
  X(GrantInstallFolderRights, "grant-install-folder-rights", 50)                    \
  X(ProgressPage, "progress-page", 51)                                              \
  X(SmallIconOnDialogs, "small-icon-on-dialogs", 52)                                \
  X(RestartMarker, "restart-marker", 53)                                            \
  X(UninstallerKeepsLog, "uninstaller-keeps-log", 54)                               \
  X(NoRemovableDestination, "no-removable-destination", 55)                         \
  X(NoUninstallerOnRemovable, "no-uninstaller-on-removable", 56)                    \
  X(SummaryOffersLog, "summary-offers-log", 57)                                     \
  X(BindExecutables, "bind-executables", 58)                                        \
  X(LogStartMenuLink, "log-start-menu-link", 59)                                    \
  X(UpgradeBatchHidden, "upgrade-batch-hidden", 60)                                 \
  X(ReinstallBatchHidden, "reinstall-batch-hidden", 61)                             \
  X(GrantSharedFolderRights, "grant-shared-folder-rights", 62)

// Setup options: bits of the 32-bit option word of the setup data.
#define PALISADE_SETUP_OPTIONS(X)                                                   \
  X(ReinstallBatchSameVersionOnly, "reinstall-batch-same-version-only", 0)          \
  X(RestorePoint, "restore-point", 1)                                               \
  X(LaunchProgramChecked, "launch-program-checked", 2)                              \
  X(OpenDocumentChecked, "open-document-checked", 3)                                \
  X(OpenSecondDocumentChecked, "open-second-document-checked", 4)                   \
  X(UninstallerWithoutPayload, "uninstaller-without-payload", 5)                    \
  X(CapturePreInstallBatch, "capture-pre-install-batch", 6)                         \
  X(CapturePostInstallBatch, "capture-post-install-batch", 7)                       \
  X(CaptureUpgradeBatch, "capture-upgrade-batch", 8)                                \
  X(CaptureReinstallBatch, "capture-reinstall-batch", 9)                            \
  X(ButtonPictures, "button-pictures", 10)

// Language-string codes, named by what the program does with the text.
// Codes 26, 27 and 60 have no role.
#define PALISADE_TEXT_CODES(X)                                                      \
  X(ProductTitle, 0)                  /* background window and product title */     \
  X(GreetingText, 1)                                                                \
  X(PreviousInstallCaption, 2)                                                      \
  X(PreviousInstallLine, 3)           /* question's first line, no versions */      \
  X(PreviousInstallSameVersion, 4)                                                  \
  X(PreviousInstallUpgrade, 5)                                                      \
  X(PreviousInstallDowngrade, 6)                                                    \
  X(PreviousInstallClosing, 7)        /* the question's closing line */             \
  X(StatusOpeningArchive, 8)                                                        \
  X(MustUninstallText, 9)                                                           \
  X(UninstallFailureSummary, 10)      /* uninstaller: warning with the summary */   \
  X(DestinationBrowsePrompt, 11)                                                    \
  X(MasterProductMissing, 12)                                                       \
  X(CorruptionReport, 13)                                                           \
  X(DestinationInvalid, 14)                                                         \
  X(UninstallCompleteCaption, 15)                                                   \
  X(DestinationNoDrive, 16)                                                         \
  X(DestinationIsRoot, 17)                                                          \
  X(DestinationIsProgramFiles, 18)                                                  \
  X(NotEnoughSpace, 19)                                                             \
  X(QuestionCaption, 20)              /* yes/no and OK/Cancel questions */          \
  X(ErrorCaption, 21)                                                               \
  X(DestinationExists, 22)                                                          \
  X(DestinationWillBeCreated, 23)                                                   \
  X(DestinationCaption, 24)                                                         \
  X(FolderNotCreated, 25)                                                           \
  X(CancelQuestion, 28)                                                             \
  X(StatusReadingArchive, 29)                                                       \
  X(PersistedUnused, 30)              /* kept in Uninstall.DAT, used nowhere */     \
  X(WriteFailurePrefix, 31)                                                         \
  X(StatusShortcuts, 32)                                                            \
  X(UninstallerLinkCaption, 33)                                                     \
  X(UninstallCompleteText, 34)                                                      \
  X(FileDeletionCaption, 35)                                                        \
  X(StatusUninstallRegistration, 36)                                                \
  X(RestartQuestion, 37)                                                            \
  X(DefaultShortcutCaption, 38)                                                     \
  X(ProgressText, 39)                                                               \
  X(ViewLogQuestion, 40)                                                            \
  X(ViewLogCaption, 41)                                                             \
  X(CompletionMessage, 42)                                                          \
  X(CompletionCaption, 43)                                                          \
  X(LicenceTitle, 44)                                                               \
  X(LicenceAcceptButton, 45)                                                        \
  X(LicenceDeclineButton, 46)                                                       \
  X(LicenceText, 47)                                                                \
  X(NextButton, 48)                                                                 \
  X(CancelButton, 49)                                                               \
  X(ReadmeTitle, 50)                                                                \
  X(ReadmeText, 51)                                                                 \
  X(BrowseButton, 52)                                                               \
  X(UninstallQuestion, 53)            /* uninstaller: remove the product? */        \
  X(ProgressTitle, 54)                /* also the status while files are written */ \
  X(UninstallCaption, 55)             /* its caption; uninstalling form of 54, 65 */\
  X(FontRemovalQuestion, 56)                                                        \
  X(FontRemovalCaption, 57)                                                         \
  X(DeletionFailurePrefix, 58)                                                      \
  X(FileDeletionQuestion, 59)                                                       \
  X(SystemExcluded, 61)                                                             \
  X(StatusVerifyingArchive, 62)                                                     \
  X(OwnLicenceText, 63)                                                             \
  X(OwnReadmeText, 64)                                                              \
  X(WizardCaption, 65)                                                              \
  X(DestinationOnNetwork, 66)                                                       \
  X(UninstallStatusFonts, 67)                                                       \
  X(UninstallStatusFiles, 68)                                                       \
  X(UninstallStatusRegistry, 69)                                                    \
  X(UninstallStatusAssociations, 70)                                                \
  X(UninstallProgressText, 71)                                                      \
  X(WarnBelowVersion, 72)                                                           \
  X(DestinationNotWritable, 73)                                                     \
  X(UninstallRestartQuestion, 74)                                                   \
  X(PasswordCaption, 75)                                                            \
  X(PasswordPrompt, 76)                                                             \
  X(AdministratorRequired, 77)                                                      \
  X(AdministratorRecommended, 78)                                                   \
  X(YesButton, 79)                                                                  \
  X(NoButton, 80)                                                                   \
  X(Needs64BitWindows, 81)                                                          \
  X(LanguagePageText, 82)                                                           \
  X(SummaryOpenDocument, 83)                                                        \
  X(SummaryLaunchProgram, 84)                                                       \
  X(SummaryViewLog, 85)                                                             \
  X(LogLinkCaption, 86)                                                             \
  X(SummaryOpenSecondDocument, 87)                                                  \
  X(StartMenuBrowsePrompt, 88)                                                      \
  X(StartMenuTitle, 89)                                                             \
  X(InstallButton, 90)                /* OK of the last page before installing */   \
  X(AnotherInstallationRunning, 91)                                                 \
  X(RequiredSpaceLabel, 92)                                                         \
  X(FreeSpaceLabel, 93)                                                             \
  X(LanguagePageTitle, 94)                                                          \
  X(FinishButton, 95)                                                               \
  X(DestinationDriveUnusable, 96)     /* read-only or removable */                  \
  X(StatusRestorePoint, 97)                                                         \
  X(InstallationCancelled, 98)                                                      \
  X(ProgramStillRunning, 99)                                                        \
  X(RetryButton, 100)                                                               \
  X(UninstallationCancelled, 101)                                                   \
  X(WrongPassword, 102)                                                             \
  X(BannerSecondLine, 103)                                                          \
  X(MustUninstallButton, 104)

// Turns one flag or option row into an enumerator: X(RestorePoint, "restore-point", 1) becomes
// `RestorePoint = 1,`. The manifest name is dropped here, so changing a name's text leaves the
// enumerator and its number alone. The comma after the last row is legal in an enumerator list, so
// the last row needs no special form.
#define PALISADE_NAME_IDENTIFIER_BIT(identifier, name, bit) identifier = bit,
// The language-string rows have two arguments instead of three, so they need a macro of their own;
// the three-parameter one would not accept them. X(NextButton, 48) becomes `NextButton = 48,`.
#define PALISADE_NAME_IDENTIFIER_CODE(identifier, code) identifier = code,

// The enumerators are bit positions, not masks: RegisterUninstaller is 2, while its mask is 4.
// Test or combine them through maskOf and hasFlag, never by using the number itself as a mask.
// Positions 3, 13, 30, 39 and 63 have no enumerator, and a word that carries one of them still
// passes through unchanged, because nothing here strips unknown bits.
enum class SetupFlag : int { PALISADE_SETUP_FLAGS(PALISADE_NAME_IDENTIFIER_BIT) };
// A type of its own, because both words count their bits from 0: SetupOption::RestorePoint and
// SetupFlag::UninstallerStartMenuLink are both 1. As scoped enumerations they do not convert to
// each other or to int, so an option tested against the flag word by hasFlag does not compile.
enum class SetupOption : int { PALISADE_SETUP_OPTIONS(PALISADE_NAME_IDENTIFIER_BIT) };
// These are plain numbers, not bit positions, which is why there is no maskOf for them.
// WarnBelowVersion is both a flag (44) and a text code (72); the scoped types keep the two from
// clashing.
enum class TextCode : int { PALISADE_TEXT_CODES(PALISADE_NAME_IDENTIFIER_CODE) };

#undef PALISADE_NAME_IDENTIFIER_BIT
#undef PALISADE_NAME_IDENTIFIER_CODE

namespace setup_names_detail {

// Two names for one bit or code would make one of them lie.
template <std::size_t N>
constexpr bool distinctBelow(const int (&values)[N], int limit) {
  // Visits each pair once. For the 102 language-string codes that is 102 * 101 / 2 = 5,151
  // comparisons, all done by the compiler, so the quadratic cost never reaches the running
  // program.
  for (std::size_t i = 0; i < N; ++i) {
    // The limit is exclusive: with 64, bit 63 passes and bit 64 fails. For the two option words
    // this keeps the shifts in maskOf defined, since shifting by a negative amount or by the full
    // width of the type is undefined.
    if (values[i] < 0 || values[i] >= limit) return false;
    // Starting at i + 1 keeps a value from being compared with itself, and earlier pairs have
    // already been seen. With {0, 5, 5} the pass for i = 1 finds the equal value at j = 2 and
    // returns false.
    for (std::size_t j = i + 1; j < N; ++j)
      if (values[i] == values[j]) return false;
  }
  // Gaps and order do not matter: {4, 0, 2} with limit 8 gets here and passes. A retired number
  // can therefore be left out of a list, and a new row can stand anywhere in it.
  return true;
}

// Reduces a flag or option row to its number and a comma, so that a whole list expands to the
// contents of an array initialiser: the first three flag rows give `0, 1, 2,`.
#define PALISADE_NAME_BIT(identifier, name, bit) bit,
// The same reduction for the two-argument rows. Both helpers are undefined again after the arrays,
// so that they do not leak into the files that include this header.
#define PALISADE_NAME_CODE(identifier, code) code,
// The array takes its length from the list, so a new row is checked without any edit here. Being
// constexpr at namespace scope, it has internal linkage, and several source files can include the
// header without a duplicate definition at link time.
constexpr int kFlagBits[] = {PALISADE_SETUP_FLAGS(PALISADE_NAME_BIT)};
// Holds 0 to 10 at present, which leaves bits 11 to 31 of the option word without a meaning.
constexpr int kOptionBits[] = {PALISADE_SETUP_OPTIONS(PALISADE_NAME_BIT)};
// Built from the same rows as TextCode, so the check below sees exactly the numbers the
// enumeration uses, up to 104 at present.
constexpr int kCodes[] = {PALISADE_TEXT_CODES(PALISADE_NAME_CODE)};
#undef PALISADE_NAME_BIT
#undef PALISADE_NAME_CODE

// An enumeration accepts two enumerators with one value without complaint, so a repeated bit would
// compile and setting one flag would quietly set the other. This assertion is what stops the
// build. The 64 is the width of the word maskOf shifts in, and the two must change together.
static_assert(distinctBelow(kFlagBits, 64), "setup flag bits must be distinct and below 64");
// The option word has only 32 bits, so a row with bit 32 or above has to be refused here even
// though the flag list would accept it.
static_assert(distinctBelow(kOptionBits, 32), "setup option bits must be distinct and below 32");
// Codes are looked up and never shifted, so this limit has nothing to do with the width of a word.
// Distinctness still matters: two roles with one number would be shown the same text.
static_assert(distinctBelow(kCodes, 10000), "language-string codes must be distinct table codes");

}  // namespace setup_names_detail

// A scoped enumeration does not convert to int by itself, so the conversion is written once here.
// The result is the position: bitOf(SetupFlag::WriteLog) is 6, and the value to test in a word is
// maskOf's 0x40.
constexpr int bitOf(SetupFlag flag) { return static_cast<int>(flag); }
// The overload is picked by the argument's type, so callers write bitOf for both words and cannot
// mix up which list a number came from.
constexpr int bitOf(SetupOption option) { return static_cast<int>(option); }
// The 1 must be 64 bits wide before it is shifted. A plain int 1 is usually 32 bits, and shifting
// it by 32 or more is undefined, which would hit every flag from VerifyChecksums (bit 32) upwards.
// That flag gives 0x100000000.
constexpr uint64_t maskOf(SetupFlag flag) { return uint64_t{1} << bitOf(flag); }
// Stays 32 bits wide to match the option word, and unsigned so that even bit 31 could be used.
// ButtonPictures, bit 10, gives 0x400, and its complement 0xFFFFFBFF clears just that option in
// the live word.
constexpr uint32_t maskOf(SetupOption option) { return uint32_t{1} << bitOf(option); }

// Whether `flag` is set in a flag word (the live one, or one read from the
// setup data or the Uninstall key).
constexpr bool hasFlag(uint64_t flags, SetupFlag flag) { return (flags & maskOf(flag)) != 0; }
// With options 0x402, ButtonPictures (0x400) and RestorePoint (0x2) are set and
// LaunchProgramChecked (0x4) is not. Pass the option word only: a 64-bit flag word would convert
// to 32 bits without an error, lose its upper half and be tested against the wrong list.
constexpr bool hasOption(uint32_t options, SetupOption option) { return (options & maskOf(option)) != 0; }

// Uninstall.DAT and the uninstaller, which run and are read with
// administrator rights, must not lie in a folder that every user may change:
// with the installation folder granted to everybody, they need a subfolder
// of their own (protected against the grant). The builder refuses a product
// without one; an installer whose setup data lacks it takes this one.
inline constexpr const char* kGrantedUninstallSubfolder = "Uninstall";
constexpr bool uninstallDataNeedsOwnFolder(uint64_t flags, std::string_view subfolder) {
  if (!hasFlag(flags, SetupFlag::GrantInstallFolderRights) || !hasFlag(flags, SetupFlag::RegisterUninstaller))
    return false;
  for (char c : subfolder)
    if (c != ' ' && c != '\\' && c != '/' && c != '.' && c != '\t') return false;
  return true;
}

// The number a code has in the language table and in Uninstall.DAT.
constexpr int codeNumber(TextCode code) { return static_cast<int>(code); }
// A code read from outside (Uninstall.DAT): taken as it stands; a number
// without a role simply finds no text.
constexpr TextCode textCodeFromNumber(int number) { return static_cast<TextCode>(number); }

}  // namespace palisade
