#!/usr/bin/env bash
# The compile time of the whole tree, built from scratch: a fresh build folder configured like the
# CI's (-O2 without debug information, tests and benches, -Werror), ninja with a fixed number of
# jobs, no compiler cache. The machine may be loaded by other work, so what counts is CPU time:
# every compile step runs through compile-timer.py, which records the compiler's own user and
# system time; the whole build's CPU time (compiles, code generators, links) comes from
# /usr/bin/time around ninja.
#
#   bench/build-time/measure.sh [--jobs N] BUILD_DIR OUT.tsv
#       BUILD_DIR is removed first if it holds a build, then configured and built; OUT.tsv gets one
#       line per compile unit (bench/build-time/units.py), and a summary is printed.
#   bench/build-time/units.py compare BEFORE.tsv AFTER.tsv
#       the two measurements side by side: all units, the units that include an IPC header, and
#       the same sources in both trees.
#   bench/build-time/rerun.py [--rounds N] [--jobs N] BEFORE_BUILD BEFORE.tsv AFTER_BUILD AFTER.tsv
#       the slowest units with an IPC header compiled again in both measured builds, interleaved,
#       round after round: min/median/max of each side, to tell a difference from the noise.
#   bench/build-time/rerun.py [--g0] --objects LIST BEFORE_BUILD AFTER_BUILD
#       the same for the units named in LIST, in any two configured builds.
#
# Like with like: run both measurements with the same --jobs on the same machine; the CPU times
# of one unit vary by a few percent between runs, the sums far less.
set -euo pipefail

jobs=6
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
build=$1
out=$(realpath -m "$2")

if [ -e "$build" ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "$build exists and is not a build folder; not removing it" >&2
    exit 1
  fi
  rm -rf "$build"
fi
mkdir -p "$build/.timer"
build=$(cd "$build" && pwd)
for compiler in c++ cc; do ln -s "$here/compile-timer.py" "$build/.timer/$compiler"; done
: >"$build/.timer/compile.log"

export CCACHE_DISABLE=1
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g0 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g0 -DNDEBUG" \
  -DCMAKE_CXX_COMPILER="$build/.timer/c++" -DCMAKE_C_COMPILER="$build/.timer/cc" \
  -DOSTREL_BUILD_TESTS=ON -DOSTREL_BUILD_BENCH=ON -DOSTREL_WERROR=ON >"$build/.timer/configure.log"
# Configuring compiled a few probes; only the build counts.
: >"$build/.timer/compile.log"

/usr/bin/time -f '%e %U %S' -o "$build/.timer/ninja-time" ninja -C "$build" -j "$jobs" >"$build/.timer/build.log"
read -r wall user system <"$build/.timer/ninja-time"

python3 "$here/units.py" table "$build" >"$out"
echo "tree $(git -C "$tree" log -1 --format='%h %s' | cut -c1-80)"
echo "ninja -j $jobs, no compiler cache: wall ${wall} s, CPU of the whole build $(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }') s"
python3 "$here/units.py" summary "$out"
