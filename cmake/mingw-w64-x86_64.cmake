# Cross build for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix).
#   scripts/build-windows-deps.sh
#   cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DWINDLASS_WINDOWS_DEPS=build-mingw/deps
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The POSIX-threads variant: the win32-threads one has no std::thread.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The prefix of the third-party libraries built by scripts/build-windows-deps.sh.
if(NOT WINDLASS_WINDOWS_DEPS AND DEFINED ENV{WINDLASS_WINDOWS_DEPS})
    set(WINDLASS_WINDOWS_DEPS "$ENV{WINDLASS_WINDOWS_DEPS}")
endif()
set(WINDLASS_WINDOWS_DEPS "${WINDLASS_WINDOWS_DEPS}" CACHE PATH
    "prefix of the Windows builds of the third-party libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WINDLASS_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(WINDLASS_WINDOWS_DEPS)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${WINDLASS_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the target's files: the prefix's (static libraries, see the script)
# and Debian's MinGW-w64 zlib.
set(ENV{PKG_CONFIG_LIBDIR}
    "${WINDLASS_WINDOWS_DEPS}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
# Libraries found by name (find_library, pkg-config's -l flags) are static archives.
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static-libraries.cmake")

# One self-contained .exe: no libstdc++, libgcc or winpthread DLLs to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the test programs through Wine. Debian's wine64 package installed without
# its recommends has no `wine` on PATH; the loader itself is this one.
set(WINDLASS_WINE "/usr/lib/wine/wine64" CACHE FILEPATH "Wine loader that runs the tests")
set(CMAKE_CROSSCOMPILING_EMULATOR "${WINDLASS_WINE}")
