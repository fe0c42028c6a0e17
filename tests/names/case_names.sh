#!/usr/bin/env bash
# Every test's name as CTest lists it, the name each line of a run shows
# (padded with dots to the longest one): at most 150 characters, so that a
# line stays under 200, and a parameterised case named for what it checks
# (tests/common/case_name.h), not by its index or a dump of its parameter.
#   case_names.sh CTEST BUILD_DIR
set -euo pipefail
ctest=$1 build=$2
names=$("$ctest" --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
if [[ -z $names ]]; then
  echo "no tests listed in $build"
  exit 1
fi
faults=0
while IFS= read -r name; do
  if (( ${#name} > 150 )); then
    echo "longer than 150 characters (${#name}): $name"
    faults=$((faults + 1))
  fi
  if [[ $name == *"GetParam()"* || $name == *"-byte object"* ]]; then
    echo "the parameter's value in the name: $name"
    faults=$((faults + 1))
  elif [[ $name =~ /[0-9]+$ ]]; then
    echo "a case named by its index: $name"
    faults=$((faults + 1))
  fi
done <<<"$names"
echo "$(wc -l <<<"$names") names, $faults faults"
(( faults == 0 ))
