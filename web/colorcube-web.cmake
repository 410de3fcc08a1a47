# The browser build of the viewer: colorcube.js and .wasm, with the project's
# own page and its script beside them. The shader files stay separate files
# beside the page (copied above); the page fetches them at start-up into the
# viewer's working folder, so a served folder can change them without a
# rebuild.
target_link_options(colorcube PRIVATE
  # WebGL 1 refuses transposed matrix uploads, which the viewer always makes.
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sENVIRONMENT=web
  # The page writes the fetched shader files before main runs.
  "-sEXPORTED_RUNTIME_METHODS=['FS','addRunDependency','removeRunDependency']")
foreach(file colorcube.html page.js)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/web/${file} ${CMAKE_CURRENT_BINARY_DIR}/${file} COPYONLY)
endforeach()

# Debian's emcc runs its JavaScript optimiser under node with the acorn module
# from Debian's shared module folder, where a node from elsewhere does not look.
if(EXISTS /usr/share/nodejs/acorn)
  set(node_path /usr/share/nodejs)
  if(DEFINED ENV{NODE_PATH})
    string(APPEND node_path ":$ENV{NODE_PATH}")
  endif()
  set_property(TARGET colorcube PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=${node_path}")
endif()
