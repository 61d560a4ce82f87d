// Manifests that more than one test reads: the builder's tests and the
// schema's, which checks that the schema accepts what the builder accepts.
#pragma once

#include "builder_test_fixture.h"

namespace palisade::testing {

// A manifest that sets something in every table.
inline const char* const kFullManifest = R"(
[product]
name = "Café Tool"
description = "Café Tool, the demo"
version = "2.5.1"
publisher = "Acme"
registry-key = "Acme\\Tool"
master-name = "Acme Suite"

[setup]
flags = ["register-uninstaller", "compress-archive", "verify-checksums", "64-bit", "bit-63"]
options = ["restore-point", "uninstaller-without-payload"]
automatic-mode = "off"
status-pause = 250
shortcut-mode = "all-users"
uninstaller-time = 2023-02-03T04:05:06
install-folder = "%ProgramsDir%\\Tool"
uninstall-data-folder = "Uninstall"
excluded-systems = ["windows-95", "windows-me"]
administrator = "required"
extra-space = 4096
registry-script = "\\HKLM\\Software\\Acme"

[appearance]
title-color = "#102030"
top-color = 255
title-position = "bottom-center"
stretch-mode = "tile"
progress-position = "bottom-right"
copyright-position = "top-right"
copyright-text = "(c) Acme"

[pages]
greeting = "picture"
summary = 0

[texts]
licence-files = ["licence.txt"]
document = "%InstallDir%\\readme.txt"

[batches]
pre-install = "echo pre"
post-install = { file = "post.bat" }

[build]
level = 3
block-size = 2048
file-time = 2022-01-01T00:00:00

[[files]]
source = "app/tool.exe"
kind = "com-server"
overwrite = "if-newer"
flags = ["desktop-shortcut", "permanent"]
attributes = ["read-only", "hidden"]
shortcut-icon = "tool.ico"

[[files]]
source = "docs"
name = "help/docs"
time = "unset"

[[files]]
source = "app/tool.exe"
name = "setup.msi"
kind = "package"
package-option = 7

[[languages]]
name = "English"
strings = { 1 = "Hello <product>", 200 = "extra" }

[[languages]]
name = "Deutsch"
strings = { 0 = "Einrichtung" }

[[shortcuts]]
target = "%InstallDir%\\tool.exe"
start-menu = true
show = "maximized"

[[associations]]
extension = ".acme"
verb = "open"
command = "\"%InstallDir%\\tool.exe\" \"%1\""
default = true

[[uninstall-values]]
name = "HelpLink"
kind = "expandable"
data = "x"

[[registry]]
key = "\\HKCU\\Software\\Acme"
value = "Greeting"
type = "string"
data = "Hello, world"
uninstall = false

[[close-programs]]
class = "AcmeWnd"
mode = "ask"
phases = ["uninstall"]

[[deletions]]
path = "%InstallDir%\\*.tmp"
condition = "size-at-least"
value = 100
flags = ["install", "at-restart"]

[[firewall]]
target = "8080"
name = "Acme server"
protocols = ["tcp", "udp"]

[[firewall]]
target = "%InstallDir%\\tool.exe"
name = "Acme tool"
keep = true
)";

// The input files kFullManifest names.
inline void writeFullManifestInputs(const ManifestFolder& folder) {
  folder.write("app/tool.exe", "MZ tool");
  folder.write("docs/b.txt", "bbb");
  folder.write("docs/a.txt", "aa");
  folder.write("docs/sub/c.txt", "c");
  folder.write("licence.txt", "\xEF\xBB\xBF" "Licence \xE2\x82\xAC 5\n");  // UTF-8 with BOM, a euro sign
  folder.write("post.bat", "echo post\r\n");
}

}  // namespace palisade::testing
