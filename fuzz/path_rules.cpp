// The path rules over arbitrary 8-bit paths (they come from the setup data
// and the uninstall data): no fault, and the parts and conversions keep
// their promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/path.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

namespace {

std::u16string toWide1252(std::string_view text) { return cp1252ToUtf16(text); }
String toAnsi1252(std::u16string_view text) {
  String out;
  utf16ToCp1252(text, out);
  return out;
}

bool hasLoneSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path(fuzzing::inputText(data, size));
  for (uint32_t flags = 0; flags < 8; ++flags) isValidPath(path, flags);
  isAbsolutePath(path);
  char drive = driveOf(path);
  check(drive == 0 || (drive >= 'A' && drive <= 'Z'));

  String folder = folderOf(path);
  String name = fileNameOf(path);
  check(folder.size() <= path.size());
  check(path.compare(0, folder.size(), folder) == 0);
  check(name.find('\\') == String::npos);
  if (path.find('\\') != String::npos) check(joinPath(folder, name).size() <= path.size() + 2);

  // An 8-bit path outside the UTF-8 convention survives the trip to UTF-16.
  std::u16string wide = pathToWide(path, toWide1252);
  if (!isUtf8Path(path)) check(pathFromWide(wide, toWide1252, toAnsi1252) == path);
  // Any well-formed UTF-16 path survives the trip to 8 bits ("|" cannot
  // begin a real path: it is no file-name character).
  if (!hasLoneSurrogate(wide) && (wide.empty() || wide[0] != u'|')) {
    String eightBit = pathFromWide(wide, toWide1252, toAnsi1252);
    check(pathToWide(eightBit, toWide1252) == wide);
  }
  return 0;
}
