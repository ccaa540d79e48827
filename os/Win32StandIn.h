// The Win32 subset of os/Win32.h for systems other than Windows.
//
// Types, constants and functions keep their Windows names, widths and semantics, so that the
// library's registry and device code is the same on every system:
//   - DWORD is 32 bits, LONG a signed 32-bit value, BOOL an int;
//   - the registry functions answer a Windows error code and leave the thread's last error
//     alone; the device functions answer FALSE or INVALID_HANDLE_VALUE and set it;
//   - keys are opened relative to a parent key, paths compared without regard to case;
//   - RegQueryValueExA with null data answers the value's size; a buffer too small answers
//     ERROR_MORE_DATA with the size needed;
//   - RegEnumKeyExA takes the name buffer's size in characters, terminator included, and
//     answers the name's length without it; a name that does not fit answers ERROR_MORE_DATA,
//     an index past the last subkey ERROR_NO_MORE_ITEMS.
// Everything is carried out by os::currentMachine() (os/Machine.h).
#pragma once

#include <cstdint>

using DWORD = uint32_t;
using LONG = int32_t;
using BOOL = int;
using BYTE = uint8_t;
using CHAR = char;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using HANDLE = void*;
using REGSAM = DWORD;

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Error codes.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;

// Registry.
extern HKEY const HKEY_LOCAL_MACHINE;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LONG RegCloseKey(HKEY hKey);

// Devices.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD IOCTL_SCSI_MINIPORT = 0x0004D008;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Opens "\\.\ScsiN:" (the prefix compared without regard to case); any other name fails with
// ERROR_FILE_NOT_FOUND, as does a port the machine does not have.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                   HANDLE hTemplateFile);
// Only IOCTL_SCSI_MINIPORT is known, on a handle opened for reading and writing.
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer,
                     DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped);
// Closes a port device or a mutex handle.
BOOL CloseHandle(HANDLE hObject);

// Synchronisation: only the named mutex of the host-wide operation lock (os/HostLock.h). Every
// such mutex stands for the current machine's operation lock; waits and releases go to it.
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
// A mutex made with bInitialOwner FALSE; a null name fails with ERROR_INVALID_PARAMETER.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// On a mutex handle only: WAIT_OBJECT_0 once the calling thread holds the lock, WAIT_TIMEOUT
// when dwMilliseconds passed first; WAIT_FAILED (with the last error) for any other handle,
// and with ERROR_NOT_ENOUGH_MEMORY when memory ran out on the way (the lock is not held then).
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Gives back one wait of the calling thread; FALSE with ERROR_NOT_OWNER when it holds none.
BOOL ReleaseMutex(HANDLE hMutex);

// The calling thread's last error.
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
