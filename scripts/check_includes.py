#!/usr/bin/env python3
"""Fails when a source file includes a project header its folder or its library may not include.

Two rules, both checked on every `#include "..."` under the source folders:

- The layer order: the table "Which folder may include which" in docs/ARCHITECTURE.md, the one
  place it is written. The including file's folder is the longest table folder that contains
  it; the included path (resolved beside the including file first, so `"../x/y.h"` is judged
  where it lands) must lie in that same folder or match one of the folder's entries (a folder,
  or one header). A folder with C or C++ sources that the table does not list is an error too,
  so a new folder gets a row.
- The link graph, when a configured build is given (--build): a file may include a header only
  of its own library or of a library its library links, directly or through others. The graph
  and the sources of each target come from CMake's file API of that build, so what may be
  included is exactly what may be linked. A header listed by no target belongs to the target
  that builds the source of the same name beside it, or else to the targets with sources in
  its folder.

Usage: check_includes.py [--root DIR] [--doc FILE] [--build DIR]
Exit status: 0 when every include keeps to the rules, 1 when one does not, 2 when the table or
the build's code model cannot be read.
"""

import argparse
import json
import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".in")
HEADING = "## Which folder may include which"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
CODE = re.compile(r"`([^`]+)`")
# Never scanned: build trees, version control, and folders without the project's code.
SKIPPED = re.compile(r"^(build.*|\..*|docs|cmake|scripts|packaging|snapshots)$")


class TableError(Exception):
    pass


# The file API query the build answers; the top-level CMakeLists.txt writes it too, so a
# configured tree usually has the answer already.
QUERY = os.path.join(".cmake", "api", "v1", "query", "client-padlark", "codemodel-v2")
REPLY = os.path.join(".cmake", "api", "v1", "reply")
HEADER_SUFFIXES = (".h", ".hpp")
SOURCE_STEMS = (".cpp", ".cc", ".c")


class LinkGraph:
    """Which targets build which files of the tree, and which targets each target links."""

    def __init__(self, owners, folder_targets, reach):
        self.owners = owners                  # file -> {target}
        self.folder_targets = folder_targets  # folder -> {target}
        self.reach = reach                    # target -> {target it links, itself included}

    def owners_of(self, rel):
        """The targets a file belongs to, and whether they are certain: those that list it, or
        those that build the source of the same name beside a header none lists; else, less
        certain, the libraries with sources in the header's folder."""
        if rel in self.owners:
            return self.owners[rel], True
        stem, suffix = os.path.splitext(rel)
        if suffix in HEADER_SUFFIXES:
            for source in SOURCE_STEMS:
                if stem + source in self.owners:
                    return self.owners[stem + source], True
            return self.folder_targets.get(os.path.dirname(rel), set()), False
        return set(), False

    def may_include(self, including, included):
        """None when allowed, else the including target and the header's targets it does not link.
        Every library that certainly builds the including file must link the header's library;
        of the libraries a header only shares a folder with, one is enough."""
        sources, certain = self.owners_of(including)
        headers, _ = self.owners_of(included)
        if not sources or not headers:
            return None  # a file no target builds, or a header of no library: the table decides
        refusing = [t for t in sorted(sources) if not (self.reach[t] & headers)]
        if refusing and (certain or len(refusing) == len(sources)):
            return refusing[0], headers
        return None


def _reply_index(build):
    reply = os.path.join(build, REPLY)
    try:
        names = sorted(n for n in os.listdir(reply) if n.startswith("index-") and n.endswith(".json"))
    except OSError:
        return None
    return os.path.join(reply, names[-1]) if names else None


def read_link_graph(root, build):
    """The graph of the configured build `build` of the tree `root`; runs CMake on the build
    once when it has not answered the file API query yet."""
    if _reply_index(build) is None:
        query = os.path.join(build, QUERY)
        try:
            os.makedirs(os.path.dirname(query), exist_ok=True)
            open(query, "a").close()
        except OSError as e:
            raise TableError(f"cannot ask {build} for its code model: {e.strerror}")
        done = subprocess.run(["cmake", build], capture_output=True, text=True)
        if done.returncode != 0 or _reply_index(build) is None:
            raise TableError(f"cmake {build} gave no code model: {done.stderr.strip()[-400:]}")
    reply = os.path.dirname(_reply_index(build))
    try:
        with open(_reply_index(build), encoding="utf-8") as f:
            index = json.load(f)
        codemodel_file = None
        for key, value in index.get("reply", {}).items():
            if key == "client-padlark":
                value = value.get("codemodel-v2", {})
            elif key != "codemodel-v2":
                continue
            if "jsonFile" in value:
                codemodel_file = value["jsonFile"]
        if codemodel_file is None:
            raise TableError(f"{build} has no code model in its file API reply")
        with open(os.path.join(reply, codemodel_file), encoding="utf-8") as f:
            codemodel = json.load(f)
        config = codemodel["configurations"][0]
        targets = {}
        for entry in config["targets"]:
            with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as f:
                targets[entry["id"]] = json.load(f)
    except (OSError, ValueError, KeyError, IndexError) as e:
        raise TableError(f"cannot read the code model of {build}: {e}")
    root = os.path.realpath(root)
    names = {tid: t["name"] for tid, t in targets.items()}
    owners, folder_targets, reach = {}, {}, {}
    for tid, t in targets.items():
        name = names[tid]
        # A target builds a folder's files when it is defined in that folder or above it; a
        # test that compiles a library's source itself does not make it the source's owner.
        defined_in = t.get("paths", {}).get("source", ".")
        defined_in = "" if defined_in == "." else defined_in.replace(os.sep, "/")
        reach[name] = {name} | {names[d["id"]] for d in t.get("dependencies", []) if d["id"] in names}
        for source in t.get("sources", []):
            path = source["path"]
            if os.path.isabs(path):
                path = os.path.relpath(os.path.realpath(path), root)
            path = os.path.normpath(path).replace(os.sep, "/")
            if path.startswith("../") or (defined_in and not path.startswith(defined_in + "/")):
                continue
            owners.setdefault(path, set()).add(name)
            if t.get("type", "").endswith("_LIBRARY"):
                folder_targets.setdefault(os.path.dirname(path), set()).add(name)
    # A target reaches what the targets it links reach.
    changed = True
    while changed:
        changed = False
        for name in reach:
            wider = set(reach[name])
            for other in reach[name]:
                wider |= reach.get(other, set())
            if wider != reach[name]:
                reach[name] = wider
                changed = True
    return LinkGraph(owners, folder_targets, reach)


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


def resolve(root, rel, written):
    """The include `written` in the file `rel` as a path from the root: beside the file when it
    is there or starts with a dot, else from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(rel), written))
    if written.startswith(".") or os.path.isfile(os.path.join(root, beside)):
        return beside.replace(os.sep, "/")
    return os.path.normpath(written).replace(os.sep, "/")


def check(root, table, graph=None):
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
            included = resolve(root, rel, match.group(1))
            if included.split("/")[0] not in tops:
                continue  # not the project's
            line = text.count("\n", 0, match.start()) + 1
            if not allowed(included, own, table[own], folders):
                target = folder_of(included, folders) or included.split("/")[0]
                problems.append(f'{rel}:{line}: {own} may not include "{match.group(1)}" ({target})')
                continue
            # Tools, tests and benchmarks may use any layer, and share headers of their own.
            linked = graph and "*" not in table[own]
            unlinked = graph.may_include(rel, included) if linked else None
            if unlinked:
                target, headers = unlinked
                problems.append(f'{rel}:{line}: {target} may not include "{match.group(1)}" '
                                f'({", ".join(sorted(headers))}, which it does not link)')
    for top in sorted(unlisted):
        problems.append(f"{top}/: a folder of sources with no row in the table")
    return problems


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here), help="the source tree (default: this script's)")
    parser.add_argument("--doc", help="the architecture document (default: ROOT/docs/ARCHITECTURE.md)")
    parser.add_argument("--build", help="a configured CMake build of ROOT, whose link graph is checked too")
    args = parser.parse_args(argv)
    doc = args.doc or os.path.join(args.root, "docs", "ARCHITECTURE.md")
    try:
        table = read_table(doc)
        graph = read_link_graph(args.root, args.build) if args.build else None
    except TableError as e:
        print(f"check_includes: {e}", file=sys.stderr)
        return 2
    problems = check(args.root, table, graph)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check_includes: {len(problems)} include(s) cross a boundary of {os.path.relpath(doc, args.root)}"
              + (" or of the link graph" if graph else ""),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
