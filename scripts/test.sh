#!/usr/bin/env bash
# Sets up the machine (unless OSTREL_SKIP_DEPS=1), builds everything with warnings as errors
# (OSTREL_WERROR=0 turns that off), runs every test and makes and checks the Debian package
# (scripts/package.sh; OSTREL_SKIP_PACKAGE=1 skips it).
#   scripts/test.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${OSTREL_SKIP_DEPS:-0}" != "1" ]; then
  scripts/install-deps.sh
fi

BUILD_DIR="${OSTREL_BUILD_DIR:-build}"
# The debug information is kept compressed (-gz) in the objects, programs and installed copies,
# and test and benchmark programs are built without it (OSTREL_TEST_DEBUG_INFO=ON keeps it,
# cmake/Ostrel.cmake): the whole build with its tests then takes about 5 GB of disk instead of
# over 30 GB.
compressed_debug=(
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g -gz -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -gz -DNDEBUG"
  -DCMAKE_EXE_LINKER_FLAGS_RELWITHDEBINFO=-gz -DCMAKE_SHARED_LINKER_FLAGS_RELWITHDEBINFO=-gz
  -DCMAKE_MODULE_LINKER_FLAGS_RELWITHDEBINFO=-gz)
# Links with debug information take a few GB each: as many at once as the memory holds at about
# 3 GB a link (OSTREL_LINK_JOBS sets it), so the kernel does not kill linkers on a machine with
# many cores and little memory.
available_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
link_jobs="${OSTREL_LINK_JOBS:-$(( available_kb / (3 * 1024 * 1024) ))}"
[ "$link_jobs" -ge 1 ] 2>/dev/null || link_jobs=1
[ "$link_jobs" -le "$(nproc)" ] || link_jobs="$(nproc)"
# The layer check of the built tree (the test source_layers_built) reads CMake's file API, which
# answers a query only in a run that finds the query when it starts.
mkdir -p "$BUILD_DIR/.cmake/api/v1/query"
touch "$BUILD_DIR/.cmake/api/v1/query/codemodel-v2"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${OSTREL_BUILD_TYPE:-RelWithDebInfo}" "${compressed_debug[@]}" \
  -DCMAKE_JOB_POOLS="link=$link_jobs" -DCMAKE_JOB_POOL_LINK=link \
  -DOSTREL_BUILD_TESTS=ON -DOSTREL_BUILD_BENCH=ON -DOSTREL_WERROR="${OSTREL_WERROR:-ON}"
cmake --build "$BUILD_DIR" --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)" "$@")

# The Debian package, its contents and the policy checks (OSTREL_SKIP_PACKAGE=1 skips them).
if [ "${OSTREL_SKIP_PACKAGE:-0}" != "1" ]; then
  scripts/package.sh "$BUILD_DIR"
fi
