# The cluster's test (python3 -m stavefix.cluster on Dask distributed): a
# scheduler and two workers on 127.0.0.1, one killed mid-run, against the
# one-machine run. Debian's python3 with python3-distributed and pytest.
if(STAVEFIX_TESTS AND EXISTS /usr/bin/python3 AND NOT STAVEFIX_SANITIZE AND NOT STAVEFIX_TSAN AND NOT STAVEFIX_FUZZ)
  execute_process(COMMAND /usr/bin/python3 -c "import distributed, pytest" RESULT_VARIABLE cluster_untestable
    OUTPUT_QUIET ERROR_QUIET)
  if(NOT cluster_untestable)
    # stavefix.cluster from the package as the build assembles it when the
    # package has an __init__ of its own, else from the sources.
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/python/stavefix/__init__.py)
      set(cluster_pythonpath ${CMAKE_CURRENT_BINARY_DIR}/python)
    else()
      set(cluster_pythonpath ${CMAKE_CURRENT_SOURCE_DIR}/python)
    endif()
    add_test(NAME cluster COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/cluster)
    set_tests_properties(cluster PROPERTIES TIMEOUT 600 ENVIRONMENT
      "PYTHONPATH=${cluster_pythonpath};STAVEFIX_EXE=$<TARGET_FILE:stavefix>;MAKE_PAGE_EXE=$<TARGET_FILE:make_page>")
  endif()
endif()
