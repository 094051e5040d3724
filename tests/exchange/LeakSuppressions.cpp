// Leak checking under the sanitizer build. fontconfig and D-Bus keep caches for the life of
// the process that they never free. The UNO runtime does the same with the type
// descriptions (and their names) that its bridges look up: the runtime is never torn down,
// so they stay until exit. None of these are leaks of ours.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libuno_cppu.so\n"
           "leak:libuno_sal.so\n";
}
