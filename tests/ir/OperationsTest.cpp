// The library operations end to end against the emulated lab.
#include "tests/ir/LabFixture.h"
