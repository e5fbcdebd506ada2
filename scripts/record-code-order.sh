#!/usr/bin/env bash
# Writes service/pellamService/code-order.txt, the functions of the service program that run while
# it starts, loads 50 managed devices, answers a client and then idles, in the order the program
# is linked in (ostrel_code_order in cmake/Ostrel.cmake). It runs bench/service_startup_bench for
# one round with the service under valgrind's callgrind, which records every function that runs,
# and keeps the symbol names of those in the program itself, sorted (so that a new recording
# reads as a short diff). Run it again when the start-up or the idle work changes much; an
# out-of-date list only costs memory.
#
#   scripts/record-code-order.sh [BUILD_DIR]      (default: build)
#
# BUILD_DIR must have dodoze-ostrel-service and service_startup_bench built. Needs valgrind and
# python3 (scripts/install-deps.sh). Takes about three minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="$(cd "${1:-build}" && pwd -P)"
service="$BUILD_DIR/bin/dodoze-ostrel-service"
bench="$BUILD_DIR/bench/service_startup_bench"
order="service/pellamService/code-order.txt"
for program in "$service" "$bench"; do
  [ -x "$program" ] || { echo "record-code-order: $program is not built" >&2; exit 1; }
done
command -v valgrind >/dev/null || { echo "record-code-order: valgrind is missing (scripts/install-deps.sh)" >&2; exit 1; }

work="$(mktemp -d)"
# The wrapper sits beside the service, as the bench expects of a second service program.
wrapper="$BUILD_DIR/bin/dodoze-ostrel-service-recorded"
trap 'rm -rf "$work" "$wrapper"' EXIT
cat >"$wrapper" <<EOF
#!/bin/sh
exec valgrind --tool=callgrind --callgrind-out-file=$work/callgrind.%p --demangle=no \\
  --dump-instr=no --dump-line=no --compress-strings=no --compress-pos=no --log-file=$work/valgrind.%p \\
  "$service" "\$@"
EOF
chmod +x "$wrapper"

# One round: the minimal program, the service as built and the recorded one; 60 s to settle (the
# update check at 15 s runs in it, and under valgrind its later work takes a good part of a minute
# to end), 10 s of idle.
if ! "$bench" 1 60 10 --before "$wrapper" >"$work/bench.txt" 2>&1; then
  cat "$work/bench.txt" >&2
  echo "record-code-order: the recorded run failed" >&2
  exit 1
fi

python3 - "$service" "$order" "$work"/callgrind.* <<'EOF'
import re, sys
service, order, outputs = sys.argv[1], sys.argv[2], sys.argv[3:]
names = set()
for path in outputs:
    current = None
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("ob="):
                current = line[3:].rstrip("\n")
            elif line.startswith("fn=") and current == service:
                name = re.sub(r"'\d+$", "", line[3:].rstrip("\n"))
                # Symbol names only: valgrind's own labels ("(below main)") and bare addresses go.
                if re.fullmatch(r"[A-Za-z_.$][A-Za-z0-9_.$]*", name) and not name.startswith("0x"):
                    names.add(name)
if not names:
    sys.exit("record-code-order: the recording names no function of " + service)
with open(order, "w") as f:
    f.writelines(n + "\n" for n in sorted(names))
print(f"record-code-order: {len(names)} functions in {order}")
EOF
