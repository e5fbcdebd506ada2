#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, and runs one of them.
#   scripts/fuzz.sh                       build every fuzz target
#   scripts/fuzz.sh NAME [SECONDS] [-- libFuzzer args...]
#                                         run fuzz/NAME for SECONDS (default 60) on its corpus
# OSTREL_JOBS sets the build's parallel jobs (default: every processor). An input that crashes
# the target is written to fuzz/NAME/crashes/: the normal build's test fuzz.NAME replays every
# file there with the seeds, so a crash kept in the tree is run by every build until it is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${OSTREL_JOBS:-$(nproc)}"

BUILD_DIR="${OSTREL_FUZZ_BUILD_DIR:-build-fuzz}"
# Runs at the same time share the build folder: one configures and builds at a time (the lock
# is let go before the fuzzing starts).
mkdir -p "$BUILD_DIR"
exec 9>"$BUILD_DIR/.fuzz-build.lock"
flock 9
# No precompiled headers: the fuzz targets are compiled with other sanitizer options than the
# libraries they link, which a shared precompiled header does not allow.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DOSTREL_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF -DOSTREL_PCH=OFF >/dev/null

if [ $# -eq 0 ]; then
  targets=$(find fuzz -mindepth 2 -name CMakeLists.txt -exec dirname {} \; | xargs -r -n1 basename)
  [ -n "$targets" ] && cmake --build "$BUILD_DIR" --parallel "$jobs" --target $targets
  exit 0
fi

name="$1"; shift
seconds=60
if [ $# -gt 0 ] && [ "$1" != "--" ]; then seconds="$1"; shift; fi
[ "${1:-}" = "--" ] && shift
cmake --build "$BUILD_DIR" --parallel "$jobs" --target "$name"
flock -u 9

corpus="$BUILD_DIR/corpus/$name"
mkdir -p "$corpus"
seeds=()
[ -d "fuzz/$name/seeds" ] && seeds+=("fuzz/$name/seeds")
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "fuzz/$name/crashes"
"$BUILD_DIR/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="fuzz/$name/crashes/" "$@" "$corpus" "${seeds[@]}"
