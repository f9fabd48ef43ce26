# SPDX-License-Identifier: MIT
# fish completion for offerscan: options, then directories.
complete -c offerscan -f -a '(__fish_complete_directories)'
complete -c offerscan -s v -d 'print what was found and install the cache'
complete -c offerscan -s d -d 'print what was found; write nothing'
complete -c offerscan -s h -l help -d 'print the usage text'
complete -c offerscan -l version -d 'print the version'
