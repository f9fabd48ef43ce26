# SPDX-License-Identifier: MIT
# Helpers shared by the build: source lists per folder and libraries built
# twice, plain and with gprof instrumentation.

# offerscan_sources(<var> <dir> <pattern>): the sources of <dir> matching
# <pattern>, without the unit tests that live beside them.
function(offerscan_sources var dir pattern)
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${pattern})
  list(FILTER found EXCLUDE REGEX "_test\\.cc$")
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# offerscan_library(<name> SOURCES ... [LINK ...] [EXTERNAL ...]): a static
# library <name> and, when profiling is on, <name>_pg compiled with -pg and
# linked against the _pg variants of its LINK libraries. Both variants link
# the EXTERNAL libraries as they are.
function(offerscan_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;EXTERNAL" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINK} ${ARG_EXTERNAL})
  if(OFFERSCAN_PROFILE)
    add_library(${name}_pg STATIC ${ARG_SOURCES})
    target_include_directories(${name}_pg PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${name}_pg PRIVATE -pg)
    set(pg_links)
    foreach(lib IN LISTS ARG_LINK)
      list(APPEND pg_links ${lib}_pg)
    endforeach()
    target_link_libraries(${name}_pg PUBLIC ${pg_links} ${ARG_EXTERNAL})
  endif()
endfunction()
