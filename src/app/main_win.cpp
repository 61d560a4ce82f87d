// The process entry: prepares the process, reads the command line and either
// uninstalls a product or reads the payload of its own file and installs.
#include <windows.h>
#include <ole2.h>

#include <cstdlib>

#include "app/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  palisade::runProcess(instance, commandLine ? commandLine : "");
}

// std::terminate's default handler in a static link names the exception's
// type, which brings in the C++ demangler (about 45 KB). Nothing here is
// printed to a console anyway: the process just ends.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
