# SPDX-License-Identifier: MIT
# Run by CPack on the staged files (one directory per component) before the
# packages are made: manual pages compressed, binaries stripped as Debian
# strips them (CPack's strip keeps the compiler's notes, and leaves the
# static library as it is), the shared library package's dependencies, and
# the copyright file and the changelog in the documentation directory of
# every package.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
find_program(strip_program strip REQUIRED)
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  if(file MATCHES "\\.a$")
    set(how --strip-debug --enable-deterministic-archives)
  else()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    set(how)
    if(file MATCHES "\\.so[.0-9]*$")
      set(how --strip-unneeded)
    endif()
  endif()
  execute_process(COMMAND ${strip_program} --remove-section=.comment --remove-section=.note ${how} "${file}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${file} failed")
  endif()
endforeach()
foreach(file IN LISTS staged)
  if(file MATCHES "/share/man/man[^/]*/[^/]+\\.[0-9][^/]*$" AND NOT file MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip ${file} failed")
    endif()
  endif()
endforeach()

# The shared library's package depends on what its binary needs, found by
# dpkg-shlibdeps as CPack would (which is off for that package: see
# OfferscanPackage.cmake).
file(GLOB_RECURSE libraries LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/library/*.so.*")
list(FILTER libraries EXCLUDE REGEX "\\.so\\.[0-9]+$")
if(libraries)
  # A copy in a tree of the shape dpkg-shlibdeps expects: debian/control
  # beside a package root marked by its DEBIAN directory.
  set(shlibdeps_dir "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/../shlibdeps")
  file(REMOVE_RECURSE "${shlibdeps_dir}")
  file(WRITE "${shlibdeps_dir}/debian/control" "")
  file(MAKE_DIRECTORY "${shlibdeps_dir}/root/DEBIAN")
  file(COPY ${libraries} DESTINATION "${shlibdeps_dir}/root")
  file(GLOB copies "${shlibdeps_dir}/root/*.so.*")
  execute_process(COMMAND dpkg-shlibdeps -O ${copies} WORKING_DIRECTORY "${shlibdeps_dir}"
                  OUTPUT_VARIABLE shlibdeps RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT shlibdeps MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps ${libraries} failed")
  endif()
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()

file(GLOB components RELATIVE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(component IN LISTS components)
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  if(NOT package)
    message(FATAL_ERROR "component ${component} has no package name")
  endif()
  set(doc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  if(NOT EXISTS "${doc}/copyright")
    file(COPY_FILE "${CPACK_OFFERSCAN_COPYRIGHT_FILE}" "${doc}/copyright")
  endif()
  file(COPY_FILE "${CPACK_OFFERSCAN_CHANGELOG_FILE}" "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${doc}/changelog" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${doc}/changelog failed")
  endif()
endforeach()
