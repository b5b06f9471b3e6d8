# Cross-compiling for 64-bit ARM Linux (a Raspberry Pi on a 64-bit Debian or
# Raspberry Pi OS) with Debian's aarch64 toolchain and the arm64 libraries
# installed beside the machine's own (multiarch):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# scripts/test.sh --arm64 installs what it needs, builds, runs every test
# under qemu-user and packages the result.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# Libraries, their headers and CMake files are found in the arm64 multiarch
# folders (/usr/lib/aarch64-linux-gnu); programs (python3, the tools) are
# the build machine's own.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# pkg-config reads the arm64 libraries' files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The test binaries, and the programs the tests start, run in the user-mode
# emulator.  It takes the arm64 loader and libraries from where multiarch
# installed them (/lib/ld-linux-aarch64.so.1), the same packages a Pi has;
# the cross toolchain's own copies are for linking only (a fork under the
# emulator never returns in a program loaded from them).
find_program(TAVRO_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(TAVRO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVRO_QEMU_AARCH64})
endif()
