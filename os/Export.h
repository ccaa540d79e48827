// KELPRA_EXPORT marks what other native modules may call in the kelpra library.
#pragma once

#if defined(_WIN32)
#define KELPRA_EXPORT __declspec(dllexport)
#else
#define KELPRA_EXPORT __attribute__((visibility("default")))
#endif
