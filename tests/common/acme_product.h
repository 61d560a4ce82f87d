// The product of the uninstall-registration tests, on the host and under
// Wine: every field that the Uninstall entry shows is set to a value that
// differs from its default, so that a value written from the wrong field
// shows. Each test adds what only it looks at.
#pragma once

#include "state/install_state.h"

namespace palisade::testproduct {

inline InstallState acmeProduct(const String& keyName, const String& folder) {
  InstallState state;
  state.productName = "Acme Editor";
  state.ownFileName = folder + "\\acme-setup.exe";
  state.installationFolder = folder;
  state.uninstallDataFolder = folder + "\\uninstall";
  state.setupFlags = (1ull << 63) | (1ull << 15) | 4;
  state.sharedFilesText = "\"C:\\Common\\acme.dll \"";
  state.fontList = "\"Acme Sans\" \"acmesans.ttf\" ";
  SetupData& s = state.setup;
  s.uninstallKeyName = keyName;
  s.uninstallerFileName = "uninst.exe";
  s.productVersion = "3.25b";
  s.publisher = "Acme Corp";
  s.productRegistryPath = "Acme\\Editor";
  s.startMenuFolder = "Acme\\Editor";
  s.sharedFolder = "C:\\Common";
  s.firstUninstallBatch = "echo one";
  s.secondUninstallBatch = "echo two";
  s.uninstallDataSubfolder = "uninstall";
  s.shortcutMode = 1;
  s.webAddressAfterUninstallation = "https://acme.example/bye";
  Appearance& a = s.appearance;
  a.displayTitle = "Acme Editor 3";
  a.titleColour = 0x00123456;
  a.topColour = 0x00FFEEDD;
  a.bottomColour = 0x00ABCDEF;
  a.mono = false;
  a.titleSize = 1.5;
  a.copyrightSize = 0.75;
  a.titleShadow = 2;
  a.titlePosition = 5;
  a.copyrightPosition = 6;
  a.titleFont = "Cambria Bold Italic";
  a.taskbarText = "Acme setup";
  a.copyrightText = "(c) Acme";
  a.copyrightFont = "Calibri";
  a.copyrightColour = 0x00FCFDFE;  // blue FC, green FD, red FE
  a.backgroundPicture = "BITMAPBYTES";
  a.pictureSize = 80;
  a.transparentIndex = 3;
  a.stretchMode = 1;
  return state;
}

}  // namespace palisade::testproduct
