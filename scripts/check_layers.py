#!/usr/bin/env python3
"""Holds the layering: every quoted #include of every tracked C and C++ file must name a
folder its own folder may depend on. Run from anywhere; exits 1 and lists each include
that crosses the table, 0 when there is none.

A folder's own headers are always allowed, and so is the public C API (include/fif,
written "fif/fif.h"). Tests may also reach testing/ and what TEST_EXTRA adds for their
folder. A folder missing from the table is
an error, so that a new library or program is placed in it when it is added.
"""
import pathlib
import re
import subprocess
import sys

CORE = ["platform", "format", "dsp", "decoder", "encoder", "rd"]

# What each folder may include besides itself and include/fif.
ALLOWED = {
    "platform": [],
    "format": ["platform"],
    "dsp": ["format", "platform"],
    "decoder": ["dsp", "format", "platform"],
    "encoder": ["dsp", "format", "platform"],
    "rd": ["decoder", "dsp", "format", "platform"],
    # The C API's implementation, over every core library.
    "libfif": CORE,
    "testing": CORE,
    # The programs: thin clients of the libraries.
    "apps/quarnel": ["encoder", "dsp", "format", "platform"],
    "apps/fiftool": ["rd", "encoder", "decoder", "dsp", "format", "platform"],
    "apps/vellisk": ["decoder", "format", "platform"],
    # Integrations beside the programs reach the core only through the C API.
    "integrations": [],
    "plugins": [],
    "python": [],
    "web": [],
    "examples": [],
    "include": [],
    # Benchmarks, fuzz targets and the system tests may use anything.
    "bench": None,
    "fuzz": None,
    "tests": None,
}

# Tests beside the code (*_test.cpp, and headers named *_test*) may use more than the
# code: testing/ always, and these.
TEST_EXTRA = {
    "rd": ["encoder"],  # the RD coder's tests compare with the specified coder's files
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    """The table's entry for a repository path, or None for a file at the root."""
    parts = path.split("/")
    if len(parts) < 2:
        return None
    if parts[0] == "apps" and len(parts) > 2:
        return "apps/" + parts[1]
    return parts[0]


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    files = subprocess.run(
        ["git", "-C", str(root), "ls-files", "*.c", "*.cpp", "*.h"],
        check=True, capture_output=True, text=True).stdout.split()
    faults = []
    for path in files:
        own = folder_of(path)
        if own is None:
            continue
        if own not in ALLOWED:
            faults.append(f"{path}: folder {own}/ is not in scripts/check_layers.py's table")
            continue
        allowed = ALLOWED[own]
        if allowed is None:
            continue
        allowed = set(allowed) | {own}
        if "_test" in path.rsplit("/", 1)[-1]:
            allowed |= {"testing"} | set(TEST_EXTRA.get(own, []))
        text = (root / path).read_text(errors="replace")
        for line_no, include in (
                (text.count("\n", 0, m.start()) + 1, m.group(1)) for m in INCLUDE.finditer(text)):
            if "/" not in include or include.startswith("fif/"):
                continue  # a file beside it, or the public C API
            target = folder_of(include)
            if target not in ALLOWED:
                continue  # not one of ours (a system or generated header)
            if target not in allowed:
                faults.append(f"{path}:{line_no}: {own}/ may not include \"{include}\"")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
