# Cross-building for 64-bit Windows from Linux against this kit, with
# MinGW-w64's POSIX-thread compilers (Debian's g++-mingw-w64-x86-64-posix):
#   cmake -S starter -B build -DCMAKE_TOOLCHAIN_FILE=<this kit>/mingw-w64-x86_64.cmake
# The packages, headers and libraries are found in the kit's own folder;
# cmake/mingw-w64-x86_64.cmake is the toolchain the kit was built with.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_CURRENT_LIST_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/cmake/mingw-w64-x86_64.cmake)
