#!/usr/bin/env python3
"""Compiles the same units again in two measured builds, interleaved, to see how much of a
difference between them is noise (bench/build-time/measure.sh made both builds).

    rerun.py [--rounds N] [--jobs N] [--units N] BEFORE_BUILD BEFORE.tsv AFTER_BUILD AFTER.tsv
    rerun.py [--rounds N] [--jobs N] --objects LIST BEFORE_BUILD AFTER_BUILD

The units are the N slowest of those that included an IPC header in BEFORE.tsv and exist in both
builds (default 40), or the object files named in LIST (one a line, relative to the build
folder; # starts a comment), which needs no measured build: any two configured builds of two
trees whose generated sources are made will do. Each round compiles every one of them once in
each build, without a compiler cache, with the build's own command (--g0: without debug
information, as measure.sh compiles); the two builds of one unit run one after the other (which
one first alternates from round to round), so both see the same load. It prints the CPU seconds
of each round, before and after, with the machine's load, their minimum, median and maximum,
and each unit's median. A build whose units take precompiled headers (OSTREL_PCH) pays for
them too: each header the chosen units take is compiled once a round, before them, and its time
is in that build's sums (shown apart as well).
"""

import argparse
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import units as unit_table  # noqa: E402


def commands(build):
    """Object file (relative to the build) -> (folder, arguments) of its compile step."""
    out = {}
    compiler = shutil.which("c++")
    with open(os.path.join(build, "compile_commands.json")) as f:
        for entry in json.load(f):
            args = shlex.split(entry["command"])
            # The measured build compiled through compile-timer.py (and maybe a launcher): run the
            # compiler itself so that nothing is logged or cached.
            if os.path.basename(args[0]) == "ccache":
                args = args[1:]
            if "/.timer/" in args[0]:
                args[0] = compiler if os.path.basename(args[0]) == "c++" else shutil.which("cc")
            obj = args[args.index("-o") + 1]
            out[os.path.normpath(os.path.relpath(os.path.join(entry["directory"], obj), build))] = (
                entry["directory"], args)
    return out


def precompiled_headers(build_commands, objects, build):
    """The compile steps of the precompiled headers that the units OBJECTS take (-include
    .../cmake_pch.hxx, made as cmake_pch.hxx.gch by a step of its own): their compile time is part
    of what those units cost."""
    steps = set()
    for o in objects:
        folder, args = build_commands[o]
        for i, arg in enumerate(args[:-1]):
            if arg == "-include" and args[i + 1].endswith("cmake_pch.hxx"):
                header = os.path.normpath(os.path.relpath(os.path.join(folder, args[i + 1] + ".gch"), build))
                if header not in build_commands:
                    raise SystemExit(f"rerun: {o} takes {header}, which no compile step makes")
                steps.add(header)
    return sorted(steps)


def without_debug(args):
    """The command as measure.sh's builds compile (no debug information), for builds configured
    with it."""
    return [x for x in args if not (x.startswith("-g") and x != "-g0")] + ["-g0"]


def compile_once(folder, args, scratch):
    """The CPU seconds (user and system, the compiler and what it starts) of one compile, and the
    most memory (resident, KiB) one of its processes took."""
    args = list(args)
    args[args.index("-o") + 1] = scratch
    for flag in ("-MF", "-MT"):
        if flag in args:
            i = args.index(flag)
            del args[i:i + 2]
    args = [x for x in args if x not in ("-MD", "-MMD")]
    child = subprocess.Popen(args, cwd=folder, env=dict(os.environ, CCACHE_DISABLE="1"), stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit(f"rerun: the compile of {scratch} in {folder} failed")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def load():
    """The machine's load averages (other work shares it)."""
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--units", type=int, default=40)
    parser.add_argument("--objects", help="the object files to compile, one a line, instead of the slowest")
    parser.add_argument("--g0", action="store_true",
                        help="compile without debug information, as measure.sh does, whatever the builds say")
    parser.add_argument("builds", nargs="+", metavar="BUILD [TSV]")
    a = parser.parse_args()

    if a.objects:
        if len(a.builds) != 2:
            parser.error("--objects takes BEFORE_BUILD AFTER_BUILD")
        a.before_build, a.after_build = a.builds
    elif len(a.builds) == 4:
        a.before_build, a.before_tsv, a.after_build, a.after_tsv = a.builds
    else:
        parser.error("BEFORE_BUILD BEFORE.tsv AFTER_BUILD AFTER.tsv, or --objects LIST BEFORE_BUILD AFTER_BUILD")
    before_commands, after_commands = commands(a.before_build), commands(a.after_build)
    if a.objects:
        with open(a.objects) as f:
            named = [os.path.normpath(line.split("#", 1)[0].strip()) for line in f if line.split("#", 1)[0].strip()]
        missing = [o for o in named if o not in before_commands or o not in after_commands]
        if missing:
            raise SystemExit("rerun: not a compile step of both builds: " + ", ".join(missing))
        chosen = named
        print(f"{len(chosen)} units (named in {a.objects}), {a.rounds} rounds, {a.jobs} jobs")
    else:
        before, after = unit_table.read(a.before_tsv), unit_table.read(a.after_tsv)
        chosen = sorted((o for o in before if before[o][2] and o in after and o in before_commands
                         and o in after_commands), key=lambda o: -before[o][0])[:a.units]
        print(f"{len(chosen)} units (the slowest with an IPC header before), {a.rounds} rounds, {a.jobs} jobs")
    print(f"builds: before {a.before_build}, after {a.after_build}; each unit compiled once a round in each, "
          "one right after the other, no compiler cache; machine load at the start " + load())

    headers = {"before": precompiled_headers(before_commands, chosen, a.before_build),
               "after": precompiled_headers(after_commands, chosen, a.after_build)}
    for which in ("before", "after"):
        if headers[which]:
            print(f"{which}: the units take {len(headers[which])} precompiled headers, compiled once a round "
                  "and counted in its sums: " + ", ".join(headers[which]))
    if a.g0:
        before_commands = {o: (d, without_debug(c)) for o, (d, c) in before_commands.items()}
        after_commands = {o: (d, without_debug(c)) for o, (d, c) in after_commands.items()}
        print("compiled without debug information (-g0)")
    sums = {"before": [], "after": []}
    each = {(o, which): [] for which in sums for o in chosen + headers[which]}
    with tempfile.TemporaryDirectory() as scratch:
        for r in range(a.rounds):
            order = ("before", "after") if r % 2 == 0 else ("after", "before")
            # The precompiled headers first (a build makes them before the units that take them).
            tasks = [(o, which) for which in order for o in headers[which]]
            tasks += [(o, which) for o in chosen for which in order]
            cpu = {"before": 0.0, "after": 0.0}
            pch = {"before": 0.0, "after": 0.0}
            memory = {"before": 0, "after": 0}
            with ThreadPoolExecutor(max_workers=a.jobs) as pool:
                futures = []
                for i, (o, which) in enumerate(tasks):
                    folder, args = (before_commands if which == "before" else after_commands)[o]
                    out = os.path.join(scratch, f"{i}.gch" if o in headers[which] else f"{i}.o")
                    futures.append((o, which, pool.submit(compile_once, folder, args, out)))
                for o, which, future in futures:
                    seconds, kib = future.result()
                    memory[which] = max(memory[which], kib)
                    cpu[which] += seconds
                    if o in headers[which]:
                        pch[which] += seconds
                    each[(o, which)].append(seconds)
            for which in sums:
                sums[which].append(cpu[which])
            change = 100 * (cpu["after"] - cpu["before"]) / cpu["before"]
            of_pch = "".join(f"  ({which}: {pch[which]:.1f} s of it precompiled headers)" for which in sums if pch[which])
            print(f"round {r + 1}: before {cpu['before']:8.1f} s  after {cpu['after']:8.1f} s  {change:+6.1f}%"
                  f"  load {load()}{of_pch}  largest compile: before {memory['before'] / 1024:.0f} MiB,"
                  f" after {memory['after'] / 1024:.0f} MiB", flush=True)
    for which in ("before", "after"):
        v = sums[which]
        print(f"{which:6s} CPU s: min {min(v):8.1f}  median {statistics.median(v):8.1f}  max {max(v):8.1f}")
    b, f = statistics.median(sums["before"]), statistics.median(sums["after"])
    print(f"median change {100 * (f - b) / b:+.1f}%")
    for which in sums:
        for o in headers[which]:
            print(f"{which} precompiled header {o}: median {statistics.median(each[(o, which)]):.2f} CPU s")
    print("per unit, median CPU s before, after:")
    for o in chosen:
        mb, ma = statistics.median(each[(o, "before")]), statistics.median(each[(o, "after")])
        print(f"  {mb:7.2f} {ma:7.2f} {100 * (ma - mb) / mb:+6.1f}%  {o}")


if __name__ == "__main__":
    main()
