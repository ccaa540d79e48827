# Cross build with the mingw-w64 compilers of the POSIX thread model, whose C++ library has
# std::mutex and std::thread (the win32 model's has neither). Only the lab's driver host
# (emulator/windows/driver), which runs the emulator, is built with it.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
