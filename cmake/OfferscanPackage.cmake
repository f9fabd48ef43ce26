# SPDX-License-Identifier: MIT
# What `cmake --install` puts where, and the Debian packages CPack makes of
# it: `runtime` (the programs, their manual pages, the user units, the
# completions, the licence: offerscan), `library` (the shared library:
# liboffercache1) and `development` (liboffercache-dev). Every path comes
# from GNUInstallDirs or a cache variable a packager can set; left empty,
# those are derived from the prefix when the files are installed.

set(OFFERSCAN_SYSTEMD_USER_UNIT_DIR "" CACHE PATH
    "Where the systemd user units go (empty: <prefix>/lib/systemd/user)")
set(OFFERSCAN_BASH_COMPLETION_DIR "" CACHE PATH
    "Where the bash completions go (empty: <prefix>/<datadir>/bash-completion/completions)")
set(OFFERSCAN_ZSH_COMPLETION_DIR "" CACHE PATH
    "Where the zsh completions go (empty: <prefix>/<datadir>/zsh/vendor-completions for /usr, else .../zsh/site-functions)")
set(OFFERSCAN_FISH_COMPLETION_DIR "" CACHE PATH
    "Where the fish completions go (empty: <prefix>/<datadir>/fish/vendor_completions.d)")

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
# The path unit as the tests read it; the service, which names the
# installed program, is made again for the prefix of each install.
foreach(unit offerscan.path offerscan.service)
  configure_file(${PROJECT_SOURCE_DIR}/dist/${unit}.in ${PROJECT_BINARY_DIR}/dist/${unit} @ONLY)
endforeach()
install(CODE "
  set(OFFERSCAN_I_SOURCE_DIR [[${PROJECT_SOURCE_DIR}]])
  set(OFFERSCAN_I_BINARY_DIR [[${PROJECT_BINARY_DIR}]])
  set(OFFERSCAN_I_BINDIR [[${CMAKE_INSTALL_BINDIR}]])
  set(OFFERSCAN_I_DATADIR [[${CMAKE_INSTALL_DATADIR}]])
  set(OFFERSCAN_I_UNIT_DIR [[${OFFERSCAN_SYSTEMD_USER_UNIT_DIR}]])
  set(OFFERSCAN_I_BASH_DIR [[${OFFERSCAN_BASH_COMPLETION_DIR}]])
  set(OFFERSCAN_I_ZSH_DIR [[${OFFERSCAN_ZSH_COMPLETION_DIR}]])
  set(OFFERSCAN_I_FISH_DIR [[${OFFERSCAN_FISH_COMPLETION_DIR}]])
  include([[${PROJECT_SOURCE_DIR}/cmake/OfferscanInstallTime.cmake]])
" COMPONENT runtime)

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
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Each component is staged with DESTDIR and the package's own prefix, so
# that what the install derives from the prefix (the service's ExecStart,
# the zsh directory) is derived from /usr, not from the staging directory.
set(CPACK_SET_DESTDIR ON)

# offerscan: the programs. Its maintainer scripts enable the path unit for
# every user, as Debian enables user units, and take that back on removal.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME offerscan)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "init-system-helpers (>= 1.65)")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/dist/debian/postinst ${PROJECT_SOURCE_DIR}/dist/debian/postrm)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "build the user's service cache
offerscan finds the service providers of the user and the machine and
writes the service cache that applications read to build their Services
menu; offerscan-inspect checks, prints and explains it. A systemd user
unit, enabled for every user, rebuilds the cache when providers change.")

# liboffercache1: the shared library alone. Programs built against it
# depend on the version that brought the newest symbol they use (symbols
# file) or on this one (shlibs); dpkg's ldconfig trigger rebuilds the
# linker's cache.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME liboffercache${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(library_control ${PROJECT_BINARY_DIR}/dist/library)
file(CONFIGURE OUTPUT ${library_control}/triggers CONTENT "activate-noawait ldconfig\n")
file(CONFIGURE OUTPUT ${library_control}/shlibs CONTENT
     "liboffercache ${PROJECT_VERSION_MAJOR} liboffercache${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION})\n")
configure_file(${PROJECT_SOURCE_DIR}/dist/debian/liboffercache${PROJECT_VERSION_MAJOR}.symbols
               ${library_control}/symbols COPYONLY)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${library_control}/triggers ${library_control}/shlibs ${library_control}/symbols)
# CPack's run of dpkg-shlibdeps would also give the package maintainer
# scripts that call ldconfig; its dependencies are found in
# DebianStaging.cmake instead.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "read the service cache
liboffercache reads the service cache that offerscan writes: it checks the
file against every rule of the format and answers what an application asks
when it builds its Services menu.")

# liboffercache-dev: what a program built against the library needs.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liboffercache-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "read the service cache: development files
The header, libraries, pkg-config and CMake files of liboffercache, the
reader of the service cache that offerscan writes.")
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
