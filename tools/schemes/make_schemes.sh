#!/usr/bin/env bash
# Writes the shipped sample schemes into Resources/Schemes/ through the program's own scheme
# writer: the steps are listed in Src/Algorithm/tests/AutomationScheme_test.cpp, whose check of
# the shipped files writes them instead when VELMORA_WRITE_SCHEME_SAMPLES names a folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELMORA_BUILD_DIR:-$top/build}
cmake --build "$build" --target Src_Algorithm_headless_tests
mkdir -p "$top/Resources/Schemes"
VELMORA_WRITE_SCHEME_SAMPLES="$top/Resources/Schemes" \
  "$build/Src/Algorithm/Src_Algorithm_headless_tests" --gtest_filter='ShippedSchemes.*'
