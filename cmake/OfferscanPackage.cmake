# SPDX-License-Identifier: MIT
# What `cmake --install` puts where, and the Debian packages CPack makes of
# it: `runtime` (the programs, their manual pages, the user units, the
# completions, the licence) and `development` (whatever is installed with
# that component). Every path comes from GNUInstallDirs or a cache variable
# a packager can set.

set(OFFERSCAN_SYSTEMD_USER_UNIT_DIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/user"
    CACHE PATH "Where the systemd user units go")
set(OFFERSCAN_BASH_COMPLETION_DIR "${CMAKE_INSTALL_FULL_DATADIR}/bash-completion/completions"
    CACHE PATH "Where the bash completions go")

install(TARGETS offerscan offerscan-inspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# The manual pages carry the project version in their title line; the
# sources leave it out, so that they read the same in place.
foreach(page offerscan.1 offerscan-inspect.1)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "(^|\n)(\\.TH [^\n]*) offerscan \"User Commands\"" "\\1\\2 \"offerscan ${PROJECT_VERSION}\" \"User Commands\""
         versioned "${text}")
  if(versioned STREQUAL text)
    message(FATAL_ERROR "man/${page}: the .TH line does not end in: offerscan \"User Commands\"")
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/man/${page} CONTENT "${versioned}")
  install(FILES ${PROJECT_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endforeach()

# The user units watch the application list of this processor.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" unit_processor)
if(unit_processor MATCHES "^(x86_64|amd64)$")
  set(OFFERSCAN_CPU_SUFFIX ".x86_64")
elseif(unit_processor MATCHES "^i[3-6]86$")
  set(OFFERSCAN_CPU_SUFFIX ".i386")
elseif(unit_processor MATCHES "^(aarch64|arm64)$")
  set(OFFERSCAN_CPU_SUFFIX ".arm64")
elseif(unit_processor MATCHES "^sparc")
  set(OFFERSCAN_CPU_SUFFIX ".sparc")
elseif(unit_processor STREQUAL "m68k")
  set(OFFERSCAN_CPU_SUFFIX "")
else()
  set(OFFERSCAN_CPU_SUFFIX ".${unit_processor}")
endif()
foreach(unit offerscan.path offerscan.service)
  configure_file(${PROJECT_SOURCE_DIR}/dist/${unit}.in ${PROJECT_BINARY_DIR}/dist/${unit} @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/dist/${unit} DESTINATION ${OFFERSCAN_SYSTEMD_USER_UNIT_DIR} COMPONENT runtime)
endforeach()

install(FILES dist/completions/offerscan dist/completions/offerscan-inspect
        DESTINATION ${OFFERSCAN_BASH_COMPLETION_DIR} COMPONENT runtime)

# The licence, as the Debian copyright file of each package.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) [^\n]*\n\n" "" licence_terms "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REGEX REPLACE "\n" "\n " licence_terms "${licence_terms}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/dist/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: offerscan

Files: *
Copyright: 2026 the offerscan authors
License: Expat
 ${licence_terms}
")
install(FILES ${PROJECT_BINARY_DIR}/dist/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# The packages.
get_cmake_property(installed_components COMPONENTS)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME offerscan)
set(CPACK_PACKAGE_VENDOR "the offerscan authors")
set(OFFERSCAN_PACKAGE_MAINTAINER "the offerscan authors <offerscan@example.org>"
    CACHE STRING "The Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${OFFERSCAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${installed_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME offerscan)
# A shared library in the runtime package: the dynamic linker's cache is
# rebuilt through dpkg's ldconfig trigger.
function(offerscan_has_shared_library directory result)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    offerscan_has_shared_library(${subdirectory} found)
    if(found)
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} FALSE PARENT_SCOPE)
endfunction()
offerscan_has_shared_library(${PROJECT_SOURCE_DIR} has_shared_library)
if(has_shared_library)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/dist/triggers CONTENT "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/dist/triggers)
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "build the user's service cache
offerscan finds the service providers of the user and the machine and
writes the service cache that applications read to build their Services
menu; offerscan-inspect checks, prints and explains it. User units of
systemd rebuild the cache when providers change.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME offerscan-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "read the service cache: development files
The header, libraries, pkg-config and CMake files of the reader of the
service cache that offerscan writes.")
# Debian wants compressed manual pages, and a copyright file and a changelog
# in each package's documentation directory.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/dist/changelog CONTENT
"offerscan (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${OFFERSCAN_PACKAGE_MAINTAINER}  ${changelog_date}
")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianStaging.cmake)
set(CPACK_OFFERSCAN_COPYRIGHT_FILE ${PROJECT_BINARY_DIR}/dist/copyright)
set(CPACK_OFFERSCAN_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/dist/changelog)
include(CPack)
