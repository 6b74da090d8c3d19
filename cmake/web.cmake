# The browser page (WebAssembly, configured with emcmake): the library built
# from the same sources as the tool, without the codecs (the browser decodes
# the pictures), behind the C functions of web/wasm_api.cpp; then web/dist
# with the page, its scripts and pdf-lib from web/node_modules.

set(STAVEFIX_WEB_DIST ${CMAKE_CURRENT_SOURCE_DIR}/web/dist CACHE PATH "Where the page is put together")

file(GLOB api_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/api/*.cpp)
# Not the file functions (read, write, page_count): they are the codecs'.
list(FILTER api_srcs EXCLUDE REGEX "/files\\.cpp$")
add_executable(stavefix_wasm web/wasm_api.cpp ${api_srcs})
target_include_directories(stavefix_wasm PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include
  ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_definitions(stavefix_wasm PRIVATE STAVEFIX_VERSION="${PROJECT_VERSION}")
target_link_libraries(stavefix_wasm PRIVATE stavefix_pipeline stavefix_decoded)
# A factory function for the worker (createStavefix), memory that grows to
# WebAssembly's 4 GiB for a large photo, and no file system.
target_link_options(stavefix_wasm PRIVATE -sMODULARIZE=1 -sEXPORT_NAME=createStavefix
  -sENVIRONMENT=worker -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sFILESYSTEM=0
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString)
set_target_properties(stavefix_wasm PROPERTIES OUTPUT_NAME stavefix SUFFIX .js)

# The libraries of the page and the test driver, as web/package-lock.json
# pins them; npm is asked only when node_modules is missing or older than
# the lock file. In the page, under vendor/: pdf-lib (the PDF of all pages),
# pdf.js (reading PDFs; with its decoders of JBIG2 and JPEG 2000 scans, its
# fonts, CMaps and colour profiles for pages it renders), UTIF and pako
# (reading TIFFs), fast-png with fflate and iobuffer (grey and 1-bit PNGs).
set(web_dir ${CMAKE_CURRENT_SOURCE_DIR}/web)
set(web_modules ${web_dir}/node_modules)
add_custom_command(OUTPUT ${web_modules}/.package-lock.json
  COMMAND npm ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${web_dir}
  DEPENDS ${web_dir}/package.json ${web_dir}/package-lock.json
  COMMENT "npm ci in web/")

file(GLOB web_files CONFIGURE_DEPENDS ${web_dir}/*.html ${web_dir}/*.js ${web_dir}/*.css)
set(vendor ${STAVEFIX_WEB_DIST}/vendor)
add_custom_target(web_dist ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${STAVEFIX_WEB_DIST} ${vendor}/pdfjs ${vendor}/fflate
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_files} ${STAVEFIX_WEB_DIST}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:stavefix_wasm>
    $<TARGET_FILE_DIR:stavefix_wasm>/stavefix.wasm ${STAVEFIX_WEB_DIST}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_modules}/pdf-lib/dist/pdf-lib.min.js
    ${web_modules}/utif/UTIF.js ${web_modules}/pako/dist/pako.min.js ${vendor}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_modules}/pdfjs-dist/build/pdf.min.mjs
    ${web_modules}/pdfjs-dist/build/pdf.worker.min.mjs ${vendor}/pdfjs
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${web_modules}/pdfjs-dist/wasm ${vendor}/pdfjs/wasm
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${web_modules}/pdfjs-dist/standard_fonts ${vendor}/pdfjs/standard_fonts
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${web_modules}/pdfjs-dist/cmaps ${vendor}/pdfjs/cmaps
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${web_modules}/pdfjs-dist/iccs ${vendor}/pdfjs/iccs
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_modules}/fflate/esm/browser.js ${vendor}/fflate
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${web_modules}/fast-png/lib ${vendor}/fast-png
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${web_modules}/iobuffer/lib ${vendor}/iobuffer
  DEPENDS stavefix_wasm ${web_files} ${web_modules}/.package-lock.json
  COMMENT "The page in ${STAVEFIX_WEB_DIST}")
