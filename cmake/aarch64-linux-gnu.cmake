# Cross build for 64-bit ARM Linux (Debian's g++-aarch64-linux-gnu, or clang++
# with -DCMAKE_CXX_COMPILER=clang++) against a Debian arm64 sysroot; the
# programs run under qemu-user. scripts/arm64 makes the sysroot and uses it:
#   cmake --preset arm64 -DZENTIL_ARM64_SYSROOT=<the unpacked arm64 packages>
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(arm64_triple aarch64-linux-gnu)
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_C_COMPILER ${arm64_triple}-gcc)
  set(CMAKE_CXX_COMPILER ${arm64_triple}-g++)
endif()
# Read by clang only; GCC is a cross compiler by name.
set(CMAKE_C_COMPILER_TARGET ${arm64_triple})
set(CMAKE_CXX_COMPILER_TARGET ${arm64_triple})

set(ZENTIL_ARM64_SYSROOT "" CACHE PATH "Debian arm64 packages unpacked: libc, freeglut, GLEW, GL, X11, libpng, GoogleTest, GLM")
# try_compile projects read this file again; they need the same value.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZENTIL_ARM64_SYSROOT)
set(CMAKE_SYSROOT ${ZENTIL_ARM64_SYSROOT})

# Headers, libraries and packages only from the sysroot, never the host's;
# programs (pkg-config, qemu) from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The host's pkg-config reads the sysroot's .pc files and puts the sysroot
# in front of the paths they name.
set(ENV{PKG_CONFIG_LIBDIR} "${ZENTIL_ARM64_SYSROOT}/usr/lib/${arm64_triple}/pkgconfig:${ZENTIL_ARM64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${ZENTIL_ARM64_SYSROOT}")

# Tests and test discovery run the programs under qemu-user, which loads
# their libraries from the sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${ZENTIL_ARM64_SYSROOT})
