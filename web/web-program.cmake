# The browser build of a program: one page, NAME.html, made from
# page.html.in and its keys' table, that holds the page's script, the program
# (NAME.js, the .wasm inside it) and its shader files, so that its first frame
# waits for no other request. The shader files also stay beside the page
# (copied with the program): the page fetches them beside its own copies and
# takes them instead where they differ, so a served folder can change them
# without a rebuild.
#   zentil_web_program(TARGET TITLE CANVAS-LABEL DESCRIPTION KEYS-FILE
#                      SHADERS NAME... [DRAG DOWN UP RIGHT LEFT]
#                      [DISPLAY MODE...] [FOLDER DIR])
# DESCRIPTION is the page's one-sentence summary for search results; DRAG
# names the keys that a drag on the canvas types, one for each direction;
# DISPLAY the program's glutInitDisplayMode flags without GLUT_ (RGBA DOUBLE
# DEPTH), from which the page makes the program's WebGL context ahead of it;
# FOLDER the page's folder within the build folder (its top if not given).
function(zentil_web_program target title label description keys)
  cmake_parse_arguments(PARSE_ARGV 5 arg "" "FOLDER" "SHADERS;DRAG;DISPLAY")
  set(page ${PROJECT_BINARY_DIR}/${arg_FOLDER}/${target}.html)
  target_link_options(${target} PRIVATE
    # WebGL 1 refuses transposed matrix uploads, which the programs always make.
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sENVIRONMENT=web
    # The .wasm inside the program's script, which the page holds: one
    # request fewer before the first frame, half a second on a slow link.
    -sSINGLE_FILE=1
    # Compiled as it is instantiated, so that the page can start the program
    # in the task that parsed it and paint its first frame with the page.
    -sWASM_ASYNC_COMPILATION=0
    # Smaller and sooner: no file system (the page hands the program its
    # shader files through shader-files.js), the small allocator, and no
    # WebGL extensions turned on that the programs never use (24 ms of the
    # first frame).
    -sFILESYSTEM=0 --js-library ${PROJECT_SOURCE_DIR}/web/shader-files.js
    -sMALLOC=emmalloc -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
    # The page gives the fetched shader files before main runs.
    "-sEXPORTED_RUNTIME_METHODS=['addRunDependency','removeRunDependency']")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/shader-files.js)
  set(ZENTIL_PROGRAM ${target})
  set(ZENTIL_PAGE_TITLE ${title})
  set(ZENTIL_PAGE_LABEL ${label})
  set(ZENTIL_PAGE_DESCRIPTION ${description})
  file(READ ${keys} ZENTIL_PAGE_KEYS)
  list(JOIN arg_SHADERS " " ZENTIL_PAGE_SHADERS)
  list(JOIN arg_DRAG " " ZENTIL_PAGE_DRAG)
  # The context attributes that Emscripten's GLUT asks for in this mode.
  set(ZENTIL_PAGE_CONTEXT "")
  if(arg_DISPLAY)
    set(attributes "")
    foreach(pair IN ITEMS "alpha:ALPHA" "depth:DEPTH" "stencil:STENCIL" "antialias:MULTISAMPLE")
      string(REPLACE ":" ";" pair "${pair}")
      list(GET pair 0 attribute)
      list(GET pair 1 flag)
      if(flag IN_LIST arg_DISPLAY)
        list(APPEND attributes "\"${attribute}\":true")
      else()
        list(APPEND attributes "\"${attribute}\":false")
      endif()
    endforeach()
    list(JOIN attributes "," ZENTIL_PAGE_CONTEXT)
    set(ZENTIL_PAGE_CONTEXT "{${ZENTIL_PAGE_CONTEXT}}")
  endif()
  set(template ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.page.html)
  configure_file(${PROJECT_SOURCE_DIR}/web/page.html.in ${template} @ONLY)
  zentil_web_page_script()
  # The shader files as the program's folder has them (its shaders target
  # copies them there before the program is linked).
  list(TRANSFORM arg_SHADERS PREPEND $<TARGET_FILE_DIR:${target}>/ OUTPUT_VARIABLE shaders)
  set(inliner ${PROJECT_SOURCE_DIR}/web/inline-page.mjs)
  add_custom_command(OUTPUT ${page}
    COMMAND ${ZENTIL_WEB_NODE} ${inliner} ${template} ${page}
            ${PROJECT_BINARY_DIR}/CMakeFiles/page.js $<TARGET_FILE:${target}> ${shaders}
    DEPENDS ${template} ${inliner} ${PROJECT_BINARY_DIR}/CMakeFiles/page.js ${target} ${shaders}
    COMMENT "Making ${target}.html, its script, program and shaders inline"
    VERBATIM)
  add_custom_target(${target}_page ALL DEPENDS ${page})

  # Debian's emcc runs its JavaScript optimiser under node with the acorn
  # module from Debian's shared module folder, where a node from elsewhere
  # does not look.
  if(EXISTS /usr/share/nodejs/acorn)
    set(node_path /usr/share/nodejs)
    if(DEFINED ENV{NODE_PATH})
      string(APPEND node_path ":$ENV{NODE_PATH}")
    endif()
    set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=${node_path}")
  endif()
endfunction()

# The pages' one script, page.js, minified by terser (from the npm packages
# that scripts/setup installs) where it is there, else as it is, among the
# build's own files: the pages hold it, and nothing serves it alone.
function(zentil_web_page_script)
  if(TARGET zentil_web_page_script)
    return()
  endif()
  find_program(ZENTIL_WEB_NODE node REQUIRED)
  set(terser ${PROJECT_SOURCE_DIR}/node_modules/terser/bin/terser)
  set(script ${PROJECT_SOURCE_DIR}/web/page.js)
  if(EXISTS ${terser})
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/CMakeFiles/page.js
      COMMAND ${ZENTIL_WEB_NODE} ${terser} ${script} --compress --mangle --output ${PROJECT_BINARY_DIR}/CMakeFiles/page.js
      DEPENDS ${script} ${terser}
      COMMENT "Minifying page.js")
  else()
    message(STATUS "page.js goes unminified: no terser in node_modules (scripts/setup node installs it)")
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/CMakeFiles/page.js
      COMMAND ${CMAKE_COMMAND} -E copy ${script} ${PROJECT_BINARY_DIR}/CMakeFiles/page.js
      DEPENDS ${script})
  endif()
  add_custom_target(zentil_web_page_script ALL DEPENDS ${PROJECT_BINARY_DIR}/CMakeFiles/page.js)
endfunction()
