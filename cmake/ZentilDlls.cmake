# Copies the DLLs that a Windows program needs beside it, leaving out
# Windows' own: cmake -DPROGRAM=path -DDIRECTORIES=dir|dir... -DPLATFORM=windows+pe
#   -DTOOL=objdump|dumpbin [-DTOOL_COMMAND=path] -P ZentilDlls.cmake
# A DLL found nowhere is left for Windows to name when the program starts.
string(REPLACE "|" ";" directories "${DIRECTORIES}")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM ${PLATFORM})
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL ${TOOL})
if(TOOL_COMMAND)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${TOOL_COMMAND})
endif()
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES ${PROGRAM}
  RESOLVED_DEPENDENCIES_VAR found
  UNRESOLVED_DEPENDENCIES_VAR not_found
  CONFLICTING_DEPENDENCIES_PREFIX conflicting
  PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
  POST_EXCLUDE_REGEXES "[Ss][Yy][Ss][Tt][Ee][Mm]32" "/wine/"
  DIRECTORIES ${directories})
get_filename_component(beside ${PROGRAM} DIRECTORY)
# Programs that share a folder find a DLL twice once one of them has been
# given it: beside them, and where it was copied from. The same file; the
# one elsewhere is copied (the one beside needs no copy).
foreach(name IN LISTS conflicting_FILENAMES)
  foreach(path IN LISTS conflicting_${name})
    get_filename_component(folder ${path} DIRECTORY)
    if(NOT folder STREQUAL beside)
      list(APPEND found ${path})
      break()
    endif()
  endforeach()
endforeach()
foreach(dll IN LISTS found)
  file(COPY ${dll} DESTINATION ${beside})
endforeach()
