#!/usr/bin/env python3
"""Fails when an #include points up the layers.

Between the tree's layer folders, each may include itself and those listed
for it below: app -> upgrade -> schema -> jet -> util, with tools beside
schema (the shell over the engine) and util/console over util (the terminal's
streams and password prompt, which the shell and the console front end in
app/ share; app never reaches into the shell). A file belongs to the deepest
layer folder that holds it. tests/, bench/ and fuzz/ exercise every part and
may include anything, the engine's private headers too.

Inside the engine, every file lives in one layer folder, and a layer includes
only itself and the layers below it (ENGINE_LAYERS, bottom-up; jet/data holds
compiled-in tables any layer may embed).

Outside the engine, schema/ and tools/ include only the headers listed in
jet/public_headers.txt, and those public headers include no private one, so
that what the layers above see of the engine is the public headers alone.

Usage: check_layers.py [ROOT]   (ROOT: the source tree, by default the one
this script is in). Prints each violation and exits 1 when there is any.
  check_layers.py --self-test   plants violations in a scratch tree and
                                 checks that each is reported.
"""
import os
import re
import sys
import tempfile

ENGINE_LAYERS = ["base", "os", "storage", "page", "index", "database", "table", "sql"]
ENGINE_DATA = "data"

# Layer folder -> the layer folders it may include besides itself.
LAYER_FOLDERS = {
    "util": set(),
    "util/console": {"util"},
    "jet": {"util"},
    "tools": {"jet", "util/console", "util"},
    "schema": {"jet", "util"},
    "upgrade": {"schema", "util"},
    "app": {"upgrade", "schema", "util/console", "util"},
}
# May include any top folder, and any header of the engine.
TEST_FOLDERS = {"tests", "bench", "fuzz"}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_public_headers(root):
    path = os.path.join(root, "jet", "public_headers.txt")
    with open(path, encoding="utf-8") as f:
        lines = [line.strip() for line in f]
    return {line for line in lines if line and not line.startswith("#")}


def source_files(root, top):
    for folder, dirs, files in os.walk(os.path.join(root, top)):
        dirs[:] = [d for d in dirs if d not in ("node_modules", "build")]
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def includes(root, relpath):
    with open(os.path.join(root, relpath), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def layer_folder(path):
    """The deepest layer or test folder that holds path, or None when none does."""
    parts = path.split("/")
    for depth in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:depth])
        if folder in LAYER_FOLDERS or folder in TEST_FOLDERS:
            return folder
    return None


def engine_layer(path):
    """The layer of a path under jet/, or None when it is in none."""
    parts = path.split("/")
    if len(parts) >= 3 and parts[1] in ENGINE_LAYERS:
        return parts[1]
    return None


def check(root):
    problems = []
    public = read_public_headers(root)
    for header in sorted(public):
        if not os.path.isfile(os.path.join(root, header)):
            problems.append(f"jet/public_headers.txt: {header} does not exist")

    top_folders = {folder.split("/")[0] for folder in LAYER_FOLDERS} | TEST_FOLDERS
    for top in sorted(top_folders):
        for source in source_files(root, top):
            folder = layer_folder(source)
            layer = engine_layer(source) if top == "jet" else None
            if top == "jet" and layer is None and source.split("/")[1] != ENGINE_DATA:
                problems.append(f"{source}: an engine file outside every layer folder "
                                f"({', '.join('jet/' + l for l in ENGINE_LAYERS)})")
            for number, target in includes(root, source):
                target_folder = layer_folder(target)
                if target_folder is None:
                    continue  # generated files beside the source, system headers in quotes
                where = f"{source}:{number}: includes {target}"
                if folder in TEST_FOLDERS:
                    continue
                if target_folder != folder and target_folder not in LAYER_FOLDERS[folder]:
                    problems.append(f"{where}: {folder}/ may not include {target_folder}/")
                    continue
                if top == "jet" and target_folder == "jet":
                    target_layer = engine_layer(target)
                    if target.split("/")[1] == ENGINE_DATA:
                        continue
                    if target_layer is None:
                        problems.append(f"{where}: not a header of any engine layer")
                    elif layer and ENGINE_LAYERS.index(target_layer) > ENGINE_LAYERS.index(layer):
                        problems.append(f"{where}: the {layer} layer may not include the "
                                        f"{target_layer} layer above it")
                    elif source in public and target not in public:
                        problems.append(f"{where}: a public engine header includes a private "
                                        f"one (public ones: jet/public_headers.txt)")
                elif target_folder == "jet" and target not in public:
                    problems.append(f"{where}: a private engine header "
                                    f"(public ones: jet/public_headers.txt)")
    return problems


def self_test():
    """Each planted include must be reported, and a clean tree must pass."""
    planted = {
        # a layer includes one above it
        "jet/page/row.h": '#include "jet/sql/sql.h"\n',
        # an engine file outside every layer
        "jet/stray.h": "",
        # a private engine header outside the engine
        "schema/uses.cpp": '#include "jet/page/row.h"\n',
        # a top folder includes one above it
        "util/up.h": '#include "jet/base/error.h"\n',
        # the bottom layer includes the console layer over it
        "util/prints.h": '#include "util/console/out.h"\n',
        # the front ends reach into the shell
        "app/shell_user.cpp": '#include "tools/shell.h"\n',
        # a public engine header includes a private one
        "jet/base/error.h": '#include "jet/base/detail.h"\n',
    }
    clean = {
        "jet/public_headers.txt": "jet/base/error.h\n",
        "jet/base/error.h": "",
        "jet/base/detail.h": "",
        "jet/sql/sql.h": '#include "jet/base/error.h"\n#include "util/x.h"\n',
        "util/x.h": "",
        "util/console/out.h": '#include "util/x.h"\n',
        "tools/shell.h": '#include "jet/base/error.h"\n#include "util/console/out.h"\n',
        "app/console_user.cpp": '#include "util/console/out.h"\n',
        "schema/ok.cpp": '#include "jet/base/error.h"\n',
        "tests/jet/t.cpp": '#include "jet/sql/sql.h"\n',
    }
    with tempfile.TemporaryDirectory() as root:
        def write(files):
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
        write(clean)
        if check(root):
            print("self-test: a clean tree was refused:", *check(root), sep="\n  ")
            return 1
        write(planted)
        found = check(root)
        missed = [p for p in planted if not any(line.startswith(p) for line in found)]
        if missed or len(found) != len(planted):
            print("self-test: expected one report per planted file; got:", *found, sep="\n  ")
            return 1
    print("self-test: every planted violation was reported")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) cross the layers upward")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
