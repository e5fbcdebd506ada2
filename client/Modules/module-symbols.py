#!/usr/bin/env python3
"""What a program that loads a module of its own must keep and export for it.

A module of the program is linked against none of the program's own (static) libraries: it uses
the program's copies. From the module's dynamic symbols (nm -D) this writes
  OUT.undefined   linker options that keep in the program every symbol the module takes from
                  outside it (--undefined=SYMBOL; those of other shared libraries are found there
                  and cost nothing)
  OUT.exports     a dynamic list that exports those from the program, and the data of vague
                  linkage the module holds as well (the static objects of inline functions,
                  template statics, vtables and type information of classes without a key
                  function), so that the module and the program share one copy of each
A file is rewritten only when its text changes, so a changed module whose needs stay the same does
not relink the program.

usage: module-symbols.py NM MODULE OUT
"""
import subprocess
import sys


def symbols(nm, module):
    out = subprocess.run([nm, "-D", module], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 2:
            yield fields[-2], fields[-1]


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    nm, module, out = sys.argv[1:]
    undefined, shared = set(), set()
    for kind, name in symbols(nm, module):
        # Versioned symbols come from the system's libraries (Qt, the C and C++ run-times).
        if "@" in name:
            continue
        if kind == "U":
            undefined.add(name)
        elif kind in ("V", "u"):
            shared.add(name)
    write_if_changed(out + ".undefined", "".join(f"--undefined={name}\n" for name in sorted(undefined)))
    write_if_changed(out + ".exports", "{\n" + "".join(f"  {name};\n" for name in sorted(undefined | shared)) + "};\n")


if __name__ == "__main__":
    main()
