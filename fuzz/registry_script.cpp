// The registry script of the setup data over arbitrary bytes: the records and
// the data conversion of every type. No fault; every record's text is part
// of the script; numbers convert to their fixed sizes; binary data is either
// the bytes of the hexadecimal pairs or the field as it stands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/registry_script.h"
#include "fuzz_input.h"

using namespace palisade;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string script(fuzzing::inputText(data, size));
  for (const RegistryScriptRecord& record : readRegistryScript(script)) {
    check(!record.text.empty());
    check(record.text.size() <= script.size());
    check(record.keyPath.size() <= record.text.size());
    if (record.kind != RegistryScriptRecord::Kind::Value) continue;
    check(record.data.size() <= record.text.size());
    for (uint32_t type : {record.type, 1u, 2u, 3u, 4u, 11u, 7u}) {
      const String converted = registryValueData(type, record.data);
      if (type == 4) check(converted.size() == 4);
      if (type == 11) check(converted.size() == 8);
      if (type == 3) check(converted == record.data || converted.size() * 2 <= record.data.size());
      if (type == 1 || type == 2 || type == 7) check(converted == record.data);
    }
  }
  String rest;
  if (isAllUsersPath(script, rest)) check(rest.size() + kAllUsersPrefix.size() == script.size());
  return 0;
}
