#!/usr/bin/env python3
"""Fails, naming file and line, on any #include "..." in the product folders
that runs against the layer order below. The order is written here and in the
README's layout section, nowhere else.

  simd/ -> raster/ -> engine3d/ -> assets/ -> demo/
  simd/ -> music/ -> demo/

A folder may include its own headers and those of the folders below it;
tools/, tests/, bench/, fuzz/ and web/ sit above them all and are not checked.

  layers.py ROOT         check the tree at ROOT
  layers.py --self-test  check that an upward include in a made-up tree fails
"""
import os
import re
import sys
import tempfile

BELOW = {
    "simd": [],
    "raster": ["simd"],
    "engine3d": ["raster", "simd"],
    "assets": ["engine3d", "raster", "simd"],
    "music": ["simd"],
    "demo": ["assets", "engine3d", "raster", "music", "simd"],
}
ABOVE = ["tools", "tests", "bench", "fuzz", "web"]
SOURCE = (".h", ".cpp", ".S")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def headers(root):
    """Every header name (relative to its folder's top) -> top folders holding it."""
    where = {}
    for top in list(BELOW) + ABOVE:
        base = os.path.join(root, top)
        for d, _, files in os.walk(base):
            for f in files:
                rel = os.path.relpath(os.path.join(d, f), base)
                where.setdefault(rel, set()).add(top)
    return where


def check(root):
    where = headers(root)
    faults = []
    for top, allowed in BELOW.items():
        for d, _, files in os.walk(os.path.join(root, top)):
            for f in sorted(files):
                if not f.endswith(SOURCE):
                    continue
                path = os.path.join(d, f)
                with open(path, encoding="utf-8", errors="replace") as src:
                    for n, line in enumerate(src, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        name = m.group(1)
                        local = os.path.normpath(os.path.join(d, name))
                        if os.path.exists(local):
                            rel = os.path.relpath(local, root)
                            holders = {rel.split(os.sep)[0]}
                        else:
                            holders = where.get(os.path.normpath(name), set())
                        # Not ours (a generated or system header): nothing to order.
                        if not holders or top in holders or holders & set(allowed):
                            continue
                        rel = os.path.relpath(path, root)
                        faults.append(f"{rel}:{n}: {top}/ includes \"{name}\" from "
                                      f"{', '.join(sorted(h + '/' for h in holders))}, "
                                      f"which {top}/ may not use")
    return faults


def self_test():
    with tempfile.TemporaryDirectory() as root:
        files = {
            "simd/simd.h": "",
            "raster/fixed.h": '#include "simd.h"\n',
            "engine3d/scene.cpp": '#include "fixed.h"\n#include "../raster/fixed.h"\n',
            "demo/display.h": "",
            "engine3d/bad.cpp": '// fine\n#include "display.h"\n',
            "music/mixer.cpp": '#include "fixed.h"\n',
            "demo/main.cpp": '#include "syksy_version.h"\n#include "tool_io.h"\n',
            "tools/tool_io.h": "",
        }
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        got = [fault.split(":")[0] + ":" + fault.split(":")[1] for fault in check(root)]
        want = ["demo/main.cpp:2", "engine3d/bad.cpp:2", "music/mixer.cpp:1"]
        if sorted(got) != want:
            print(f"layers self-test: expected faults at {want}, got {got}")
            return 1
    print("layers self-test: an upward or sideways include is found, named by file and line")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print("usage: layers.py ROOT | --self-test", file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layer order")
        return 1
    print("every include follows the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
