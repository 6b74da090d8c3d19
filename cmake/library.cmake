# The library for other programs: libstavefix.so behind include/stavefix/,
# installed with a CMake package (find_package(stavefix) gives
# stavefix::stavefix) and a pkg-config file; and the Python module.

# The API's own files, built once for the shared library and the Python module.
file(GLOB api_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/api/*.cpp)
add_library(stavefix_api_objects OBJECT ${api_srcs})
target_include_directories(stavefix_api_objects PUBLIC
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>)
target_compile_definitions(stavefix_api_objects PRIVATE STAVEFIX_BUILDING
  STAVEFIX_VERSION="${PROJECT_VERSION}")
target_link_libraries(stavefix_api_objects PUBLIC stavefix_pipeline stavefix_formats stavefix_pdf stavefix_decoded)
set_target_properties(stavefix_api_objects PROPERTIES CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

# Only the public header's names are exported; the subsystems' archives are
# linked in whole where needed and kept out of the symbol table.
add_library(stavefix_shared SHARED $<TARGET_OBJECTS:stavefix_api_objects>)
add_library(stavefix::stavefix ALIAS stavefix_shared)
target_include_directories(stavefix_shared PUBLIC
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# stavefix_lib: the file functions read and write PDF too (poppler and qpdf
# are the library's own, as the Python module's).
target_link_libraries(stavefix_shared PRIVATE stavefix_lib)
target_link_options(stavefix_shared PRIVATE -Wl,--exclude-libs,ALL -Wl,--as-needed)
if(NOT STAVEFIX_SANITIZE AND NOT STAVEFIX_TSAN AND NOT STAVEFIX_FUZZ)
  target_link_options(stavefix_shared PRIVATE -Wl,-z,defs)
endif()
set_target_properties(stavefix_shared PROPERTIES OUTPUT_NAME stavefix EXPORT_NAME stavefix
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

include(CMakePackageConfigHelpers)
set(stavefix_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/stavefix)
install(TARGETS stavefix_shared EXPORT stavefixTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/stavefix DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT stavefixTargets NAMESPACE stavefix:: DESTINATION ${stavefix_cmake_dir})
configure_package_config_file(cmake/stavefixConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/stavefixConfig.cmake INSTALL_DESTINATION ${stavefix_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/stavefixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/stavefixConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/stavefixConfigVersion.cmake DESTINATION ${stavefix_cmake_dir})
# pkg-config: paths relative to the .pc file's prefix, so a moved tree works
# with PKG_CONFIG_PATH pointing into it.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(cmake/stavefix.pc.in ${CMAKE_CURRENT_BINARY_DIR}/stavefix.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/stavefix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Python package (import stavefix): stavefix/__init__.py over the
# compiled stavefix._stavefix, against Debian's python3 and pybind11 (or the
# python3 setup.py runs, which sets Python3_EXECUTABLE).
option(STAVEFIX_PYTHON "Build the Python module" ON)
if(STAVEFIX_PYTHON AND EXISTS /usr/bin/python3 AND NOT Python3_EXECUTABLE)
  # A python3 earlier on PATH (pyenv) may lack NumPy; Debian's has it.
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
if(STAVEFIX_PYTHON)
  find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
  find_package(pybind11 CONFIG QUIET)
endif()
if(STAVEFIX_PYTHON AND Python3_FOUND AND pybind11_FOUND)
  file(GLOB py_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/python/*.cpp)
  pybind11_add_module(stavefix_python MODULE NO_EXTRAS ${py_srcs} $<TARGET_OBJECTS:stavefix_api_objects>)
  target_include_directories(stavefix_python PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(stavefix_python PRIVATE stavefix_lib)
  target_link_options(stavefix_python PRIVATE -Wl,--exclude-libs,ALL)
  set_target_properties(stavefix_python PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # The package in the build folder as it is installed: python/stavefix/.
  set(py_package_dir ${CMAKE_CURRENT_BINARY_DIR}/python/stavefix)
  set_target_properties(stavefix_python PROPERTIES OUTPUT_NAME _stavefix LIBRARY_OUTPUT_DIRECTORY ${py_package_dir})
  file(GLOB py_package_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/python/stavefix/*)
  add_custom_command(TARGET stavefix_python POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${py_package_files} ${py_package_dir}
    COMMENT "The Python package's own files beside the module")
  # Where the interpreter's own install scheme puts a package under the
  # prefix: its platlib relative to the scheme's base (Debian's python3:
  # lib/python3.X/dist-packages, which it searches under /usr/local; an
  # upstream python3: lib/python3.X/site-packages).
  execute_process(COMMAND ${Python3_EXECUTABLE} -c [=[
import os, sysconfig
scheme = sysconfig.get_preferred_scheme("prefix") if hasattr(sysconfig, "get_preferred_scheme") else None
paths = sysconfig.get_paths(scheme) if scheme else sysconfig.get_paths()
print(os.path.relpath(paths["platlib"], paths["data"]))
]=] OUTPUT_VARIABLE py_platlib OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE py_platlib_failed)
  if(py_platlib_failed OR NOT py_platlib OR py_platlib MATCHES "^\\.\\.")
    set(py_platlib ${CMAKE_INSTALL_LIBDIR}/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/site-packages)
  endif()
  set(STAVEFIX_PYTHON_INSTALL_DIR ${py_platlib} CACHE STRING
    "Where the Python package goes, under the prefix (default: the python3's own scheme)")
  install(TARGETS stavefix_python LIBRARY DESTINATION ${STAVEFIX_PYTHON_INSTALL_DIR}/stavefix)
  install(FILES ${py_package_files} DESTINATION ${STAVEFIX_PYTHON_INSTALL_DIR}/stavefix)
  set(stavefix_python_built ON)
endif()

if(STAVEFIX_TESTS)
  # The library against the command line, linked as a program would link it.
  file(GLOB api_test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/api/*.cpp)
  add_executable(test_api ${api_test_srcs})
  target_include_directories(test_api PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(test_api PRIVATE stavefix_shared stavefix_lib stavefix_pagegen GTest::gtest
    GTest::gtest_main)
  target_compile_definitions(test_api PRIVATE TEST_PAGES="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(test_api DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
  if(NOT STAVEFIX_SANITIZE AND NOT STAVEFIX_TSAN AND NOT STAVEFIX_FUZZ)
    add_test(NAME install_library COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/library.sh
      ${CMAKE_BINARY_DIR})
  endif()
endif()

# An instrumented module needs the sanitizer's runtime loaded before Python
# itself; GCC's is one shared library, so it can be preloaded. Python's own
# allocations are never freed at exit, hence no leak check there.
set(python_sanitizer_env "")
set(python_module_testable ${stavefix_python_built})
if(STAVEFIX_SANITIZE OR STAVEFIX_TSAN OR STAVEFIX_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND STAVEFIX_SANITIZE)
    # libstdc++ too, or the runtime's hook on throwing finds no __cxa_throw.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
      OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
      OUTPUT_VARIABLE cxx_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(python_sanitizer_env ";LD_PRELOAD=${asan_runtime}:${cxx_runtime};ASAN_OPTIONS=detect_leaks=0")
  else()
    set(python_module_testable OFF)
  endif()
endif()
if(STAVEFIX_TESTS AND stavefix_python_built AND NOT STAVEFIX_SANITIZE AND NOT STAVEFIX_TSAN AND NOT STAVEFIX_FUZZ)
  # cmake --install and pip install of the package, with Debian's python3
  # (pip builds the whole library from a copy of the tree).
  add_test(NAME install_python COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/python_package.sh
    ${CMAKE_BINARY_DIR})
  set_tests_properties(install_python PROPERTIES TIMEOUT 2400)
endif()
if(STAVEFIX_TESTS AND python_module_testable)
  # The Python module's tests, with Debian's python3 (NumPy, pytest).
  add_test(NAME python_module COMMAND ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/python)
  set_tests_properties(python_module PROPERTIES TIMEOUT 900 ENVIRONMENT
    "PYTHONPATH=${CMAKE_CURRENT_BINARY_DIR}/python;STAVEFIX_TEST_PAGES=${CMAKE_CURRENT_SOURCE_DIR}/tests/data;STAVEFIX_EXE=$<TARGET_FILE:stavefix>;MAKE_PAGE_EXE=$<TARGET_FILE:make_page>${python_sanitizer_env}")
endif()
