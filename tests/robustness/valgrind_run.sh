#!/usr/bin/env bash
# Runs GoogleTest programs under Valgrind's memcheck: any invalid access,
# use of undefined memory or leak fails. Arguments: pairs of a test program
# and its --gtest_filter. Exit 77 (skipped) when valgrind is not installed.
set -u
if ! command -v valgrind >/dev/null 2>&1; then
  echo "SKIPPED: valgrind not found; the memcheck run needs it"
  exit 77
fi
status=0
while [ $# -ge 2 ]; do
  program=$1 filter=$2
  shift 2
  echo "== memcheck: $(basename "$program") --gtest_filter=$filter"
  if ! valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
      --track-origins=yes -q "$program" --gtest_filter="$filter" --gtest_brief=1; then
    echo "FAIL: memcheck found a fault in $(basename "$program")"
    status=1
  fi
done
exit $status
