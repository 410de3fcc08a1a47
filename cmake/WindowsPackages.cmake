# The Windows development kit, zentil-VERSION-windows-x64-kit.zip, which
# CPack makes (cpack in the build folder, scripts/windows) in one folder of
# that name: the package (install component Unspecified) and component kit,
# freeglut's and GLEW's headers, import libraries, CMake and pkg-config
# packages and DLLs with the MinGW runtime (from ZENTIL_KIT_DEPS), the
# starter, the toolchain files for cross-building from Linux, a note and the
# messages. The kit is left out of cmake --install's whole installation. (The
# viewer's zip, component viewer, is the contents of bin/: scripts/windows
# packs it.)
set(ZENTIL_KIT_DEPS "" CACHE PATH
    "Prefix of the Windows builds of freeglut and GLEW that the development kit holds (empty: no kit)")

if(ZENTIL_KIT_DEPS)
  set(deps ${ZENTIL_KIT_DEPS})
  set(kit COMPONENT kit EXCLUDE_FROM_ALL)
  install(DIRECTORY ${deps}/include/GL DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${kit})
  # GLEW's static library too, which its CMake package names.
  install(FILES ${deps}/lib/libglut.dll.a ${deps}/lib/libglew32.dll.a ${deps}/lib/libglew32.a
          DESTINATION ${CMAKE_INSTALL_LIBDIR} ${kit})
  install(DIRECTORY ${deps}/lib/cmake/FreeGLUT ${deps}/lib/cmake/glew
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake ${kit})
  # Their pkg-config files, relocatable as the package's own is.
  foreach(pc glut glew)
    file(READ ${deps}/lib/pkgconfig/${pc}.pc text)
    string(REGEX REPLACE "(^|\n)prefix=[^\n]*" "\\1prefix=\${pcfiledir}/../.." text "${text}")
    string(REGEX REPLACE "(^|\n)libdir=[^\n]*" "\\1libdir=\${prefix}/lib" text "${text}")
    file(CONFIGURE OUTPUT kit/${pc}.pc CONTENT "${text}" @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kit/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
            ${kit})
  endforeach()
  file(GLOB dlls ${deps}/bin/*.dll)
  install(PROGRAMS ${dlls} DESTINATION ${CMAKE_INSTALL_BINDIR} ${kit})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/starter DESTINATION . ${kit})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kit-README.txt.in kit/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/docs/messages.md kit/messages.md @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kit/README.txt ${CMAKE_CURRENT_BINARY_DIR}/kit/messages.md
          DESTINATION . ${kit})
  # The toolchain file for cross-building from Linux: the build's own, and
  # one beside it that names the kit's folder.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake DESTINATION cmake ${kit})
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/cmake/wine-run DESTINATION cmake ${kit})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/kit-toolchain.cmake DESTINATION .
          RENAME mingw-w64-x86_64.cmake ${kit})

  # The kit is the package as installed with the kit's own files, in one
  # folder: CPack's zip of the two components (cpack in the build folder).
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME Zentil)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME zentil-${PROJECT_VERSION}-windows-x64-kit)
  # Both installed into one tree, each folder once in the zip.
  set(CPACK_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} Zentil Unspecified /
                                   ${PROJECT_BINARY_DIR} Zentil kit /)
  set(CPACK_VERBATIM_VARIABLES ON)
  include(CPack)
endif()
