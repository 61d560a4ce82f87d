// The process entry: prepares the process, reads the command line and either
// uninstalls a product or reads the payload of its own file and installs.
#include <windows.h>
#include <ole2.h>

#include "app/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  palisade::runProcess(instance, commandLine ? commandLine : "");
}
