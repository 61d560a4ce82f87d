// The runtime with a way to make it fault, for the crash handler's tests
// only: this program is built next to the tests and never shipped. With the
// environment variable PALISADE_TEST_FAULT set to "access" (a write to
// address 0), "heap" (the same while the heap locks are held), "divide" (an
// integer division by zero), "stack" (endless recursion), "heap-stack" (the
// same while the heap locks are held), "memory" (an allocation no system can
// satisfy) or "library" (a failure the C++ library reports), the run faults
// at the start of its orderly exit, when the installation has written its
// log and the windows are still open. With "internet" WinINet itself faults
// when it is asked to send a request (its HttpSendRequestA begins with an
// invalid instruction), wherever the run first asks it to. With
// PALISADE_TEST_FIREWALL_RECORD set to a file name, the run's firewall is the
// recording one, which writes every call to that file.
#include <windows.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "app/request_firewall.h"
#include "app/startup.h"
#include "fakes/recording_firewall.h"
#include "lib/fatal.h"

namespace {

volatile bool gNeverTrue = false;

[[gnu::noinline]] int recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (gNeverTrue) return 0;
  return recurse(depth + 1) + frame[0];
}

// The allocators' locks, taken and never given back, as a fault inside an
// allocation leaves them: the process heap's (the system's own allocations)
// and the C runtime's.
void lockHeaps() {
  HeapLock(GetProcessHeap());
  HeapLock(reinterpret_cast<HANDLE>(_get_heap_handle()));
}

void fault(const char* kind) {
  if (std::strcmp(kind, "access") == 0) {
    // Volatile on both sides, or the compiler drops a store it can prove faults.
    volatile int* volatile target = nullptr;
    *target = 1;
  } else if (std::strcmp(kind, "heap") == 0) {
    lockHeaps();
    volatile int* volatile target = nullptr;
    *target = 1;
  } else if (std::strcmp(kind, "heap-stack") == 0) {
    lockHeaps();
    recurse(0);
  } else if (std::strcmp(kind, "divide") == 0) {
    // A dividend the compiler cannot know, or it avoids the division.
    volatile int dividend = 1;
    volatile int zero = 0;
    volatile int quotient = dividend / zero;
    (void)quotient;
  } else if (std::strcmp(kind, "stack") == 0) {
    recurse(0);
  } else if (std::strcmp(kind, "memory") == 0) {
    // More than the address space holds (a 64-bit process has 128 TiB at
    // most, and 64 TiB was sometimes granted); the low bits make the size
    // easy to recognise in the report.
    volatile size_t size = sizeof(void*) > 4 ? size_t(uint64_t(1) << 62 | 0x12345) : size_t(0xFFF12345u);
    char* volatile memory = new char[size];
    memory[0] = 1;
  } else if (std::strcmp(kind, "library") == 0) {
    // A position past the end of a string, which the compiler cannot know.
    volatile size_t position = 8;
    const std::string text = std::string(kind).substr(position);
    gNeverTrue = text.empty();
  }
}

// Makes WinINet's HttpSendRequestA fault at its first instruction (ud2), so
// that whatever thread sends a request through it takes a fault inside the
// system's own code.
void breakInternetSend() {
  HMODULE internet = LoadLibraryExA("WinInet.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  void* send = internet ? reinterpret_cast<void*>(GetProcAddress(internet, "HttpSendRequestA")) : nullptr;
  DWORD previous = 0;
  if (!send || !VirtualProtect(send, 2, PAGE_EXECUTE_READWRITE, &previous)) ExitProcess(3);
  const unsigned char invalidInstruction[2] = {0x0F, 0x0B};
  std::memcpy(send, invalidInstruction, sizeof invalidInstruction);
  VirtualProtect(send, 2, previous, &previous);
  FlushInstructionCache(GetCurrentProcess(), send, 2);
}

char gKind[32];
char gFirewallRecord[MAX_PATH];

std::unique_ptr<palisade::Firewall> recordingFirewall() {
  return std::make_unique<palisade::testsupport::FileRecordingFirewall>(gFirewallRecord);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  const DWORD length = GetEnvironmentVariableA("PALISADE_TEST_FAULT", gKind, sizeof gKind);
  if (length > 0 && length < sizeof gKind) {
    if (std::strcmp(gKind, "internet") == 0) breakInternetSend();
    else palisade::addExitStep(palisade::ExitPhase::Windows, [] { fault(gKind); });
  }
  const DWORD record = GetEnvironmentVariableA("PALISADE_TEST_FIREWALL_RECORD", gFirewallRecord, sizeof gFirewallRecord);
  if (record > 0 && record < sizeof gFirewallRecord) palisade::setRequestFirewallMaker(recordingFirewall);
  palisade::runProcess(instance, commandLine ? commandLine : "");
}
