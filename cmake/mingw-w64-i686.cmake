# Cross-compiles for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KORVEX_MINGW_TRIPLET i686-w64-mingw32)
find_program(KORVEX_MINGW_CXX ${KORVEX_MINGW_TRIPLET}-g++ NO_CACHE)
if(NOT KORVEX_MINGW_CXX)
  message(FATAL_ERROR "${KORVEX_MINGW_TRIPLET}-g++ is missing: scripts/install-deps windows "
          "installs it (Debian's g++-mingw-w64-i686)")
endif()
set(CMAKE_C_COMPILER ${KORVEX_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KORVEX_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${KORVEX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVEX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes are linked in, so that the programs need only the
# system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
