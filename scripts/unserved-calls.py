#!/usr/bin/env python3
"""Prints the IPC calls that no component of the service serves yet: the calls the description
(core/IPC/areas/*.ipc) marks "unserved", one a line with its area, and their count. A client that
makes one gets the error "<selector> is not served by this service" (IPCCallErrorDomain); the
service logs each once.

    scripts/unserved-calls.py            the list
    scripts/unserved-calls.py --count    the count alone
"""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "core", "IPC"))
import ipcschema  # noqa: E402


def main():
    areas = ipcschema.load(ipcschema.area_files(os.path.join(ROOT, "core", "IPC", "areas")))
    unserved = [(a.name, c) for a in areas for c in a.calls if not c.served]
    total = sum(len(a.calls) for a in areas)
    if sys.argv[1:] == ["--count"]:
        print(len(unserved))
        return
    for area, call in unserved:
        print(f"{area:18s} {call.selector}")
    print(f"{len(unserved)} of {total} calls of the service are not served")


if __name__ == "__main__":
    main()
