#!/usr/bin/env bash
# Runs the whole test suite N times in a row (default 5) on a loaded machine and reports every
# failure of every round. The load is a parallel build beside the rounds: the build's own compile
# commands (compile_commands.json of the build folder) run again without ccache, J at a time,
# into a scratch folder, from the first round to the last. The build folder must be built.
#
#   scripts/stress.sh [N] [--jobs J] [--load-jobs L] [--no-load | --full-load] [-- ctest arguments...]
#
#   --jobs J       tests run J at a time (default: half the processors, from 2 to 6)
#   --load-jobs L  compile commands run L at a time beside them (default: 4, at most --jobs)
#   --no-load      the rounds alone
#   --full-load    every processor busy twice over: the tests run as many at a time as there are
#                  processors, and as many compile commands run beside them (a later --jobs or
#                  --load-jobs still wins)
# Each round's ctest output is kept in <build>/stress/round-<n>.log. The summary gives each
# round's time, failures and the machine's load (the 1-minute load average at its end), each
# failed test with the rounds it failed in, and how many compilations the load ran. The exit
# code is 0 only when every round passed.
set -uo pipefail
cd "$(dirname "$0")/.."

rounds=5
jobs=$(( $(nproc) / 2 ))
[ "$jobs" -lt 2 ] && jobs=2
[ "$jobs" -gt 6 ] && jobs=6
load_jobs=""
load=1
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs="$2"; shift 2 ;;
    --load-jobs) load_jobs="$2"; shift 2 ;;
    --no-load) load=0; shift ;;
    --full-load) load=1; jobs=$(nproc); load_jobs=$(nproc); shift ;;
    --) shift; ctest_args=("$@"); break ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *[!0-9]*|'') echo "stress.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
    *) rounds="$1"; shift ;;
  esac
done
if [ -z "$load_jobs" ]; then
  load_jobs=4
  [ "$load_jobs" -gt "$jobs" ] && load_jobs="$jobs"
fi

BUILD_DIR="${OSTREL_BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/CTestTestfile.cmake" ]; then
  echo "stress.sh: $BUILD_DIR is not a built build folder (scripts/test.sh, or configure and build it first)" >&2
  exit 2
fi
out="$BUILD_DIR/stress"
rm -rf "$out"
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen

load_pid=""
stop_load() {
  [ -n "$load_pid" ] || return 0
  touch "$out/load.stop"
  wait "$load_pid" 2>/dev/null
  load_pid=""
}
trap 'stop_load' EXIT
trap 'stop_load; exit 130' INT TERM

if [ "$load" = 1 ]; then
  if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
    echo "stress.sh: $BUILD_DIR/compile_commands.json is missing (configure with CMAKE_EXPORT_COMPILE_COMMANDS)" >&2
    exit 2
  fi
  # The load: the build's compile commands, without ccache, each writing into the scratch folder.
  python3 - "$BUILD_DIR/compile_commands.json" "$out" "$load_jobs" <<'PY' > "$out/load.log" 2>&1 &
import json, os, shlex, subprocess, sys, time
from concurrent.futures import ThreadPoolExecutor
commands_file, out, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
entries = [e for e in json.load(open(commands_file)) if e["file"].endswith((".cpp", ".cc", ".c"))]
stop = os.path.join(out, "load.stop")
scratch = os.path.join(out, "load-objects")
os.makedirs(scratch, exist_ok=True)
env = dict(os.environ, CCACHE_DISABLE="1")
count = [0]
def compile_one(i):
    e = entries[i % len(entries)]
    argv = shlex.split(e["command"]) if "command" in e else list(e["arguments"])
    if os.path.basename(argv[0]) == "ccache":
        argv = argv[1:]
    obj = os.path.join(scratch, "%d.o" % (i % (jobs * 4)))
    argv = [obj if argv[k - 1] == "-o" else a for k, a in enumerate(argv)]
    argv = [a for k, a in enumerate(argv) if not (a in ("-MD", "-MMD") or (k > 0 and argv[k - 1] in ("-MF", "-MT")) or a in ("-MF", "-MT"))]
    subprocess.run(["nice", "-n", "10"] + argv, cwd=e["directory"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    count[0] += 1
with ThreadPoolExecutor(max_workers=jobs) as pool:
    i = 0
    running = set()
    while not os.path.exists(stop):
        while len(running) < jobs:
            running.add(pool.submit(compile_one, i))
            i += 1
        time.sleep(0.2)
        running = {f for f in running if not f.done()}
print("compilations: %d" % count[0])
PY
  load_pid=$!
  echo "stress: load of $load_jobs compile jobs beside the rounds (pid $load_pid)"
fi

declare -A failed_in
total_failed=0
summary=()
loads=()
for round in $(seq 1 "$rounds"); do
  log="$out/round-$round.log"
  start=$(date +%s)
  ctest --test-dir "$BUILD_DIR" -j "$jobs" --output-on-failure "${ctest_args[@]}" > "$log" 2>&1
  status=$?
  seconds=$(( $(date +%s) - start ))
  machine_load=$(cut -d' ' -f1 /proc/loadavg 2>/dev/null)
  loads+=("${machine_load:-0}")
  ran=$(grep -Eo 'out of [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+')
  failures=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' | sed -E 's/^\s+[0-9]+ - //; s/ \(.*\)$//')
  count=0
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    count=$((count + 1))
    failed_in["$name"]="${failed_in[$name]:-} $round"
  done <<< "$failures"
  [ "$status" -ne 0 ] && [ "$count" -eq 0 ] && count=1 && failed_in["(ctest itself, exit $status)"]+=" $round"
  total_failed=$((total_failed + count))
  line="round $round: ${ran:-?} tests, $count failed, ${seconds}s, load ${machine_load:-?}"
  summary+=("$line")
  echo "stress: $line"
done
stop_load
compiled=$(grep -Eo 'compilations: [0-9]+' "$out/load.log" 2>/dev/null | grep -Eo '[0-9]+')

echo
echo "stress: $rounds rounds, $jobs tests at a time$([ "$load" = 1 ] && echo ", $load_jobs compile jobs beside them (${compiled:-0} compilations)")"
for line in "${summary[@]}"; do echo "  $line"; done
echo "stress: 1-minute load at the rounds' ends: $(printf '%s\n' "${loads[@]}" | sort -g | sed -n '1p;$p' | paste -sd- | sed 's/-/ to /') on $(nproc) processors"
if [ "$total_failed" -eq 0 ]; then
  echo "stress: every round passed"
  exit 0
fi
echo "stress: failures (test: rounds)"
for name in "${!failed_in[@]}"; do echo "  $name:${failed_in[$name]}"; done | sort
echo "stress: the rounds' logs are in $out"
exit 1
