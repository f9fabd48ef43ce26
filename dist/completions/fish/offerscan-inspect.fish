# SPDX-License-Identifier: MIT
# fish completion for offerscan-inspect: options, then a cache file, or
# directories after --explain; nothing for the value of an option.
complete -c offerscan-inspect -f
complete -c offerscan-inspect -n '__fish_contains_opt explain' -a '(__fish_complete_directories)'
complete -c offerscan-inspect -n 'not __fish_contains_opt explain' -F
complete -c offerscan-inspect -l json -d 'print as JSON'
complete -c offerscan-inspect -l explain -d 'tell what became of every provider of the search'
complete -c offerscan-inspect -l services -d 'the services an application offers for a selection'
complete -c offerscan-inspect -l send -x -d 'a type the selection can be sent as'
complete -c offerscan-inspect -l return -x -d 'a type the application takes back'
complete -c offerscan-inspect -l language -x -d 'a language the titles are wanted in'
complete -c offerscan-inspect -l filters -x -d 'the filters from a type'
complete -c offerscan-inspect -l spell -x -d 'the spell checkers of a language'
complete -c offerscan-inspect -s h -l help -d 'print the help'
complete -c offerscan-inspect -l version -d 'print the version and the cache format'
