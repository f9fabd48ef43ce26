#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The completions of bash, zsh and fish offer exactly the options each
# program's usage text states, directories where a program takes
# directories, files where offerscan-inspect takes its cache file, and
# nothing for the value of an option.
#   completion_check.sh COMPLETIONS_DIR OFFERSCAN OFFERSCAN_INSPECT
# COMPLETIONS_DIR holds bash/, zsh/ and fish/ as dist/completions does.
set -euo pipefail
completions=$(cd "$1" && pwd) offerscan=$2 inspect=$3
here=$(cd "$(dirname "$0")" && pwd)
failures=0

# <shell>_complete <line>: the candidates for the last word of line, sorted.
bash_complete() {
  local words
  read -ra words <<<"$1"
  bash -c 'source "$1"; shift; f=_${1//-/_}; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); "$f"; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$completions/bash/${words[0]}" "${words[@]}" | sed '/^$/d' | sort
}
zsh_complete() {
  timeout 30 zsh -f "$here/zsh_complete.zsh" "$completions/zsh" "$1"
}
fish_complete() {
  local program=${1%% *}
  # Candidates come with a tab and a description, directories with a slash.
  fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$completions/fish/$program.fish" "$1" |
    sed -E 's/\t.*//; s|/$||' | sort
}

expect() {
  local what=$1 want=$2 got=$3
  if [[ "$want" != "$got" ]]; then
    echo "FAIL: $what: want [$(echo $want)], got [$(echo $got)]"
    failures=$((failures + 1))
  fi
}

# The options a usage text states: every word that starts with "-" at the
# start of a line or after "[", "|" or ",".
options_of() {
  grep -oE '(^|[[|,] *| )-{1,2}[a-z]+' | grep -oE -- '-{1,2}[a-z]+' | sort -u
}
offerscan_options=$("$offerscan" --help 2>&1 >/dev/null | grep -E '^-' | options_of)
inspect_options=$("$inspect" --help | grep -E '^(usage: | +)offerscan-inspect|^ +-' | options_of)
[[ -n "$offerscan_options" && -n "$inspect_options" ]] || { echo "FAIL: no options in the usage texts"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/abdir"
touch "$work/abfile"
cd "$work"
for shell in bash zsh fish; do
  command -v "$shell" >/dev/null || { echo "FAIL: $shell is not installed"; failures=$((failures + 1)); continue; }
  c=${shell}_complete
  expect "$shell: offerscan options" "$offerscan_options" "$($c 'offerscan -')"
  expect "$shell: offerscan-inspect options" "$inspect_options" "$($c 'offerscan-inspect -')"
  expect "$shell: offerscan directories" "abdir" "$($c 'offerscan -d ab')"
  expect "$shell: offerscan-inspect cache file" "$(printf 'abdir\nabfile')" "$($c 'offerscan-inspect ab')"
  expect "$shell: offerscan-inspect --explain directories" "abdir" "$($c 'offerscan-inspect --explain x ab')"
  expect "$shell: offerscan-inspect option value" "" "$($c 'offerscan-inspect --send ab')"
done
exit $((failures > 0))
