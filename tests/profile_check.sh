#!/bin/sh
# SPDX-License-Identifier: MIT
# The profiling build writes gmon.out, and gprof reads call counts from it.
set -eu
profile_binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
HOME="$work" TARN_ROOT="$work" "$profile_binary" -d
test -s gmon.out
gprof -b "$profile_binary" gmon.out | grep -q 'runOfferscan'
