// The Win32 calls the library makes, and nothing more: the registry functions for the SCSI
// device map and the device functions for the miniport driver.
//
// On Windows this is <windows.h>. Elsewhere the same names are declared by os/Win32StandIn.h
// with the same signatures and semantics, and carried out by the current os::Machine. The
// library proper includes this header only and holds no platform #ifdef of its own.
#pragma once

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Declared by the DDK's ntddscsi.h, which the library does not otherwise need.
#ifndef IOCTL_SCSI_MINIPORT
#define IOCTL_SCSI_MINIPORT 0x0004D008
#endif

#else

#include "os/Win32StandIn.h"

#endif
