// A companion library that registers: it leaves a mark in the environment
// so the test can see the entry point ran.
#include <cstdlib>

extern "C" long DllRegisterServer() {
  ::setenv("TARVO_TEST_COMPANION_REGISTERED", "1", 1);
  return 0;
}
