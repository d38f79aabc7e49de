# CPack pre-build script: removes the .comment section from the package's programs and
# libraries (CPack's own stripping keeps it).
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(NOT IS_SYMLINK "${file}")
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND "${CPACK_SUITE_STRIP}" --remove-section=.comment "${file}"
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "Could not strip ${file}")
      endif()
    endif()
  endif()
endforeach()
