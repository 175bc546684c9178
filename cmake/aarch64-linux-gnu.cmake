# Cross-compiles linetex for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu.
# Tests run under qemu-user (package qemu-user) when it is installed.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The .deb's architecture and the tools that read the target's binaries.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
set(CMAKE_STRIP aarch64-linux-gnu-strip)
find_program(LINETEX_QEMU qemu-aarch64)
if(LINETEX_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LINETEX_QEMU} -L /usr/aarch64-linux-gnu)
endif()
