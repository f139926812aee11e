#!/usr/bin/env python3
"""Checks what the header and resources of each Windows program promise, read
from the file itself:

- no link time in the header (two builds of one commit are the same bytes);
- a load configuration whose DependentLoadFlags is LOAD_LIBRARY_SEARCH_SYSTEM32,
  so the imports the program starts with come from the system folder only;
- SetDefaultDllDirectories imported, for every DLL loaded after the start;
- an icon, a manifest and version information naming the file.

usage: check_program_headers.py OBJDUMP PROGRAM.exe...
"""
import struct
import subprocess
import sys

LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800
DEPENDENT_LOAD_FLAGS_OFFSET = 0x4E  # in IMAGE_LOAD_CONFIG_DIRECTORY64
RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 14, 16, 24


def file_offset(image, pe, rva):
    sections = pe + 24 + struct.unpack_from("<H", image, pe + 20)[0]
    for i in range(struct.unpack_from("<H", image, pe + 6)[0]):
        size, address, _, raw = struct.unpack_from("<IIII", image, sections + 40 * i + 8)
        if address <= rva < address + size:
            return raw + rva - address
    return None


def check(objdump, program):
    problems = []
    image = open(program, "rb").read()
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if struct.unpack_from("<I", image, pe + 8)[0] != 0:
        problems.append("the header holds a link time")
    optional = pe + 24
    rva, size = struct.unpack_from("<II", image, optional + 112 + 8 * 10)
    at = file_offset(image, pe, rva) if rva else None
    if at is None or size <= DEPENDENT_LOAD_FLAGS_OFFSET:
        problems.append("no load configuration")
    else:
        flags = struct.unpack_from("<H", image, at + DEPENDENT_LOAD_FLAGS_OFFSET)[0]
        if flags != LOAD_LIBRARY_SEARCH_SYSTEM32:
            problems.append(f"DependentLoadFlags is {flags:#x}, not {LOAD_LIBRARY_SEARCH_SYSTEM32:#x}")
    listing = subprocess.run([objdump, "-p", program], capture_output=True, text=True, check=True).stdout
    if "SetDefaultDllDirectories" not in listing:
        problems.append("SetDefaultDllDirectories is not imported")
    resources = listing[listing.find("The .rsrc Resource Directory section"):]
    types = {int(line.split("ID: ")[1].split(",")[0], 16)
             for line in resources.splitlines() if line.startswith(("010 ", "018 ", "020 ", "028 ", "030 "))
             and "Entry: ID:" in line}
    for kind, name in ((RT_GROUP_ICON, "icon"), (RT_VERSION, "version information"), (RT_MANIFEST, "manifest")):
        if kind not in types:
            problems.append(f"no {name}")
    file_name = program.replace("\\", "/").rsplit("/", 1)[-1]
    if ("OriginalFilename\0".encode("utf-16-le") not in image
            or (file_name + "\0").encode("utf-16-le") not in image):
        problems.append(f"the version information does not name {file_name}")
    for problem in problems:
        print(f"FAIL: {program}: {problem}", file=sys.stderr)
    if not problems:
        print(f"ok: {program}")
    return not problems


def main(objdump, *programs):
    results = [check(objdump, program) for program in programs]
    sys.exit(0 if programs and all(results) else 1)


if __name__ == "__main__":
    main(*sys.argv[1:])
