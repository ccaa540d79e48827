// KELPRA_EXPORT marks what other native modules may call in the kelpra library: the native
// methods and the C++ interface. Everything else is hidden from the shared library's
// dynamic symbols. On Windows the library's own code (and code linked with it statically)
// exports, and a module built against the installed headers imports.
#pragma once

#if defined(_WIN32)
#if defined(KELPRA_BUILDING_LIBRARY)
#define KELPRA_EXPORT __declspec(dllexport)
#else
#define KELPRA_EXPORT __declspec(dllimport)
#endif
#else
#define KELPRA_EXPORT __attribute__((visibility("default")))
#endif
