// The operations that the IR library implements, by name, as IRLib::supportsMethod answers.
// Kept out of the public headers: integrators ask the library object, not this function.
#pragma once

// True exactly when name equals one of the IR library's operations byte for byte. A null
// name is no name.
bool irSupportsMethod(const char* name);
