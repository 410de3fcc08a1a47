# zentil_add_program(NAME SOURCES file... SHADERS file... [COMPONENT component] [NO_INSTALL])
#
# A program on the support package: NAME built from SOURCES and linked to
# Zentil::Zentil, its SHADERS (paths from the calling CMakeLists.txt's
# folder) copied beside it in every build, since it reads them from its
# working folder, and on Windows the DLLs it needs beside it too, so that it
# starts from the build folder. Installed, bin/NAME (bin\NAME.cmd on Windows)
# starts it in the folder that holds it and its shaders, from any folder.
# COMPONENT names the install component; NO_INSTALL leaves it uninstalled.
#
# The program keeps the package's checks (SetUniform's type check, the debug
# checks of Zentil.h) in every build type; -DZENTIL_CHECKS=OFF builds it
# without them (ZENTIL_NO_CHECKS), for speed.
#
# Where the DLLs are looked for: ZENTIL_RUNTIME_DLL_DIRS if set, else the
# compiler's own folder (the MinGW runtime), the bin folder of this package
# and of each CMAKE_FIND_ROOT_PATH and CMAKE_PREFIX_PATH entry, and, cross-
# built, wine's builds of Windows' own DLLs, which are recognised and left out.
include_guard(GLOBAL)
include(GNUInstallDirs)

# The functions below keep the policies of this file, whatever minimum their
# caller asks for: under an older one (CMP0112 OLD, before 3.19) the shaders'
# $<TARGET_FILE_DIR:NAME> would make the shaders' target depend on NAME,
# which depends on it, and generation would stop on the cycle.
cmake_policy(PUSH)
cmake_policy(VERSION 3.24)

set(_zentil_program_files ${CMAKE_CURRENT_LIST_DIR})

function(_zentil_dll_dirs out)
  if(ZENTIL_RUNTIME_DLL_DIRS)
    set(${out} ${ZENTIL_RUNTIME_DLL_DIRS} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(compiler_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
  get_filename_component(package_bin "${_zentil_program_files}/../../../bin" ABSOLUTE)
  set(dirs "")
  set(candidates ${compiler_dir} ${package_bin} ${CMAKE_FIND_ROOT_PATH} ${CMAKE_PREFIX_PATH})
  foreach(dir IN LISTS candidates)
    if(NOT dir MATCHES "/bin$")
      set(dir ${dir}/bin)
    endif()
    file(GLOB dlls ${dir}/*.dll)
    if(dlls)
      list(APPEND dirs ${dir})
    endif()
  endforeach()
  if(CMAKE_CROSSCOMPILING)
    foreach(dir /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib64/wine/x86_64-windows
                /usr/lib/wine/x86_64-windows)
      if(EXISTS ${dir}/kernel32.dll)
        list(APPEND dirs ${dir})
        break()
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES dirs)
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

function(zentil_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_INSTALL" "COMPONENT" "SOURCES;SHADERS")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "zentil_add_program(${name} SOURCES file... SHADERS file...): "
                        "no SOURCES, or words it does not know: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(shaders "")
  foreach(shader IN LISTS arg_SHADERS)
    get_filename_component(shader ${shader} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${shader})
      message(FATAL_ERROR "zentil_add_program(${name}): no shader file ${shader}")
    endif()
    list(APPEND shaders ${shader})
  endforeach()

  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE Zentil::Zentil)
  if(DEFINED ZENTIL_CHECKS AND NOT ZENTIL_CHECKS)
    target_compile_definitions(${name} PRIVATE ZENTIL_NO_CHECKS)
  endif()

  # A target of its own that is always run, so that an edited shader reaches
  # the program's folder even when the program itself is up to date.
  if(shaders)
    add_custom_target(${name}_shaders
      COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${name}>
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${shaders} $<TARGET_FILE_DIR:${name}>
      COMMENT "Shaders of ${name} beside it"
      SOURCES ${shaders}
      VERBATIM)
    add_dependencies(${name} ${name}_shaders)
  endif()

  if(WIN32)
    # The DLLs are read from the program's imports, as its installation
    # reads them (objdump for MinGW, dumpbin for MSVC).
    _zentil_dll_dirs(dll_dirs)
    set(platform ${CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM})
    set(tool ${CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL})
    set(tool_command ${CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND})
    if(NOT platform)
      set(platform windows+pe)
    endif()
    if(NOT tool)
      if(MSVC)
        set(tool dumpbin)
      else()
        set(tool objdump)
      endif()
    endif()
    if(NOT tool_command AND tool STREQUAL "objdump")
      set(tool_command ${CMAKE_OBJDUMP})
    endif()
    string(REPLACE ";" "|" dll_dirs_arg "${dll_dirs}")
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> "-DDIRECTORIES=${dll_dirs_arg}"
              -DPLATFORM=${platform} -DTOOL=${tool} "-DTOOL_COMMAND=${tool_command}"
              -P ${_zentil_program_files}/ZentilDlls.cmake
      COMMENT "DLLs of ${name} beside it"
      VERBATIM)
  endif()

  if(arg_NO_INSTALL OR _ZENTIL_PROGRAM_NO_INSTALL OR EMSCRIPTEN)
    return()
  endif()
  set(component "")
  if(arg_COMPONENT)
    set(component COMPONENT ${arg_COMPONENT})
  endif()
  set(ZENTIL_PROGRAM ${name})
  if(WIN32)
    # One folder that a Windows user can take anywhere: bin\NAME.cmd starts
    # the program in bin\NAME\, which holds it, its shaders and every DLL it
    # needs (Windows looks for DLLs beside the program first).
    set(dir ${CMAKE_INSTALL_BINDIR}/${name})
    # The installation reads the DLLs with the same tool. The install script
    # takes only the top folder's settings of it, which a toolchain file of
    # one's own may leave out: cmake --install then fails with "file unknown
    # error".
    string(CONCAT tool_settings "set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM [[${platform}]])\n"
                         "set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL [[${tool}]])\n")
    if(tool_command)
      string(APPEND tool_settings "set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND [[${tool_command}]])\n")
    endif()
    install(CODE "${tool_settings}" ${component})
    install(TARGETS ${name} RUNTIME_DEPENDENCY_SET zentil_${name}_dlls
            RUNTIME DESTINATION ${dir} ${component})
    # Windows' own DLLs stay out: those in system32, and wine's builds of them
    # when cross-building.
    install(RUNTIME_DEPENDENCY_SET zentil_${name}_dlls
            PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
            POST_EXCLUDE_REGEXES "[Ss][Yy][Ss][Tt][Ee][Mm]32" "/wine/"
            DIRECTORIES ${dll_dirs}
            RUNTIME DESTINATION ${dir} ${component})
    set(launcher ${CMAKE_CURRENT_BINARY_DIR}/zentil-launcher/${name}.cmd)
    configure_file(${_zentil_program_files}/launcher.cmd.in ${launcher} @ONLY NEWLINE_STYLE CRLF)
  else()
    # The program and its shaders in a folder of their own, in the top
    # project's folder under libexec;
    # bin/NAME starts it from there.
    string(TOLOWER ${CMAKE_PROJECT_NAME} project)
    set(dir ${CMAKE_INSTALL_LIBEXECDIR}/${project}/${name})
    install(TARGETS ${name} RUNTIME DESTINATION ${dir} ${component})
    file(RELATIVE_PATH ZENTIL_PROGRAM_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${dir})
    set(launcher ${CMAKE_CURRENT_BINARY_DIR}/zentil-launcher/${name})
    configure_file(${_zentil_program_files}/launcher.in ${launcher} @ONLY)
  endif()
  if(shaders)
    install(FILES ${shaders} DESTINATION ${dir} ${component})
  endif()
  install(PROGRAMS ${launcher} DESTINATION ${CMAKE_INSTALL_BINDIR} ${component})
endfunction()

cmake_policy(POP)
