#!/usr/bin/env bash
# The source check CI runs before the tests (.ci/run). It prints each finding with its fix and
# exits non-zero when there is one.
#   scripts/check-source.sh [BUILD_DIR]     (default: $OSTREL_BUILD_DIR, else build)
#
#   layout    every C++ file as clang-format lays it out (.clang-format; fit/ has its own)
#   layers    no include, library link or use of a built library's symbols against
#             scripts/layers.txt; every source built into a program or a test
#             (scripts/source-graph.py, reading BUILD_DIR's CMake targets and libraries)
#   rules     no bare error numbers, no new function that returns its error, no new std::any
#             results, no new sleep or fixed-time wait in test code (scripts/source-rules.py)
#
# BUILD_DIR is configured as scripts/test.sh configures it when it has no CMake cache yet; an
# existing one is only refreshed. It needs clang-format and python3 (scripts/install-deps.sh).
set -uo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${1:-${OSTREL_BUILD_DIR:-build}}"
status=0
step() { printf '== %s\n' "$1"; }

step "layout (clang-format)"
mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
# --dry-run prints a warning per line that differs; one finding per file is enough.
unformatted=$(printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" clang-format --dry-run 2>&1 \
  | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  while IFS= read -r f; do
    printf '%s: not laid out as .clang-format says\n    fix: clang-format -i %s\n' "$f" "$f"
  done <<<"$unformatted"
  status=1
fi

step "layers (includes, links, every source in a program or test)"
mkdir -p "$BUILD_DIR/.cmake/api/v1/query"
touch "$BUILD_DIR/.cmake/api/v1/query/codemodel-v2"
if [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
  configure=(cmake "$BUILD_DIR")
else
  configure=(cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${OSTREL_BUILD_TYPE:-RelWithDebInfo}"
    -DOSTREL_BUILD_TESTS=ON -DOSTREL_BUILD_BENCH=ON -DOSTREL_WERROR="${OSTREL_WERROR:-ON}")
fi
if ! log=$("${configure[@]}" 2>&1); then
  printf '%s\n' "$log" | tail -20
  printf 'the configure failed\n    fix: see the CMake messages above\n'
  exit 1
fi
python3 scripts/source-graph.py --build "$BUILD_DIR" || status=1

step "rules (error numbers, error results, std::any results, waits on the clock in tests)"
python3 scripts/source-rules.py || status=1

if [ "$status" -eq 0 ]; then
  echo "check-source: clean"
else
  echo "check-source: findings above (each with its fix)"
fi
exit "$status"
