// palisade-build on Windows: the command line comes in UTF-16 and goes on in
// UTF-8, the form of every path and text inside the builder (files are
// opened through the UTF-16 calls again), and the console shows the UTF-8
// that the messages are written in.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "builder/run_builder.h"
#include "lib/text.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(palisade::utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(argv[i]))));
  }
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  // The console's code page belongs to the console, which outlives this
  // program: it is given back as it was.
  const UINT consolePage = GetConsoleOutputCP();
  if (consolePage != 0) SetConsoleOutputCP(CP_UTF8);
  const int status = palisade::builder::runBuilder(argc, pointers.data());
  if (consolePage != 0) SetConsoleOutputCP(consolePage);
  return status;
}
