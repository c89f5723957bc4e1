"""The include checker on small trees made for each case: it passes a tree that keeps to its
table, names the file, line and folder of an include that does not, and refuses a tree whose
table is missing or that has a folder the table does not list. With a configured build it also
refuses an include of a library the including library does not link."""

import os
import shutil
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
            ("a path from the including file's folder is judged where it lands", "core/engine.cpp",
             '#include "../model/private.h"\n', 'core/engine.cpp:1: core may not include "../model/private.h" (model)'),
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


# A small project with a layer table that lets each folder see the folders below it, and a link
# graph that is narrower than the table: two libraries share actions/ and two share voice/.
LINKED_TABLE = """## Which folder may include which

| folder | may include |
|---|---|
| `engine` | |
| `settings` | `engine/padlark_engine.h` |
| `actions` | `settings` |
| `voice_commands` | `actions` |
| `voice` | `voice_commands` |
| `tests` | `*` |
"""

LINKED_CMAKE = """cmake_minimum_required(VERSION 3.25)
project(fixture LANGUAGES C)
add_library(engine STATIC engine/engine.c)
add_library(settings STATIC settings/store.c)
target_link_libraries(settings PUBLIC engine)
add_library(actions_catalog STATIC actions/catalog.c)
target_link_libraries(actions_catalog PUBLIC settings)
add_library(action_views STATIC actions/action_picker.c)
target_link_libraries(action_views PUBLIC actions_catalog)
add_library(voice_parser STATIC voice_commands/voice_parser.c)
target_link_libraries(voice_parser PRIVATE actions_catalog)
add_library(voice_stream STATIC voice/stream/reader.c)
target_link_libraries(voice_stream PUBLIC voice_parser)
add_library(voice_hud STATIC voice/hud/hud.c)
target_link_libraries(voice_hud PUBLIC voice_stream)
add_executable(engine_test tests/engine_test.c)
target_link_libraries(engine_test PRIVATE settings)
"""

LINKED = {
    "CMakeLists.txt": LINKED_CMAKE,
    "engine/padlark_engine.h": "#pragma once\n",
    "engine/engine_state.h": "#pragma once\n",
    "engine/engine.c": '#include "engine/engine_state.h"\n#include "padlark_engine.h"\n',
    "settings/store.h": "#pragma once\n",
    "settings/store.c": '#include "engine/padlark_engine.h"\n#include "store.h"\n',
    "actions/catalog.h": '#include "settings/store.h"\n',
    "actions/catalog.c": '#include "actions/catalog.h"\n',
    "actions/action_picker.h": '#include "actions/catalog.h"\n#include "settings/store.h"\n',
    "actions/action_picker.c": '#include "actions/action_picker.h"\n',
    "voice_commands/voice_parser.c": '#include "actions/catalog.h"\n',
    "voice/stream/reader.h": '#pragma once\n',
    "voice/stream/reader.c": '#include "voice/stream/reader.h"\n',
    "voice/hud/hud.h": '#include "voice/stream/reader.h"\n',
    "voice/hud/hud.c": '#include "voice/hud/hud.h"\n',
    "tests/engine_test.c": '#include "engine/engine_state.h"\n#include "voice/hud/hud.h"\n',
}


class LinkGraphTest(unittest.TestCase):
    """One configured build of the small project; each case changes one file's text (which
    leaves the build's code model as it is) and puts it back."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        cls.root = os.path.join(cls.dir, "src")
        cls.build = os.path.join(cls.dir, "build")
        for rel, text in {**LINKED, "docs/ARCHITECTURE.md": LINKED_TABLE}.items():
            path = os.path.join(cls.root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        done = subprocess.run(["cmake", "-S", cls.root, "-B", cls.build], capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(done.stdout + done.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def check(self, changes={}, build=None):
        for rel, text in changes.items():
            with open(os.path.join(self.root, rel), "w") as f:
                f.write(text)
        try:
            done = subprocess.run([sys.executable, CHECKER, "--root", self.root, "--build", build or self.build],
                                  capture_output=True, text=True)
        finally:
            for rel in changes:
                with open(os.path.join(self.root, rel), "w") as f:
                    f.write(LINKED[rel])
        return done.returncode, done.stderr

    def test_a_tree_whose_includes_follow_its_links_passes(self):
        # The first check asks the build for its code model (CMake answers on its next run).
        self.assertEqual(self.check(), (0, ""))

    def test_includes_the_link_graph_or_the_table_refuses(self):
        cases = [
            ("a private engine header reached with a path from the including file",
             "settings/store.c", '#include "store.h"\n#include "../engine/engine_state.h"\n',
             'settings/store.c:2: settings may not include "../engine/engine_state.h" (engine)'),
            ("the stream reader includes the indicator, a library that links it",
             "voice/stream/reader.h", '#pragma once\n#include "voice/hud/hud.h"\n',
             'voice/stream/reader.h:2: voice_stream may not include "voice/hud/hud.h" '
             "(voice_hud, which it does not link)"),
            ("the command language includes the picker beside the catalogue it links",
             "voice_commands/voice_parser.c", '#include "actions/catalog.h"\n#include "actions/action_picker.h"\n',
             'voice_commands/voice_parser.c:2: voice_parser may not include "actions/action_picker.h" '
             "(action_views, which it does not link)"),
        ]
        for name, rel, text, expected in cases:
            with self.subTest(name):
                code, err = self.check({rel: text})
                self.assertEqual(code, 1, err)
                self.assertIn(expected, err.splitlines())

    def test_a_folder_that_is_not_a_configured_build_is_an_error_of_its_own(self):
        code, err = self.check(build=os.path.join(self.dir, "nothing-configured"))
        self.assertEqual(code, 2, err)
        self.assertIn("gave no code model", err)


if __name__ == "__main__":
    unittest.main()
