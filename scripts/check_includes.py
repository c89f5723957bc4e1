#!/usr/bin/env python3
"""Fails when a source file includes a project header its folder may not include.

The rule is the table "Which folder may include which" in docs/ARCHITECTURE.md: the document is
the one place it is written. Every `#include "..."` under the source folders is checked: the
including file's folder is the longest table folder that contains it; the included path must lie
in that same folder or match one of the folder's entries (a folder, or one header). A folder
with C or C++ sources that the table does not list is an error too, so a new folder gets a row.

Usage: check_includes.py [--root DIR] [--doc FILE]
Exit status: 0 when every include keeps to the table, 1 when one does not, 2 when the table
cannot be read.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".in")
HEADING = "## Which folder may include which"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
CODE = re.compile(r"`([^`]+)`")
# Never scanned: build trees, version control, and folders without the project's code.
SKIPPED = re.compile(r"^(build.*|\..*|docs|cmake|scripts|packaging|snapshots)$")


class TableError(Exception):
    pass


def read_table(doc_path):
    """The table as {folder: [entries]}; '*' stands for any folder."""
    try:
        with open(doc_path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise TableError(f"cannot read {doc_path}: {e.strerror}")
    try:
        start = lines.index(HEADING)
    except ValueError:
        raise TableError(f'{doc_path} has no heading "{HEADING}"')
    table = {}
    in_table = False
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            if in_table:
                break
            continue
        in_table = True
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 2 or set(cells[0]) <= set("-: "):
            continue  # the separator row
        folder = CODE.findall(cells[0])
        if not folder:
            continue  # the header row
        if len(folder) != 1:
            raise TableError(f"{doc_path}: a row names more than one folder: {line}")
        if folder[0] in table:
            raise TableError(f"{doc_path}: folder {folder[0]} has two rows")
        table[folder[0]] = CODE.findall(cells[1])
    if not table:
        raise TableError(f"{doc_path}: the table under \"{HEADING}\" is empty")
    return table


def folder_of(path, folders):
    """The longest table folder containing `path` (a '/'-separated path), or None."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def allowed(included, own, entries, folders):
    if "*" in entries:
        return True
    target = folder_of(included, folders)
    if target == own:
        return True
    for entry in entries:
        if included == entry:
            return True  # one header
        if entry in folders and target == entry:
            return True  # a folder (its sub-folders of the table are rows of their own)
    return False


def source_files(root):
    for top in sorted(os.listdir(root)):
        if SKIPPED.match(top) or not os.path.isdir(os.path.join(root, top)):
            continue
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(dirpath, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/")


def check(root, table):
    """The list of problems, one line each."""
    folders = set(table)
    tops = {f.split("/")[0] for f in folders}
    problems = []
    unlisted = set()
    for rel in source_files(root):
        own = folder_of(rel, folders)
        if own is None:
            unlisted.add(rel.split("/")[0])
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            included = os.path.normpath(match.group(1)).replace(os.sep, "/")
            if included.split("/")[0] not in tops:
                continue  # a header beside the file, or not the project's
            if not allowed(included, own, table[own], folders):
                line = text.count("\n", 0, match.start()) + 1
                target = folder_of(included, folders) or included.split("/")[0]
                problems.append(f'{rel}:{line}: {own} may not include "{match.group(1)}" ({target})')
    for top in sorted(unlisted):
        problems.append(f"{top}/: a folder of sources with no row in the table")
    return problems


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here), help="the source tree (default: this script's)")
    parser.add_argument("--doc", help="the architecture document (default: ROOT/docs/ARCHITECTURE.md)")
    args = parser.parse_args(argv)
    doc = args.doc or os.path.join(args.root, "docs", "ARCHITECTURE.md")
    try:
        table = read_table(doc)
    except TableError as e:
        print(f"check_includes: {e}", file=sys.stderr)
        return 2
    problems = check(args.root, table)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check_includes: {len(problems)} include(s) cross a boundary of {os.path.relpath(doc, args.root)}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
