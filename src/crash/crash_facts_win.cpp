// The facts of the report that the system gives: the loaded modules, the
// process times, the system's names for itself, and the call stack.
#include <windows.h>
#include <psapi.h>
#include <algorithm>
#include <tlhelp32.h>

#include "crash/crash_handler.h"
#include "engine/install_log.h"
#include "lib/os_version.h"
#include "lib/out_of_memory.h"
#include "lib/registry.h"
#include "lib/system_functions_win.h"

namespace palisade {

namespace {

// Resolves a function at run time, so that a system lacking it gives a null pointer instead of
// refusing to load the program. A null module is accepted and gives null too.
template <typename Function>
Function lookUp(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

std::vector<ProcessModule> modulesByToolHelp() {
  using Snapshot = HANDLE(WINAPI*)(DWORD, DWORD);
  using Walk = BOOL(WINAPI*)(HANDLE, MODULEENTRY32*);
  std::vector<ProcessModule> modules;
  for (const char* library : {"kernel32.dll", "tlhelp32.dll"}) {
    HMODULE module = loadSystemLibrary(library);
    auto snapshot = lookUp<Snapshot>(module, "CreateToolhelp32Snapshot");
    auto first = lookUp<Walk>(module, "Module32First");
    auto next = lookUp<Walk>(module, "Module32Next");
    if (!snapshot || !first || !next) continue;
    HANDLE list = snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (list == INVALID_HANDLE_VALUE) continue;
    MODULEENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = first(list, &entry); more; more = next(list, &entry)) {
      modules.push_back({entry.szExePath, entry.szModule, reinterpret_cast<uintptr_t>(entry.modBaseAddr),
                         entry.modBaseSize});
    }
    CloseHandle(list);
    if (!modules.empty()) break;
  }
  return modules;
}

std::vector<ProcessModule> modulesByProcessStatus() {
  using Enumerate = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
  using FileName = DWORD(WINAPI*)(HANDLE, HMODULE, char*, DWORD);
  using Information = BOOL(WINAPI*)(HANDLE, HMODULE, MODULEINFO*, DWORD);
  std::vector<ProcessModule> modules;
  HMODULE library = loadSystemLibrary("psapi.dll");
  auto enumerate = lookUp<Enumerate>(library, "EnumProcessModules");
  auto fileName = lookUp<FileName>(library, "GetModuleFileNameExA");
  auto baseName = lookUp<FileName>(library, "GetModuleBaseNameA");
  auto information = lookUp<Information>(library, "GetModuleInformation");
  if (!enumerate || !fileName || !baseName || !information) return modules;
  HANDLE process = GetCurrentProcess();
  HMODULE handles[1024];
  DWORD needed = 0;
  if (!enumerate(process, handles, sizeof handles, &needed)) return modules;
  const DWORD count = std::min<DWORD>(needed / sizeof(HMODULE), 1024);
  for (DWORD i = 0; i < count; ++i) {
    char path[MAX_PATH + 1] = {};
    char name[MAX_PATH + 1] = {};
    MODULEINFO info = {};
    fileName(process, handles[i], path, MAX_PATH);
    baseName(process, handles[i], name, MAX_PATH);
    if (!information(process, handles[i], &info, sizeof info)) continue;
    modules.push_back({path, name, reinterpret_cast<uintptr_t>(info.lpBaseOfDll), info.SizeOfImage});
  }
  return modules;
}

// Joins the two halves into one count of 100-nanosecond units. The high half is widened before the
// shift, because shifting a 32-bit value by 32 is undefined.
int64_t fileTimeUnits(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

std::optional<ProcessTimes> processTimes() {
  using Times = BOOL(WINAPI*)(HANDLE, FILETIME*, FILETIME*, FILETIME*, FILETIME*);
  auto times = lookUp<Times>(GetModuleHandleA("kernel32.dll"), "GetProcessTimes");
  FILETIME created, ended, kernel, user;
  if (!times || !times(GetCurrentProcess(), &created, &ended, &kernel, &user)) return std::nullopt;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ProcessTimes result;
  // There are 10,000,000 units in a second and 10,000 in a millisecond: a kernel time of
  // 25,000,000 units gives 2500 ms. Elapsed time is wall-clock time since the process was created,
  // so a change of the system clock shifts it.
  result.elapsedSeconds = (fileTimeUnits(now) - fileTimeUnits(created)) / 10000000;
  result.kernelMs = fileTimeUnits(kernel) / 10000;
  result.userMs = fileTimeUnits(user) / 10000;
  return result;
}

String lowerAscii(String text) {
  for (char& c : text) c = toLowerAscii(c);
  return text;
}

// Names in the call stack: the module of an address, and its symbol when
// the debugging helper knows one.
class AddressNames {
 public:
  AddressNames(const std::vector<ProcessModule>& modules, String ownPath) : modules_(modules), own_(std::move(ownPath)) {
    using Initialize = BOOL(WINAPI*)(HANDLE, const char*, BOOL);
    HMODULE help = loadSystemLibrary("DBGHELP.DLL");
    auto initialize = lookUp<Initialize>(help, "SymInitialize");
    if (initialize && initialize(GetCurrentProcess(), nullptr, TRUE))
      fromAddress_ = lookUp<FromAddress>(help, "SymFromAddr");
  }

  String operator()(uint64_t address) const {
    const ProcessModule* holder = nullptr;
    // Comparing the offset with the size avoids computing base + size, which could overflow for a
    // module at the top of the address space.
    for (const ProcessModule& module : modules_)
      if (address >= module.base && address - module.base < module.size) holder = &module;
    String text = holder ? lowerAscii(holder->name) : String();
    if (!fromAddress_) return text;
    // SYMBOL_INFO with room for 2,000 name characters.
    alignas(8) char buffer[88 + 2000] = {};
    auto* symbol = reinterpret_cast<SYMBOL_INFO_LAYOUT*>(buffer);
    // The helper expects the size of the structure, not of the buffer: the name starts at offset
    // 84, and 8-byte alignment rounds 85 up to 88. The length of the name buffer is given
    // separately.
    symbol->sizeOfStruct = 88;
    symbol->maxNameLen = 2000;
    DWORD64 displacement = 0;
    if (!fromAddress_(GetCurrentProcess(), address, &displacement, symbol)) return text;
    const String name(symbol->name);
    // In the program's own module this symbol name is dropped and the module name stands alone.
    if (name == "CoInitializeEx" && holder && equalsIgnoreCase(holder->path, own_)) return text;
    return text + " " + name;
  }

 private:
  // The layout of the debugging helper's SYMBOL_INFO (88 bytes before the name).
  struct SYMBOL_INFO_LAYOUT {
    ULONG sizeOfStruct;
    ULONG typeIndex;
    ULONG64 reserved[2];
    ULONG index;
    ULONG size;
    ULONG64 modBase;
    ULONG flags;
    ULONG64 value;
    ULONG64 address;
    ULONG registerNumber;
    ULONG scope;
    ULONG tag;
    ULONG nameLen;
    ULONG maxNameLen;
    CHAR name[1];
  };
  using FromAddress = BOOL(WINAPI*)(HANDLE, DWORD64, DWORD64*, SYMBOL_INFO_LAYOUT*);

  // Only a reference, so the list must outlive this object and must not change while it is in use.
  const std::vector<ProcessModule>& modules_;
  String own_;
  FromAddress fromAddress_ = nullptr;
};

// Reads the two words at a frame pointer: the caller's saved frame pointer, then the return
// address. They are pointer-sized, so the second lies 4 or 8 bytes further on.
bool readFrameWords(uint64_t framePointer, uint64_t& next, uint64_t& returnAddress) {
  uintptr_t words[2] = {};
  SIZE_T read = 0;
  // Reading through the system turns a bad frame pointer into a failed call. Dereferencing it
  // directly would raise a second exception while the first is being reported.
  if (!ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(static_cast<uintptr_t>(framePointer)),
                         words, sizeof words, &read) ||
      read != sizeof words)
    return false;
  next = words[0];
  returnAddress = words[1];
  return true;
}

String moduleFileName() {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  return String(buffer, length);
}

}  // namespace

// Collects everything in one pass; a fact that cannot be had keeps its default or stays empty, and
// the report is still made. The modules have to be listed before the stack walk, which takes its
// names from them.
CrashFacts gatherCrashFacts(const CrashRecord& record, uint32_t faultingThread, const InstallState& state) {
  CrashFacts facts;
  facts.productFamily = kProductFamily;
  facts.versionText = String(kInstallerVersion);
  facts.editionName = state.reportSettings.edition;
  facts.threadId = faultingThread;
  facts.mainThreadId = state.mainThreadId;
  facts.times = processTimes();
  facts.operatingSystem = systemName(0);
  RegistryKey explorer;
  if (explorer.open(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Internet Explorer",
                    RegistryOpen::OpenOnly | RegistryOpen::NoPush, RegistryRights::Read))
    facts.internetExplorer = explorer.readText("Version");
  char language[256] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLANGUAGE, language, sizeof language)) facts.language = language;
  facts.locale = GetUserDefaultLCID();
  facts.codePage = GetACP();
  facts.outOfMemoryMet = outOfMemoryMet();
  facts.modules = modulesByToolHelp();
  if (facts.modules.empty()) facts.modules = modulesByProcessStatus();
  // A fatal-error record skips the walk, so its call stack text stays empty.
  if (record.code != kFatalReportCode) {
    const AddressNames names(facts.modules, moduleFileName());
    // The walk gets a reference wrapper, so names is not copied and has to live until the call
    // returns, as it does here.
    facts.callStack = walkCallStack(record.registers[kRegBp], record.registers[kRegIp], record.wide, readFrameWords,
                                    std::cref(names));
  }
  return facts;
}

}  // namespace palisade
