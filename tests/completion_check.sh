#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completions offer exactly the options each program's usage text
# states, directories where a program takes directories, and files where
# offerscan-inspect takes its cache file.
#   completion_check.sh COMPLETIONS_DIR OFFERSCAN OFFERSCAN_INSPECT
set -euo pipefail
completions=$1 offerscan=$2 inspect=$3
failures=0

# complete <script> <function> <words...>: the candidates for the last word.
complete_words() {
  local script=$1 function=$2
  shift 2
  bash -c 'source "$1"; shift; f=$1; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); "$f"; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$script" "$function" "$@" | sort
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

stated=$("$offerscan" --help 2>&1 >/dev/null | grep -E '^-' | options_of)
expect "offerscan options" "$stated" "$(complete_words "$completions/offerscan" _offerscan offerscan -)"
stated=$("$inspect" --help | grep -E '^(usage: | +)offerscan-inspect|^ +-' | options_of)
expect "offerscan-inspect options" "$stated" \
  "$(complete_words "$completions/offerscan-inspect" _offerscan_inspect offerscan-inspect -)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/abdir"
touch "$work/abfile"
cd "$work"
expect "offerscan directories" "abdir" "$(complete_words "$completions/offerscan" _offerscan offerscan -d ab)"
expect "offerscan-inspect cache file" "$(printf 'abdir\nabfile')" \
  "$(complete_words "$completions/offerscan-inspect" _offerscan_inspect offerscan-inspect ab)"
expect "offerscan-inspect --explain directories" "abdir" \
  "$(complete_words "$completions/offerscan-inspect" _offerscan_inspect offerscan-inspect --explain x ab)"
expect "offerscan-inspect option value" "" \
  "$(complete_words "$completions/offerscan-inspect" _offerscan_inspect offerscan-inspect --send ab)"
exit $((failures > 0))
