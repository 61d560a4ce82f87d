// Entry of the Windows tests.
#include <windows.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // A crashing program under test must fail its test, not open a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
