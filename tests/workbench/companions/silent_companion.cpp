// A library in the companion's place without the registration entry point.
extern "C" int TarvoTestSilentCompanion() { return 0; }
