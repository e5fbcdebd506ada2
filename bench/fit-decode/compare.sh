#!/bin/bash
# Compares the FIT decoder of this checkout with the one of an earlier revision (by default the
# decoder before its speed work), like with like: both libraries and both copies of the benchmark
# and digest programs are built here from their sources with the same compiler and flags, the
# benchmark is this checkout's source for both, and both read the same generated file.
#
#   bench/fit-decode/compare.sh [--rounds N] [--mutations N] [--core N] [REVISION]
#
# --core N runs the timed programs of both sides on processor N (taskset), the builds and
# digests wherever the script itself runs.
#
# Prints, for raw and typed decoding, min/median/max messages per second of each side over N
# interleaved rounds (old and new in turn, order swapped each round) and the ratio of the
# medians, first on the benchmark's generated file, then file by file over the corpus
# (fit_corpus.cpp's generated files and the repository's .fit files), each decoded from memory
# (the decoders' own work) and from the file opened for each decode (the file system's share
# included), with the ratios' min/median/max over the files; then checks that both
# sides give the same digest (fit_digest.cpp) for the benchmark's file, the corpus and N mutated
# copies of the repository's files (bytes changed, the file CRC made right again so the records
# are read), and exits 1 on any difference.
set -euo pipefail

rounds=5
mutations=400
baseline=a1d0294^
pin=()
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds=$2; shift 2 ;;
        --mutations) mutations=$2; shift 2 ;;
        --core) pin=(taskset -c "$2"); shift 2 ;;
        *) baseline=$1; shift ;;
    esac
done

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
work=$(mktemp -d /tmp/fit-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
cxx=${CXX:-c++}
flags=(-std=c++20 -O3 -DNDEBUG)

# Builds the fit library of the tree in $1 into $2/libfit.a, the benchmark and the digest program,
# COMPARE_JOBS compilations at a time (2; both sides build at once).
build_side() {
    local tree=$1 out=$2
    mkdir -p "$out/gen" "$out/obj"
    python3 "$tree/fit/profile/generate.py" "$tree/fit/profile/profile.csv" "$out/gen" >/dev/null
    ls "$tree"/fit/*.cpp "$out"/gen/fit/*.cpp | xargs -P "${COMPARE_JOBS:-2}" -I{} sh -c \
        "$cxx ${flags[*]} -I'$tree' -I'$out/gen' -c {} -o '$out/obj/'\$(echo {} | md5sum | cut -c1-16).o"
    ar rcs "$out/libfit.a" "$out"/obj/*.o
    for program in fit_decode fit_digest fit_corpus; do
        local libs=()
        [ $program = fit_decode ] && libs=(-lbenchmark -lpthread)
        "$cxx" "${flags[@]}" -I"$tree" -I"$out/gen" -I"$repo/bench/fit-decode" \
            "$repo/bench/fit-decode/$program.cpp" "$out/libfit.a" "${libs[@]}" -o "$out/$program"
    done
}

mkdir -p "$work/old-tree"
git -C "$repo" archive "$baseline" fit | tar -x -C "$work/old-tree"
build_side "$work/old-tree" "$work/old" &
old_build=$!
build_side "$repo" "$work/new" &
new_build=$!
wait $old_build
wait $new_build

echo "old: $(git -C "$repo" log -1 --format='%h %s' "$baseline")"
echo "timed runs: ${pin[*]:-not pinned}; load at the start: $(cat /proc/loadavg)"
echo "new: $(git -C "$repo" log -1 --format='%h' HEAD)$(git -C "$repo" diff --quiet HEAD -- fit || echo ' with uncommitted changes')"

# Interleaved rounds of both benchmarks' raw and typed decodes.
for ((round = 0; round < rounds; ++round)); do
    order="old new"
    [ $((round % 2)) = 1 ] && order="new old"
    for side in $order; do
        "${pin[@]}" "$work/$side/fit_decode" --benchmark_filter='rawDecode|decodeToTyped' 2>/dev/null |
            awk -v side=$side '/^  (raw|typed) decode .*MB\/s/ { print side, $1, $5 }'
    done
done >"$work/runs"
printf '\n%d interleaved rounds, the same generated file; M messages/s (min / median / max)\n' "$rounds"
for kind in raw typed; do
    old=$(awk -v k=$kind '$1 == "old" && $2 == k { print $3 }' "$work/runs" | sort -g | tr '\n' ' ')
    new=$(awk -v k=$kind '$1 == "new" && $2 == k { print $3 }' "$work/runs" | sort -g | tr '\n' ' ')
    awk -v kind=$kind -v old="$old" -v new="$new" 'BEGIN {
        n = split(old, o, " "); split(new, w, " "); m = int((n + 1) / 2)
        printf "  %-6s old %6.2f / %6.2f / %6.2f   new %6.2f / %6.2f / %6.2f   median ratio %.2fx\n",
               kind, o[1], o[m], o[n], w[1], w[m], w[n], w[m] / o[m] }'
done

# File by file over the corpus: one sample of each file and decode per side and round.
fits=$(cd "$repo" && git ls-files '*.fit')
"$work/new/fit_corpus" --write "$work/corpus" >/dev/null
corpus=$(ls "$work"/corpus/*.fit; for f in $fits; do echo "$repo/$f"; done)
for ((round = 0; round < rounds; ++round)); do
    order="old new"
    [ $((round % 2)) = 1 ] && order="new old"
    for side in $order; do
        "${pin[@]}" "$work/$side/fit_corpus" --once $corpus | awk -v side=$side '{ print side, $1, $2, $3 }'
    done
done >"$work/corpus-runs"
printf '\nfile by file, %d interleaved rounds (old and new in turn, order swapped each round).\n' "$rounds"
printf 'memory: both decoders fed the file'"'"'s bytes through the same in-memory stream, read before timing\n'
printf '(the decoders'"'"' own work); file: each decode opens the file with std::ifstream (page cache),\n'
printf 'decodes it and closes it, so the file system'"'"'s share is timed too, alike on both sides.\n'
printf 'M messages/s, median old -> new (min / max of new), the ratio of each round (new / old of the\n'
printf 'same round) min / median / max, and the ratio of the medians\n'
for path in $corpus; do
    for kind in raw typed raw-open typed-open; do
        awk -v p="$path" -v k=$kind -v name="$(basename "$path")" '
            $2 == p && $3 == k { v[$1, ++n[$1]] = $4 }
            function med(side,   i, j, t, m) {
                m = n[side]
                for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j)
                    if (v[side, j] < v[side, i]) { t = v[side, i]; v[side, i] = v[side, j]; v[side, j] = t }
                lo[side] = v[side, 1]; hi[side] = v[side, m]
                return v[side, int((m + 1) / 2)]
            }
            END {
                label = k == "raw" ? "raw, memory" : k == "typed" ? "typed, memory" : k == "raw-open" ? "raw, file" : "typed, file"
                rounds = n["old"] < n["new"] ? n["old"] : n["new"]
                for (i = 1; i <= rounds; ++i) r[i] = v["old", i] > 0 ? v["new", i] / v["old", i] : 0
                for (i = 1; i <= rounds; ++i) for (j = i + 1; j <= rounds; ++j) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
                o = med("old"); w = med("new")
                if (o <= 0 || w <= 0) { printf "  %-28s %-13s failed (no messages on one side)\n", name, label; exit }
                printf "  %-28s %-13s %7.2f -> %7.2f  (%.2f / %.2f)  rounds %.2f / %.2f / %.2f  %.2fx\n", name, label,
                       o / 1e6, w / 1e6, lo["new"] / 1e6, hi["new"] / 1e6, r[1], r[int((rounds + 1) / 2)], r[rounds], w / o }' "$work/corpus-runs"
    done
done | tee "$work/corpus-ratios"
printf '\nratio over the %d files, min / median / max (failures counted apart)\n' "$(echo $corpus | wc -w)"
for label in "raw, memory" "typed, memory" "raw, file" "typed, file"; do
    grep -F "$label " "$work/corpus-ratios" | awk -v label="$label" '
        /failed/ { ++failed; next }
        { r[++n] = substr($NF, 1, length($NF) - 1) + 0 }
        END {
            for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
            if (n == 0) { printf "  %-13s no files\n", label; exit }
            printf "  %-13s %.2fx / %.2fx / %.2fx  %d failed\n", label, r[1], r[int((n + 1) / 2)], r[n], failed }'
done

echo "load at the end of the timed runs: $(cat /proc/loadavg)"

# The same digests on both sides.
mkdir -p "$work/mut"
python3 - "$work/mut" "$mutations" $(for f in $fits; do echo "$repo/$f"; done) <<'EOF'
import random, sys
out, count, paths = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
table = [0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
         0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400]
def crc(data):
    c = 0
    for b in data:
        c = ((c >> 4) & 0x0FFF) ^ table[c & 0xF] ^ table[b & 0xF]
        c = ((c >> 4) & 0x0FFF) ^ table[c & 0xF] ^ table[(b >> 4) & 0xF]
    return c
seeds = [open(p, 'rb').read() for p in paths]
random.seed(39)
for i in range(count):
    s = bytearray(random.choice(seeds))
    for _ in range(random.randint(1, 6)):
        p = random.randrange(s[0], len(s) - 2)
        r = random.random()
        if r < 0.5: s[p] = random.randrange(256)
        elif r < 0.8: s[p] ^= 1 << random.randrange(8)
        else: s[p] = random.choice([0xFF, 0x00, 0x7F, 0x80])
    c = crc(bytes(s[:-2]))
    s[-2], s[-1] = c & 0xFF, c >> 8
    open('%s/m%04d.fit' % (out, i), 'wb').write(s)
EOF
for side in old new; do
    (cd "$repo" && "$work/$side/fit_digest" --activity 50 && "$work/$side/fit_digest" $fits &&
        (cd "$work/corpus" && "$work/$side/fit_digest" *.fit) &&
        cd "$work/mut" && "$work/$side/fit_digest" m*.fit) >"$work/digest.$side"
done
files=$(wc -l <"$work/digest.new")
failed=$(grep -c 'ok=0' "$work/digest.new" || true)
if cmp -s "$work/digest.old" "$work/digest.new"; then
    echo "digests: the same for all $files files (the benchmark's, the corpus's, the repository's, $mutations mutated; $failed fail to decode, alike)"
else
    echo "digests DIFFER:"
    diff "$work/digest.old" "$work/digest.new" | head -20
    exit 1
fi
