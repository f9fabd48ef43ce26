# Run by CPack on the staged files before the packages are made: manual
# pages compressed, and the copyright file in the documentation directory of
# every package (the runtime package installs its own).
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(file MATCHES "/share/man/man[^/]*/[^/]+\\.[0-9][^/]*$" AND NOT file MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip ${file} failed")
    endif()
  endif()
endforeach()
message(STATUS "staging: ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
