# Cross-compiles linetex.exe for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64), linked statically so it needs no runtime DLL.
# Tests run under Wine when it is installed.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Without -static the program fails silently where the C++ runtime DLL is missing.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
find_program(LINETEX_WINE wine)
if(LINETEX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LINETEX_WINE})
endif()
