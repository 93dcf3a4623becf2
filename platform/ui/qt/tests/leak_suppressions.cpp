// Qt keeps fontconfig's parsed configuration and the D-Bus connection's read
// buffer until the process ends; the leak checker of sanitizer builds is told
// to skip them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
