// The guard works with a vectored exception handler: when a processor fault
// happens on a thread inside a guard, the handler moves the faulting
// thread's context to a function that jumps back to the guard's start with
// __builtin_longjmp. The jump runs as ordinary code on the faulting stack, so
// no unwinding through the system's exception dispatcher is needed.
#include "lib/fault_guard.h"

#include <windows.h>

#include <cstdint>

#include "lib/run_once_win.h"
#include "lib/thread_slot_win.h"

namespace palisade {

namespace {

// The buffer of __builtin_setjmp: five words.
using JumpBuffer = void* [5];

struct GuardFrame {
  JumpBuffer jump;
  GuardFrame* outer;
#if !defined(_WIN64)
  // 32-bit code keeps its exception handlers in a chain of records on the
  // stack; the records of the abandoned frames must leave the chain.
  void* handlers;
#endif
};

#if !defined(_WIN64)
// The head of the handler chain, the first word of the thread's block.
void* handlerChain() {
  void* head;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}
void setHandlerChain(void* head) { __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }
#endif

ThreadSlot<GuardFrame*> tInnermost;
ThreadSlot<GuardFrame*> tFaulted;

bool isProcessorFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void resumeAtGuard() {
  GuardFrame* frame = tFaulted;
  __builtin_longjmp(frame->jump, 1);
}

LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
  GuardFrame* frame = tInnermost;
  if (!frame || !isProcessorFault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  tFaulted = frame;
  tInnermost = frame->outer;
  CONTEXT* context = info->ContextRecord;
  // Enter resumeAtGuard as if it had been called from the faulting place:
  // an aligned stack with room for a return address.
#if defined(_WIN64)
  context->Rsp = ((context->Rsp - 256) & ~DWORD64(15)) - 8;
  context->Rip = reinterpret_cast<DWORD64>(&resumeAtGuard);
#else
  context->Esp = ((context->Esp - 256) & ~DWORD(15)) - 4;
  context->Eip = reinterpret_cast<DWORD>(&resumeAtGuard);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

void installHandler() {
  static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  runOnce(once, [] { AddVectoredExceptionHandler(1, onException); });
}

}  // namespace

bool runGuarded(FunctionRef<void()> body) {
  installHandler();
  GuardFrame frame;
  frame.outer = tInnermost;
#if !defined(_WIN64)
  frame.handlers = handlerChain();
#endif
  if (__builtin_setjmp(frame.jump) != 0) {
    // Back from a fault: the handler has already left this guard.
#if !defined(_WIN64)
    setHandlerChain(frame.handlers);
#endif
    return false;
  }
  tInnermost = &frame;
  body();
  tInnermost = frame.outer;
  return true;
}

}  // namespace palisade
