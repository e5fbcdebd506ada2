#!/usr/bin/env python3
"""The list of every door the door headers declare, for the tests that go over all of them.

A door is a struct of a door header that derives, directly or through a base of the headers, from
PageDoor or WindowDoor and names its page (kName); a base without a name is not a door. This
writes OUT, a header that includes every door header given and defines
  OSTREL_EACH_DOOR(DOOR)   DOOR(Type) for each door, in the order of the headers given and of their
                           declarations
The file is rewritten only when its text changes.

usage: all-doors.py OUT HEADER...
"""
import os
import re
import sys

DECLARATION = re.compile(r"^struct (\w+) : (\w+) \{(.*)$")


def doors_of(headers):
    base_of = {}
    named = []
    for header in headers:
        with open(header, encoding="utf-8") as file:
            lines = file.read().split("\n")
        for i, line in enumerate(lines):
            found = DECLARATION.match(line)
            if not found:
                continue
            base_of[found.group(1)] = found.group(2)
            # The body runs to the struct's closing line (none for "{};").
            if found.group(3).startswith("}"):
                continue
            for body in lines[i + 1:]:
                if body.startswith("};"):
                    break
                if "kName" in body:
                    named.append(found.group(1))
                    break
    doors = []
    for door in named:
        base = base_of[door]
        while base in base_of:
            base = base_of[base]
        if base in ("PageDoor", "WindowDoor"):
            doors.append(door)
    return doors


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out, headers = sys.argv[1], sys.argv[2:]
    text = "// Made by client/tests/all-doors.py from the door headers when the tests are built.\n"
    text += "#pragma once\n\n"
    text += "".join(f'#include "client/UI/Shared/Doors/{os.path.basename(h)}"\n' for h in headers)
    text += "\n#define OSTREL_EACH_DOOR(DOOR)"
    text += "".join(f" \\\n  DOOR({door})" for door in doors_of(headers))
    text += "\n"
    if os.path.exists(out):
        with open(out, encoding="utf-8") as file:
            if file.read() == text:
                return
    os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
    with open(out, "w", encoding="utf-8") as file:
        file.write(text)


if __name__ == "__main__":
    main()
