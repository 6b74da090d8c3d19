# The browser page (web/), built by a WebAssembly build of this same source
# tree (emcmake, cmake/web.cmake) into ${CMAKE_BINARY_DIR}/web, and tested
# in Debian's Chromium. Not in the sanitizer, ThreadSanitizer or fuzz
# builds: the WebAssembly build is the same in all of them.
option(STAVEFIX_WEB "Build the browser page (emscripten) and test it in Chromium" ON)
if(NOT STAVEFIX_WEB OR STAVEFIX_SANITIZE OR STAVEFIX_TSAN OR STAVEFIX_FUZZ)
  return()
endif()

find_program(EMCMAKE_EXE emcmake)
find_program(NPM_EXE npm)
find_program(NODE_EXE node)
find_program(CHROMIUM_EXE chromium)
if(NOT EMCMAKE_EXE OR NOT NPM_EXE OR NOT NODE_EXE OR (STAVEFIX_TESTS AND NOT CHROMIUM_EXE))
  message(FATAL_ERROR "The browser page needs emscripten, node and npm, and its tests chromium: "
    "`bash tools/debian_packages.sh test` installs them; -DSTAVEFIX_WEB=OFF builds without the page.")
endif()

# Debian's emscripten: its JavaScript optimiser finds its modules through
# NODE_PATH; Debian's python3 runs it (not one earlier on PATH); its
# installation is checked once, not at every call.
set(web_env NODE_PATH=/usr/share/nodejs EMSDK_PYTHON=/usr/bin/python3 EMCC_SKIP_SANITY_CHECK=1)
if(CMAKE_GENERATOR MATCHES "Make")
  set(web_build $(MAKE))  # the same job slots as this build
else()
  set(web_build ${CMAKE_COMMAND} --build .)
endif()
include(ExternalProject)
set(STAVEFIX_WEB_DIST_DIR ${CMAKE_BINARY_DIR}/web)
ExternalProject_Add(web
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/web-wasm
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env ${web_env} ${EMCMAKE_EXE} ${CMAKE_COMMAND}
    -S <SOURCE_DIR> -B <BINARY_DIR> -DCMAKE_BUILD_TYPE=Release -DSTAVEFIX_WEB_DIST=${STAVEFIX_WEB_DIST_DIR}
  BUILD_COMMAND ${CMAKE_COMMAND} -E env ${web_env} ${web_build}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

if(STAVEFIX_TESTS)
  # The page in Chromium against the command line; one browser at a time.
  foreach(case same_pixels options pdf messages documents rendered jpeg_scan editing)
    add_test(NAME web_${case} COMMAND ${NODE_EXE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/page_test.mjs ${case})
    set_tests_properties(web_${case} PROPERTIES TIMEOUT 600 RESOURCE_LOCK chromium ENVIRONMENT
      "STAVEFIX_WEB_DIST=${STAVEFIX_WEB_DIST_DIR};STAVEFIX_WEB_SRC=${CMAKE_CURRENT_SOURCE_DIR}/web;CHROMIUM=${CHROMIUM_EXE};STAVEFIX_EXE=$<TARGET_FILE:stavefix>;MAKE_PAGE_EXE=$<TARGET_FILE:make_page>;SCREENSHOT_DIR=${CMAKE_BINARY_DIR}")
  endforeach()
endif()
