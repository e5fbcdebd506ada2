#!/usr/bin/env python3
"""The compile units of a measured build and their CPU times (bench/build-time/measure.sh).

    units.py table BUILD_DIR > units.tsv
        one line per compile unit: object file, source, CPU seconds (user + system), wall seconds, and
        whether it includes an IPC header (1/0), read from BUILD_DIR/.timer/compile.log, the
        build's compile_commands.json and the headers ninja recorded for each object
    units.py summary units.tsv
    units.py compare before.tsv after.tsv

An IPC header is the IPC value coder (a file named IPCCoder.h wherever it lives), a generated
IPC header (under generated/core/IPC/) or a header of the IPC folder core/IPC/. A precompiled
header (OSTREL_PCH: a cmake_pch.hxx.gch) is counted with the units that include an IPC header,
whose compile time it takes on, whether or not it holds one itself.
"""

import collections
import json
import os
import re
import subprocess
import sys

IPC_HEADER = re.compile(r"(^|/)IPCCoder\.h$|/generated/core/IPC/.*\.h$|(^|/)core/IPC/[^/]*\.h$")


def header_deps(build):
    """Object file (relative to the build folder) -> the headers ninja recorded for it."""
    text = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True, check=True).stdout
    deps = collections.defaultdict(list)
    current = None
    for line in text.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            current = line.split(":", 1)[0]
        elif current:
            deps[current].append(line.strip())
    return deps


def table(build):
    build = os.path.abspath(build)
    source_root = None
    sources = {}
    with open(os.path.join(build, "compile_commands.json")) as f:
        for entry in json.load(f):
            output = entry.get("output")
            if not output:
                words = entry.get("command", "").split()
                output = words[words.index("-o") + 1] if "-o" in words else None
            if output:
                sources[os.path.normpath(os.path.join(entry["directory"], output))] = entry["file"]
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                source_root = line.split("=", 1)[1].strip()
    deps = header_deps(build)
    print("object\tsource\tcpu\twall\tipc")
    with open(os.path.join(build, ".timer", "compile.log")) as f:
        for line in f:
            user, system, wall, output = line.rstrip("\n").split("\t")
            absolute = os.path.normpath(os.path.join(build, output))
            source = sources.get(absolute, absolute)
            if source_root and source.startswith(source_root + "/"):
                source = source[len(source_root) + 1:]
            elif source.startswith(build + "/"):
                source = "<build>/" + source[len(build) + 1:]
            relative = os.path.relpath(absolute, build)
            ipc = relative.endswith(".gch") or any(IPC_HEADER.search(h) for h in deps.get(relative, []))
            print("%s\t%s\t%.3f\t%s\t%d" % (relative, source, float(user) + float(system), wall, int(ipc)))


def read(path):
    units = {}
    with open(path) as f:
        next(f)
        for line in f:
            obj, source, cpu, wall, ipc = line.rstrip("\n").split("\t")
            units[obj] = (float(cpu), float(wall), ipc == "1", source)
    return units


def summary(path):
    units = read(path)
    total = sum(u[0] for u in units.values())
    ipc = [u[0] for u in units.values() if u[2]]
    print(f"compile units                 {len(units):6d}   CPU {total:9.1f} s")
    print(f"  including an IPC header     {len(ipc):6d}   CPU {sum(ipc):9.1f} s   ({100 * sum(ipc) / total:.0f}% of all)")
    print("the 15 slowest units (CPU s):")
    for cpu, _, flag, source in sorted(units.values(), key=lambda u: -u[0])[:15]:
        print(f"  {cpu:7.1f}  {'IPC ' if flag else '    '}{source}")


def compare(before_path, after_path):
    before, after = read(before_path), read(after_path)

    def line(name, b, a):
        change = 100 * (a - b) / b if b else 0
        print(f"  {name:44s} {b:9.1f} s  {a:9.1f} s  {change:+6.1f}%")

    print(f"  {'':44s} {'before':>11s}  {'after':>11s}")
    line("every compile unit", sum(u[0] for u in before.values()), sum(u[0] for u in after.values()))
    line("units including an IPC header", sum(u[0] for u in before.values() if u[2]),
         sum(u[0] for u in after.values() if u[2]))
    both = [s for s in before if s in after]
    line("units of both trees", sum(before[s][0] for s in both), sum(after[s][0] for s in both))
    was_ipc = [s for s in both if before[s][2]]
    line("  of them: those with an IPC header before", sum(before[s][0] for s in was_ipc),
         sum(after[s][0] for s in was_ipc))
    pch_before = sum(u[0] for s, u in before.items() if s.endswith(".gch"))
    pch_after = sum(u[0] for s, u in after.items() if s.endswith(".gch"))
    if pch_before or pch_after:
        line("    and the precompiled headers of each tree", sum(before[s][0] for s in was_ipc) + pch_before,
             sum(after[s][0] for s in was_ipc) + pch_after)
    print(f"  units: before {len(before)} ({sum(u[2] for u in before.values())} with an IPC header), "
          f"after {len(after)} ({sum(u[2] for u in after.values())}); in both {len(both)}; "
          f"only before {len(before) - len(both)}, only after {len(after) - len(both)}")
    gone = sum(before[s][0] for s in before if s not in after)
    new = sum(after[s][0] for s in after if s not in before)
    print(f"  CPU of the units only before {gone:.1f} s, only after {new:.1f} s")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "table":
        table(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "summary":
        summary(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        compare(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
