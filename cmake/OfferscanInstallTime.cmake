# SPDX-License-Identifier: MIT
# Run by `cmake --install` and by CPack, with the prefix of that install in
# CMAKE_INSTALL_PREFIX: the files whose place or text depend on it. A
# directory the packager named at configure time is taken as it is (a
# relative one under the prefix); an empty one is derived here, so that a
# later --prefix or a package puts each file where that prefix's programs
# look. The variables OFFERSCAN_I_* are set by the install rule that
# includes this script.

# offerscan_install_dir(<var> <given> <default>): the absolute directory.
function(offerscan_install_dir var given default)
  if(given STREQUAL "")
    set(given "${default}")
  endif()
  if(NOT IS_ABSOLUTE "${given}")
    set(given "${CMAKE_INSTALL_PREFIX}/${given}")
  endif()
  set(${var} "${given}" PARENT_SCOPE)
endfunction()

# The service runs the program installed with it.
offerscan_install_dir(CMAKE_INSTALL_FULL_BINDIR "${OFFERSCAN_I_BINDIR}" "bin")
configure_file("${OFFERSCAN_I_SOURCE_DIR}/dist/offerscan.service.in"
               "${OFFERSCAN_I_BINARY_DIR}/dist/installed/offerscan.service" @ONLY)
offerscan_install_dir(unit_dir "${OFFERSCAN_I_UNIT_DIR}" "lib/systemd/user")
file(INSTALL DESTINATION "${unit_dir}" TYPE FILE FILES
     "${OFFERSCAN_I_BINARY_DIR}/dist/offerscan.path" "${OFFERSCAN_I_BINARY_DIR}/dist/installed/offerscan.service")

set(completions "${OFFERSCAN_I_SOURCE_DIR}/dist/completions")
offerscan_install_dir(bash_dir "${OFFERSCAN_I_BASH_DIR}" "${OFFERSCAN_I_DATADIR}/bash-completion/completions")
file(INSTALL DESTINATION "${bash_dir}" TYPE FILE FILES
     "${completions}/bash/offerscan" "${completions}/bash/offerscan-inspect")
# zsh as Debian builds it reads packages' completions from vendor-completions
# under /usr and the local ones from site-functions (zsh's own default).
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
  set(zsh_default "${OFFERSCAN_I_DATADIR}/zsh/vendor-completions")
else()
  set(zsh_default "${OFFERSCAN_I_DATADIR}/zsh/site-functions")
endif()
offerscan_install_dir(zsh_dir "${OFFERSCAN_I_ZSH_DIR}" "${zsh_default}")
file(INSTALL DESTINATION "${zsh_dir}" TYPE FILE FILES
     "${completions}/zsh/_offerscan" "${completions}/zsh/_offerscan-inspect")
offerscan_install_dir(fish_dir "${OFFERSCAN_I_FISH_DIR}" "${OFFERSCAN_I_DATADIR}/fish/vendor_completions.d")
file(INSTALL DESTINATION "${fish_dir}" TYPE FILE FILES
     "${completions}/fish/offerscan.fish" "${completions}/fish/offerscan-inspect.fish")
