# Cross build for Windows x86-64 with Debian's mingw-w64 (POSIX thread flavour: the win32 flavour
# has no std::thread), tested under Wine.
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The libraries come from scripts/build-windows-deps.sh; RQ7150_WINDOWS_DEPS names their prefix
# (default: build/windows-deps/current of this source tree).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(rq7150_cross x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${rq7150_cross}-gcc-posix)
set(CMAKE_CXX_COMPILER ${rq7150_cross}-g++-posix)
set(CMAKE_RC_COMPILER ${rq7150_cross}-windres)
set(CMAKE_AR ${rq7150_cross}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${rq7150_cross}-ranlib CACHE FILEPATH "")

if(NOT RQ7150_WINDOWS_DEPS)
  if(DEFINED ENV{RQ7150_WINDOWS_DEPS})
    set(RQ7150_WINDOWS_DEPS "$ENV{RQ7150_WINDOWS_DEPS}")
  else()
    get_filename_component(RQ7150_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/current" ABSOLUTE)
  endif()
endif()
set(RQ7150_WINDOWS_DEPS "${RQ7150_WINDOWS_DEPS}" CACHE PATH "Prefix of the Windows libraries (scripts/build-windows-deps.sh)")
# try_compile projects read the toolchain again; they need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RQ7150_WINDOWS_DEPS)

# Libraries, headers and packages from the mingw sysroot and our prefix only, never the host's;
# programs (wine, code generators) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${rq7150_cross} "${RQ7150_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config likewise: only the prefix's own package files, none of the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${RQ7150_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained executable: no libgcc, libstdc++ or winpthread DLLs to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows executables built here run under Wine: tests, test discovery and build-time tools.
# A prefix of the build's own unless WINEPREFIX names one; Wine's debug chatter off.
if(DEFINED ENV{WINEPREFIX})
  set(rq7150_wine_prefix "$ENV{WINEPREFIX}")
else()
  set(rq7150_wine_prefix "${CMAKE_BINARY_DIR}/wineprefix")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${rq7150_wine_prefix} WINEDEBUG=-all WINEARCH=win64 wine)
