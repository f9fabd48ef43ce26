# SPDX-License-Identifier: MIT
# liboffercache: the reader of the cache for the programs that use it, built
# from src/cache as a shared library (with soname) and a static one, with
# its header, pkg-config file and CMake package. Only the offercache_*
# functions are exported, each under the version node that added it
# (offercache.map); the rest stays inside. The library's version is the
# project's: the minor grows with new calls (abi/README.md), the soname
# (the major) only when the ABI breaks. The header states the same version
# to programs (OFFERCACHE_VERSION); the configure stops when they differ.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(OFFERCACHE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(OFFERCACHE_SOVERSION ${PROJECT_VERSION_MAJOR})
file(STRINGS ${PROJECT_SOURCE_DIR}/src/cache/offercache.h header_version
     REGEX "^#define OFFERCACHE_VERSION \"[0-9.]+\"$")
if(NOT header_version STREQUAL "#define OFFERCACHE_VERSION \"${OFFERCACHE_VERSION}\"")
  message(FATAL_ERROR "offercache.h says ${header_version}; the project is ${OFFERCACHE_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/cache/offercache.h)
set(OFFERCACHE_SOURCES
  ${PROJECT_SOURCE_DIR}/src/cache/cache_check.cc ${PROJECT_SOURCE_DIR}/src/cache/cache_location.cc
  ${PROJECT_SOURCE_DIR}/src/cache/offercache_open.cc ${PROJECT_SOURCE_DIR}/src/cache/offercache_report.cc
  ${PROJECT_SOURCE_DIR}/src/cache/offercache_entries.cc ${PROJECT_SOURCE_DIR}/src/cache/offercache_select.cc
  ${PROJECT_SOURCE_DIR}/src/cache/offercache_titles.cc ${PROJECT_SOURCE_DIR}/src/cache/offercache_languages.cc
  ${PROJECT_SOURCE_DIR}/src/cache/language_names.cc ${PROJECT_SOURCE_DIR}/src/cache/offercache_watch.cc)
add_library(offercache SHARED ${OFFERCACHE_SOURCES})
add_library(offercache_static STATIC ${OFFERCACHE_SOURCES})
foreach(target offercache offercache_static)
  target_include_directories(${target}
    PRIVATE ${PROJECT_SOURCE_DIR}/src
    INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src/cache> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME offercache
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
endforeach()
set_target_properties(offercache PROPERTIES
  VERSION ${OFFERCACHE_VERSION}
  SOVERSION ${OFFERCACHE_SOVERSION}
  PUBLIC_HEADER src/cache/offercache.h)
target_link_options(offercache PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/offercache.map)
set_property(TARGET offercache APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/offercache.map)
if(NOT OFFERSCAN_SANITIZE)
  # Every symbol the library needs is resolved when it is linked.
  target_link_options(offercache PRIVATE -Wl,--no-undefined)
endif()

# A program in C links the static library with the C compiler: the C++
# runtime it needs (what the C++ compiler links beyond the C one) goes
# with the target.
set(cxx_runtime ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_ITEM cxx_runtime ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
target_link_libraries(offercache_static INTERFACE ${cxx_runtime})

# Components: `library` is the shared library alone (liboffercache1),
# `development` everything a program built against it needs.
install(TARGETS offercache EXPORT offercacheTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(TARGETS offercache_static EXPORT offercacheTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(EXPORT offercacheTargets NAMESPACE offercache::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/offercache COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/offercacheConfig.cmake.in
  ${PROJECT_BINARY_DIR}/offercacheConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/offercache)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/offercacheConfigVersion.cmake
  VERSION ${OFFERCACHE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/offercacheConfig.cmake ${PROJECT_BINARY_DIR}/offercacheConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/offercache COMPONENT development)
# offercache.pc finds the prefix from where it lies, so that it is right
# wherever the files are installed (--prefix, DESTDIR, a package);
# directories given as absolute paths are written as they are.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(OFFERCACHE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(OFFERCACHE_PC_PREFIX "\${pcfiledir}/${up}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(OFFERCACHE_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(OFFERCACHE_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/offercache.pc.in ${PROJECT_BINARY_DIR}/offercache.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/offercache.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
install(FILES man/offercache.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
