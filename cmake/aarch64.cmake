# Cross build for 64-bit ARM: Debian's aarch64-linux-gnu toolchain and the
# :arm64 libraries beside the host's (multiarch); programs and tests run
# under qemu-aarch64, which finds the :arm64 C library where the host keeps it.
# SDL's development files are not multiarch: the Makefile unpacks them into
# SYKSY_SDL_ROOT inside the build folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

if(SYKSY_SDL_ROOT)
  set(ENV{PKG_CONFIG_LIBDIR} ${SYKSY_SDL_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${SYKSY_SDL_ROOT})
endif()
