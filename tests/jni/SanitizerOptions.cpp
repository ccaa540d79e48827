// Linked into the GoogleTest program of the native methods in the sanitizer build only.
//
// The virtual machine the program creates keeps its own heap until the process ends, so the
// leak checker would report the allocations of its libraries (and of the zlib under its jar
// reader); the library's own leaks are still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjvm.so\n"
           "leak:libjava.so\n"
           "leak:libzip.so\n"
           "leak:libz.so.1\n";
}
