// The unhandled-exception filter. It does as little as it can on the
// faulting thread, whose stack may be used up (a stack overflow leaves only a
// few pages): it keeps the exception information in static storage, starts
// a fresh thread for the report and waits for it.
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

// Whatever the filter answers, the process ends after it: first the final
// steps (the firewall authorization goes), on a fresh thread, since the
// faulting one may be short of stack or hold a lock they need, and for a
// bounded time.
LONG endingWith(LONG result) {
  if (HANDLE worker = CreateThread(nullptr, kReportThreadStack, finalStepsThread, nullptr, 0, nullptr)) {
    WaitForSingleObject(worker, kFinalStepsMs);
    CloseHandle(worker);
  }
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
  HANDLE worker = CreateThread(nullptr, kReportThreadStack, reportThread, nullptr, 0, nullptr);
  if (worker) {
    WaitForSingleObject(worker, INFINITE);
    if (!GetExitCodeThread(worker, &result)) result = EXCEPTION_CONTINUE_SEARCH;
    CloseHandle(worker);
  } else {
    // No thread to be had: the report runs here, on what stack is left.
    result = reportThread(nullptr);
  }
  gLastResult = static_cast<int>(result);
  gReportActive = false;
  return endingWith(static_cast<LONG>(result));
}

}  // namespace

void installExceptionFilter(ReportRoutine routine) {
  gRoutine = routine;
  SetUnhandledExceptionFilter(filter);
}

}  // namespace palisade
