// The machine-dependent JNI types for 64-bit Windows, for building kelpra.dll with a JDK whose
// own machine header is for another system. jni.h includes this file by name, so its
// directory comes first on the include path of the Windows build.
#ifndef KELPRA_OS_JNI_WIN32_JNI_MD_H
#define KELPRA_OS_JNI_WIN32_JNI_MD_H

// Native methods are exported from the DLL; on x86-64 there is one calling convention, so
// the __stdcall below only names it.
#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

// Windows is LLP64: int is 32 bits and long long 64.
typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
