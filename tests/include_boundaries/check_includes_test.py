"""The include checker on small trees made for each case: it passes a tree that keeps to its
table, names the file, line and folder of an include that does not, and refuses a tree whose
table is missing or that has a folder the table does not list."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.environ.get("PADLARK_CHECK_INCLUDES") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_includes.py")

TABLE = """# Layers

## Which folder may include which

| folder | may include |
|---|---|
| `base` | |
| `base/os` | `base` |
| `core` | `base`, `model/public.h` |
| `model` | `base` |
| `tests` | `*` |

## Threads

| not | a rule |
|---|---|
| `base` | `core` |
"""

# Files every case starts from: a tree that keeps to the table.
CLEAN = {
    "base/types.h": "#pragma once\n",
    "base/os/posix.cpp": '#include "base/types.h"\n#include "base/os/posix.h"\n',
    "base/os/posix.h": "#pragma once\n",
    "model/public.h": '#include "base/types.h"\n',
    "model/private.h": "#pragma once\n",
    "core/engine.cpp": ('#include <vector>\n#include "base/types.h"\n#include "model/public.h"\n'
                        '#include "engine.h"\n#include "core/engine.h"\n'),
    "core/engine.h": "#pragma once\n",
    "tests/engine_test.cpp": '#include "model/private.h"\n#include "base/os/posix.h"\n',
    "build/generated.cpp": '#include "tests/anything.h"\n',
}


def run(files, table=TABLE):
    with tempfile.TemporaryDirectory() as root:
        if table is not None:
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "docs", "ARCHITECTURE.md"), "w") as f:
                f.write(table)
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECKER, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stderr


class CheckIncludesTest(unittest.TestCase):
    def test_a_tree_that_keeps_to_the_table_passes(self):
        code, err = run(CLEAN)
        self.assertEqual((code, err), (0, ""))

    def test_crossing_includes_are_named_with_file_line_and_folder(self):
        cases = [
            ("a lower layer includes a higher one", "base/types.h", '#pragma once\n#include "core/engine.h"\n',
             'base/types.h:2: base may not include "core/engine.h" (core)'),
            ("a folder reaches past its entries into a sub-folder of the table", "core/engine.cpp",
             '#include "base/os/posix.h"\n', 'core/engine.cpp:1: core may not include "base/os/posix.h" (base/os)'),
            ("only the one header of a folder is allowed", "core/engine.h", '#include "model/private.h"\n',
             'core/engine.h:1: core may not include "model/private.h" (model)'),
            ("a sub-folder may not include its parent's other rows", "base/os/posix.h", '#include "model/public.h"\n',
             'base/os/posix.h:1: base/os may not include "model/public.h" (model)'),
            ("a path with .. is judged where it lands", "model/public.h", '#include "model/../core/engine.h"\n',
             'model/public.h:1: model may not include "model/../core/engine.h" (core)'),
            ("spaces inside the directive do not hide it", "model/private.h", '  #  include "core/engine.h"\n',
             'model/private.h:1: model may not include "core/engine.h" (core)'),
        ]
        for name, rel, text, expected in cases:
            with self.subTest(name):
                code, err = run({**CLEAN, rel: text})
                self.assertEqual(code, 1, err)
                self.assertIn(expected, err.splitlines())

    def test_a_folder_without_a_row_fails(self):
        code, err = run({**CLEAN, "newpart/thing.cpp": '#include "base/types.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn("newpart/: a folder of sources with no row in the table", err)

    def test_an_unreadable_table_is_an_error_of_its_own(self):
        cases = [
            ("no document", None, "cannot read"),
            ("no heading", "# Layers\n\n| folder | may include |\n|---|---|\n| `base` | |\n", "has no heading"),
            ("an empty table", "## Which folder may include which\n\nnothing here\n", "is empty"),
            ("a folder twice", TABLE.replace("| `tests` | `*` |", "| `tests` | `*` |\n| `base` | `core` |"),
             "has two rows"),
        ]
        for name, table, expected in cases:
            with self.subTest(name):
                code, err = run(CLEAN, table)
                self.assertEqual(code, 2, err)
                self.assertIn(expected, err)


if __name__ == "__main__":
    unittest.main()
