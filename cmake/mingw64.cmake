# Cross build for 64-bit Windows: Debian's mingw-w64 toolchain (the posix
# thread model, for std::thread), the libraries from Debian's sources built
# into SYKSY_WIN_DEPS by win/deps.sh; programs and tests run under wine
# (win/wine.sh: one wineserver for the whole run, a wine prefix in the build).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../win/wine.sh)

if(SYKSY_WIN_DEPS)
  set(CMAKE_FIND_ROOT_PATH ${SYKSY_WIN_DEPS} /usr/x86_64-w64-mingw32)
  set(ENV{PKG_CONFIG_LIBDIR} ${SYKSY_WIN_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ and thread runtimes linked in: the programs need SDL.dll only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
