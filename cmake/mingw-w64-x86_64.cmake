# Cross build for 64-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-x86-64-posix);
# the results run under wine. scripts/windows uses it:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DZENTIL_WINDOWS_DEPS=<prefix with freeglut, GLEW, GoogleTest and GLM for Windows> \
#         [-DZENTIL_WINEPREFIX=<wine prefix for the tests>]
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZENTIL_MINGW_TRIPLE x86_64-w64-mingw32)
# The -posix compilers: their libstdc++ has std::thread, which GoogleTest uses.
set(CMAKE_C_COMPILER ${ZENTIL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZENTIL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZENTIL_MINGW_TRIPLE}-windres)

set(ZENTIL_WINDOWS_DEPS "" CACHE PATH "Prefix holding freeglut, GLEW, GoogleTest and GLM built for Windows")
set(ZENTIL_WINEPREFIX "" CACHE PATH "Wine prefix in which the test programs run (wine's default if empty)")
# try_compile projects read this file again; they need the same values.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZENTIL_WINDOWS_DEPS ZENTIL_WINEPREFIX)

# Headers, libraries and packages only from the MinGW sysroot and the
# dependency prefix, never the host's; programs (wine, objdump) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ZENTIL_MINGW_TRIPLE} ${ZENTIL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# FindGLUT asks pkg-config first, which would answer with the host's freeglut.
set(ENV{PKG_CONFIG_LIBDIR} "${ZENTIL_WINDOWS_DEPS}/lib/pkgconfig")

# Which DLLs the installed viewer needs is read from its imports with objdump.
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${ZENTIL_MINGW_TRIPLE}-objdump)
# Where those DLLs are found: the dependency prefix, which also holds the
# MinGW runtime, and wine's builds of Windows' own DLLs, which are found only
# to be recognised and left out.
set(ZENTIL_RUNTIME_DLL_DIRS ${ZENTIL_WINDOWS_DEPS}/bin)
foreach(dir /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib64/wine/x86_64-windows
            /usr/lib/wine/x86_64-windows)
  if(EXISTS ${dir}/kernel32.dll)
    list(APPEND ZENTIL_RUNTIME_DLL_DIRS ${dir})
    break()
  endif()
endforeach()

# Tests and test discovery run the programs under wine, through wine-run, which
# says so when one cannot start: no debug chatter but a DLL that cannot be
# loaded, no offer to download Mono or Gecko, and the DLLs found in the
# dependency prefix (Z: is the host's root).
set(zentil_wine_env "WINEDEBUG=-all,err+module" "WINEDLLOVERRIDES=mscoree,mshtml="
    "WINEPATH=Z:${ZENTIL_WINDOWS_DEPS}/bin")
if(ZENTIL_WINEPREFIX)
  list(APPEND zentil_wine_env "WINEPREFIX=${ZENTIL_WINEPREFIX}")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env ${zentil_wine_env} ${CMAKE_CURRENT_LIST_DIR}/wine-run)
unset(zentil_wine_env)
