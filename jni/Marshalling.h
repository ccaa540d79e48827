// Conversions between the library's records and the Java objects of the native methods.
//
// Every class, field and method id is looked up afresh on each call; no global reference is
// kept. Apart from IRRet, which is found by its class path, every class is reached through
// the object handed in, so any class with members of the expected names and signatures
// serves.
//
// None of these functions lets a Java exception stay pending when it can carry on: a field
// or method that the Java class lacks is skipped (its lookup error cleared), and a null
// object reads as an absent one. The only exception left pending is the virtual machine's
// own when the result object itself cannot be made (a broken class path or no memory).
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>

#include "lib/Addr.h"
#include "lib/AddrCollection.h"
#include "lib/Progress.h"
#include "lib/Ret.h"

namespace kelpra::jni {

// The Java result class, in the virtual machine's notation.
inline constexpr const char* kIRRetClass = "com/vexa/sysmgt/arraydesk/dataproc/jni/IRRet";

// A new IRRet carrying the thirteen copied fields of `ret`; lIOCLogInfo is zero-extended to
// the Java long and iSenseCodeQualifier keeps what the Java constructor gave it. Null, with
// the virtual machine's exception pending, when the object cannot be made.
jobject newIRRet(JNIEnv* env, const Ret& ret);

// The address of a TAddr-like object: Addr() with the five int fields copied bit for bit.
// A null object, or a missing field, leaves the id at 255 (none).
Addr toAddr(JNIEnv* env, jobject address);

// What reading a collection object found.
enum class CollectionRead {
    kRead,        // every address is in the collection
    kUnreadable,  // getAddrCount or getAddr is missing or throws, or getAddr answered null
    kTooLong,     // getAddrCount answered more than the limit: no address was asked for
};

// The addresses of a collection object, in index order: getAddrCount() once, then getAddr(i)
// for every i below it (a count of 0 or below gives an empty collection; a null object
// too). A count above `limit` is refused before any getAddr call, so a collection claiming
// billions of entries costs nothing. Unless the answer is kRead, `devices` holds a partial
// list or none, and the caller must not act on it.
CollectionRead toAddrCollection(JNIEnv* env, jobject collection, std::size_t limit, AddrCollection& devices);

// Stores type, logicalDrive, status and percent, in this order, into the object's int fields.
void storeProgress(JNIEnv* env, jobject target, const Progress& progress);

// Stores `value` into the object's int field `name`.
void storeInt(JNIEnv* env, jobject target, const char* name, int32_t value);

// Replaces the object's String field `name` by a new string made from the zero-terminated
// text (a null text stores the empty string). Well-formed UTF-8 arrives whole, characters
// beyond U+FFFF included; each byte that starts no well-formed sequence arrives as '?', as
// in the configuration document, so text from the driver or a device never reaches the
// virtual machine malformed.
void storeString(JNIEnv* env, jobject target, const char* name, const char* text);

}  // namespace kelpra::jni
