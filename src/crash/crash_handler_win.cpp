// The unhandled-exception filter. It keeps the exception information in
// static storage and runs the report on the faulting thread, as long as
// that thread has the stack for it: there the thread's windows go on being
// served by the dialog's loop, and the locks the thread held when it faulted
// (the heaps' locks, inside an allocation) are its own to take again. A
// thread whose stack is used up (a stack overflow leaves only a few pages)
// has the report made on a fresh thread, and waits for it only so long for
// the report to be written: a lock that the faulting thread holds would
// keep the fresh thread waiting for good.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "crash/crash_handler.h"
#include "lib/fatal.h"
#include "lib/worker_threads.h"

namespace palisade {

namespace {

ReportRoutine gRoutine = nullptr;
std::atomic<bool> gReportActive{false};
int gLastResult = 0;

// The exception of the first call, kept for the whole process.
bool gHaveException = false;
EXCEPTION_RECORD gException;
alignas(16) CONTEXT gContext;
DWORD gFaultingThread = 0;

constexpr DWORD kReportThreadStack = 1 << 20;
// How long the process waits for its final steps before it ends all the same.
constexpr DWORD kFinalStepsMs = 10000;
// The stack the report needs (the dialog, the module list, the symbols);
// with less left, the report runs on a fresh thread.
constexpr size_t kReportStackNeeded = 512 * 1024;
// How long a fresh report thread has to write the report. The dialog it
// shows afterwards is the user's, for as long as the user likes.
constexpr DWORD kReportWrittenMs = 30000;

// Set when the report is written (manual reset, made when the filter is
// installed: nothing is allocated once a fault has happened).
HANDLE gReportWritten = nullptr;

// What is left of this thread's stack below the current frame: the stack
// reservation starts at the allocation base of the region that holds it.
size_t stackLeft() {
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  MEMORY_BASIC_INFORMATION region;
  if (!VirtualQuery(reinterpret_cast<const void*>(here), &region, sizeof region)) return 0;
  const auto base = reinterpret_cast<uintptr_t>(region.AllocationBase);
  return here > base ? here - base : 0;
}

CrashRecord recordFrom(const EXCEPTION_RECORD& exception, const CONTEXT& context) {
  CrashRecord record;
  record.code = exception.ExceptionCode;
  record.address = reinterpret_cast<uintptr_t>(exception.ExceptionAddress);
  record.continuable = (exception.ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0;
  if (record.code == EXCEPTION_ACCESS_VIOLATION && exception.NumberParameters >= 1)
    record.writeAccess = exception.ExceptionInformation[0] != 0;
  if (record.code == EXCEPTION_ACCESS_VIOLATION && exception.NumberParameters >= 2)
    record.memoryAddress = exception.ExceptionInformation[1];
  auto& r = record.registers;
  r[kRegFlags] = context.EFlags;
#if defined(_WIN64)
  record.wide = true;
  r[kRegAx] = context.Rax;
  r[kRegBx] = context.Rbx;
  r[kRegCx] = context.Rcx;
  r[kRegDx] = context.Rdx;
  r[kRegDi] = context.Rdi;
  r[kRegSi] = context.Rsi;
  r[kRegIp] = context.Rip;
  r[kRegBp] = context.Rbp;
  r[kRegSp] = context.Rsp;
#else
  r[kRegAx] = context.Eax;
  r[kRegBx] = context.Ebx;
  r[kRegCx] = context.Ecx;
  r[kRegDx] = context.Edx;
  r[kRegDi] = context.Edi;
  r[kRegSi] = context.Esi;
  r[kRegIp] = context.Eip;
  r[kRegBp] = context.Ebp;
  r[kRegSp] = context.Esp;
#endif
  r[kRegCs] = context.SegCs;
  r[kRegDs] = context.SegDs;
  r[kRegEs] = context.SegEs;
  r[kRegFs] = context.SegFs;
  r[kRegGs] = context.SegGs;
  r[kRegSs] = context.SegSs;
  return record;
}

DWORD WINAPI reportThread(void*) {
  const CrashRecord record = recordFrom(gException, gContext);
  return static_cast<DWORD>(gRoutine(record, gFaultingThread));
}

DWORD WINAPI finalStepsThread(void*) {
  runFinalSteps();
  return 0;
}

// Ends the process at once, with the exception's code as its exit code.
// Used when a thread of the filter's did not finish in time: it waits for a
// lock that the faulting thread holds (a heap's, inside an allocation), and
// it may hold the loader's lock meanwhile, which the system's own unwinding
// and crash handling would wait for in turn.
void endNow() { TerminateProcess(GetCurrentProcess(), gException.ExceptionCode); }

// The final steps (the firewall authorization goes), on a fresh thread,
// since the faulting one may be short of stack or hold a lock they need, and
// for a bounded time. False when they did not end in time.
bool finalStepsEnded() {
  HANDLE worker = CreateThread(nullptr, kReportThreadStack, finalStepsThread, nullptr, 0, nullptr);
  if (!worker) return true;
  const bool ended = WaitForSingleObject(worker, kFinalStepsMs) == WAIT_OBJECT_0;
  CloseHandle(worker);
  return ended;
}

// Whatever the filter answers, the process ends after it, and the final
// steps come first. Final steps that do not end in time end the process here.
LONG endingWith(LONG result) {
  if (!finalStepsEnded()) endNow();
  return result;
}

LONG WINAPI filter(EXCEPTION_POINTERS* info) {
  if (!info || !info->ExceptionRecord) return EXCEPTION_CONTINUE_SEARCH;
  if (!gHaveException) {
    gHaveException = true;
    std::memcpy(&gException, info->ExceptionRecord, sizeof gException);
    if (info->ContextRecord) std::memcpy(&gContext, info->ContextRecord, sizeof gContext);
    gFaultingThread = GetCurrentThreadId();
  }
  const DWORD thread = GetCurrentThreadId();
  switch (filterAction(info->ExceptionRecord->ExceptionCode, isWorkerThread(thread), gRoutine != nullptr,
                       gReportActive)) {
    case FilterAction::ContinueSearch:
      return endingWith(EXCEPTION_CONTINUE_SEARCH);
    case FilterAction::EndProcess:
      return endingWith(EXCEPTION_EXECUTE_HANDLER);
    case FilterAction::Report:
      break;
  }
  gReportActive = true;
  DWORD result = EXCEPTION_CONTINUE_SEARCH;
  HANDLE worker = nullptr;
  const bool stackEnough = stackLeft() >= kReportStackNeeded;
  if (stackEnough) {
    // The final steps come before a report on this thread: a fault inside
    // the report ends the process without coming back here (Wine does not
    // call the filter again for it). They run here too: a fresh thread would
    // wait for the locks this thread holds, and hold the loader's lock that
    // the report needs meanwhile.
    runFinalSteps();
  } else {
    worker = CreateThread(nullptr, kReportThreadStack, reportThread, nullptr, 0, nullptr);
  }
  if (worker) {
    const HANDLE waitFor[2] = {worker, gReportWritten};
    const DWORD count = gReportWritten ? 2 : 1;
    const DWORD woken = WaitForMultipleObjects(count, waitFor, FALSE, kReportWrittenMs);
    if (woken == WAIT_OBJECT_0 + 1) WaitForSingleObject(worker, INFINITE);  // the dialog is the user's
    if (woken == WAIT_OBJECT_0 || woken == WAIT_OBJECT_0 + 1) {
      if (!GetExitCodeThread(worker, &result)) result = EXCEPTION_CONTINUE_SEARCH;
    } else {
      // No report in time: the report thread waits for something it will
      // not get, and so would the final steps' thread. The process ends here
      // instead of hanging without a word, on what little stack is left.
      endNow();
      result = EXCEPTION_EXECUTE_HANDLER;
    }
    CloseHandle(worker);
  } else {
    // Stack enough, or no thread to be had: the report runs here.
    result = reportThread(nullptr);
  }
  gLastResult = static_cast<int>(result);
  gReportActive = false;
  return endingWith(static_cast<LONG>(result));
}

}  // namespace

void markCrashReportWritten() {
  if (gReportWritten) SetEvent(gReportWritten);
}

void installExceptionFilter(ReportRoutine routine) {
  if (!gReportWritten) gReportWritten = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  gRoutine = routine;
  SetUnhandledExceptionFilter(filter);
}

}  // namespace palisade
