// Leak checking under the sanitizer build: fontconfig and D-Bus keep caches for the life of
// the process that they never free; those are not leaks of ours.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
