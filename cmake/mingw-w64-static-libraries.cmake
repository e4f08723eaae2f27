# Loaded by the toolchain file after CMake's platform settings: a library found by name is
# its static archive, never an import library (Debian's MinGW-w64 zlib ships both; the
# import library would make the program need zlib1.dll).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
