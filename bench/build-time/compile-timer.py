#!/usr/bin/env python3
"""Stands in for the compiler in a measured build (bench/build-time/measure.sh).

It is called through a link named like the compiler it stands for ("c++" or "cc") in the folder
that measure.sh makes; it runs that compiler, found on PATH past its own folder, with the same
arguments and appends one line to compile.log in that folder for every compile step (-c):

    user-seconds <TAB> system-seconds <TAB> wall-seconds <TAB> object file

The CPU times are the compiler's own (its process and the processes it starts), so they do not
grow when other work loads the machine the way wall times do.
"""

import os
import resource
import shutil
import subprocess
import sys
import time


def main():
    link = os.path.abspath(sys.argv[0])
    folder = os.path.dirname(link)
    name = os.path.basename(link)
    path = os.pathsep.join(p for p in os.environ.get("PATH", "").split(os.pathsep)
                           if p and os.path.abspath(p) != folder)
    real = shutil.which(name, path=path)
    if not real:
        sys.exit(f"compile-timer: no {name} on PATH")
    args = sys.argv[1:]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    status = subprocess.call([real] + args)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if "-c" in args and "-o" in args and status == 0:
        output = args[args.index("-o") + 1]
        line = "%.3f\t%.3f\t%.3f\t%s\n" % (after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime,
                                            wall, output)
        with open(os.path.join(folder, "compile.log"), "a") as log:
            log.write(line)
    sys.exit(status)


if __name__ == "__main__":
    main()
