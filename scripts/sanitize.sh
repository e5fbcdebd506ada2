#!/usr/bin/env bash
# Builds the project with sanitizers into a folder of its own and runs the whole test suite.
#   scripts/sanitize.sh address [ctest arguments...]   ASan + UBSan, in build-asan/
#   scripts/sanitize.sh thread  [ctest arguments...]   ThreadSanitizer (built with clang), in build-tsan/
# Suppressions (third-party code only, each with its reason) are in scripts/sanitizers/.
#
# The thread run uses a Qt built with ThreadSanitizer (scripts/sanitizers/build-qt-tsan.sh; the
# first run builds it into ${XDG_CACHE_HOME:-~/.cache}/dodoze-ostrel/, later runs reuse it), so
# that Qt's own locks and atomics are visible to the sanitizer. OSTREL_TSAN_QT=system runs against
# the installed, uninstrumented Qt instead (in build-tsan-systemqt/; expect reports between Qt's
# own threads that only an instrumented Qt can order).
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:-}"
tsan_qt="${OSTREL_TSAN_QT:-instrumented}"
case "$kind" in
  address) BUILD_DIR="${OSTREL_SANITIZE_BUILD_DIR:-build-asan}" ;;
  thread)
    case "$tsan_qt" in
      instrumented) BUILD_DIR="${OSTREL_SANITIZE_BUILD_DIR:-build-tsan}" ;;
      system) BUILD_DIR="${OSTREL_SANITIZE_BUILD_DIR:-build-tsan-systemqt}" ;;
      *) echo "OSTREL_TSAN_QT must be instrumented or system" >&2; exit 2 ;;
    esac
    ;;
  *) echo "usage: $0 address|thread [ctest arguments...]" >&2; exit 2 ;;
esac
shift

if [ "${OSTREL_SKIP_DEPS:-0}" != "1" ]; then
  scripts/install-deps.sh
fi

jobs="${OSTREL_JOBS:-$(nproc)}"
# ThreadSanitizer builds with clang: GCC 12's runtime reports a worker's access as racing with an
# earlier one of the main thread even where both hold the same std::mutex.
compilers=()
qt_prefix=""
if [ "$kind" = thread ]; then
  # The instrumented Qt has no web engine: the web pages and their tests are left out.
  compilers=(-DCMAKE_C_COMPILER="${OSTREL_TSAN_CC:-clang}" -DCMAKE_CXX_COMPILER="${OSTREL_TSAN_CXX:-clang++}"
             -DOSTREL_WEB=OFF)
  if [ "$tsan_qt" = instrumented ]; then
    qt_prefix="$(scripts/sanitizers/build-qt-tsan.sh --print)"
    # The programs find this Qt through their run path (CMake sets it for a Qt outside the
    # system folders); LD_LIBRARY_PATH is left alone so that no uninstrumented program the
    # tests start loads the instrumented libraries.
    compilers+=(-DCMAKE_PREFIX_PATH="$qt_prefix" -DQt6_DIR="$qt_prefix/lib/cmake/Qt6")
  fi
fi
# Line tables (-g1) are all a sanitizer's stack traces need; full debug info would make the
# instrumented build several times larger on disk. No precompiled headers: every unit is
# compiled on its own includes (a missing include shows here).
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${OSTREL_BUILD_TYPE:-RelWithDebInfo}" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  "${compilers[@]}" -DOSTREL_SANITIZE="$kind" -DOSTREL_WERROR=OFF -DOSTREL_BUILD_TESTS=ON -DOSTREL_BUILD_BENCH=OFF \
  -DOSTREL_PCH=OFF
cmake --build "$BUILD_DIR" --parallel "$jobs"

supp="$PWD/scripts/sanitizers"
export QT_QPA_PLATFORM=offscreen
if [ "$kind" = address ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_init_order=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$supp/lsan.supp:print_suppressions=0}"
else
  if [ -n "$qt_prefix" ]; then
    # Plugins (the offscreen platform, the TLS backend) from the instrumented Qt only.
    export QT_PLUGIN_PATH="$qt_prefix/plugins"
  fi
  # A race is reported and the program goes on; it exits with status 66 at its end, which fails
  # the test (halting at once can leave a Qt program hanging in its exit handlers).
  # die_after_fork=0: the tests' forked children only exec (QProcess starting the simulator, the
  # service or a helper; the crash handler's reporter) or run a few plain calls and wait
  # (RunningApplicationsTest); the runtime's refusal to start threads in such a child otherwise
  # kills a QProcess child before its exec.
  export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$supp/tsan.supp:second_deadlock_stack=1:print_suppressions=0:die_after_fork=0}"
fi
cd "$BUILD_DIR"
ctest --output-on-failure -j "$jobs" "$@"
