// palisade-build: turns a product manifest into an installer and inspects
// existing installers.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: palisade-build MANIFEST.toml -o OUT.exe [--stub RUNTIME.exe]\n"
                "       palisade-build inspect INSTALLER.exe\n");
    return argc < 2 ? 2 : 0;
  }
  std::fprintf(stderr, "palisade-build: building installers is not available yet\n");
  return 2;
}
