#!/usr/bin/env python3
"""scripts/check-layers.py against the real tree and against small trees that
break the layers in each way an include can.

Environment: TARVO_SOURCE_DIR (the repository), TARVO_LAYER_DEPS (the
layer_deps.txt that CMake wrote for this build).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("TARVO_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "check-layers.py")
LAYER_DEPS = os.environ.get("TARVO_LAYER_DEPS")


def run(*args):
    r = subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)
    return r.returncode, r.stdout


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


# A tree that keeps the layers: every folder of the table, each including
# only what it may.
GOOD = {
    "src/utils/hex.h": "#pragma once\n",
    "src/model/field_def.h": '#pragma once\n#include "utils/hex.h"\n',
    "src/document/tarvo_doc.h": '#include "model/field_def.h"\n#include <tinyxml2.h>\n',
    "src/engine/message_instance.h": '#include "document/tarvo_doc.h"\n#include "engine/x.h"\n',
    "src/engine/x.h": "",
    "src/rules/token_buffer.h": '#include "engine/message_instance.h"\n',
    "src/keytools/pin_block.h": '#include "utils/hex.h"\n#include <openssl/des.h>\n',
    "src/vbscript/engine.h": '#include "runtime/regex_engine.h"\n',
    "src/vbscript/runtime/regex_engine.h": '#include "vbscript/engine.h"\n',
    "src/comms/station_framer.h": '#include "model/field_def.h"\n#include "utils/hex.h"\n',
    "src/host_simulator/relay_engine.h": '#include <sys/epoll.h>\n',
    "src/cli/main.cpp": '#include "rules/token_buffer.h"\n#include "keytools/pin_block.h"\n',
}

# (what is wrong, the file added or replaced, its text, what the report must name)
BAD = [
    ("upward include", "src/model/template.h", '#pragma once\n\n#include "engine/x.h"\n',
     ['src/model/template.h:3: model includes "engine/x.h"', "engine is not below model"]),
    ("sideways include", "src/keytools/dukpt.cpp", '#include "model/field_def.h"\n',
     ['src/keytools/dukpt.cpp:1: keytools includes "model/field_def.h"']),
    ("angle brackets", "src/utils/des.h", "#include <model/field_def.h>\n",
     ['src/utils/des.h:1: utils includes "model/field_def.h"']),
    ("spaces in the directive", "src/utils/des.h", '  #  include   "model/field_def.h"\n',
     ["src/utils/des.h:1: utils includes"]),
    ("relative path to a sibling folder", "src/model/a.cpp", '#include "../engine/x.h"\n',
     ['src/model/a.cpp:1: model includes "../engine/x.h"']),
    ("dot-dot through an allowed root", "src/engine/a.cpp", '#include "engine/../rules/token_buffer.h"\n',
     ['src/engine/a.cpp:1: engine includes "engine/../rules/token_buffer.h"']),
    ("a folder the table does not know", "src/traffic_recorder/recorder.h", '#include "utils/hex.h"\n',
     ["src/traffic_recorder: folder not in the layer table"]),
    ("nested file of a folder", "src/vbscript/runtime/shell.cpp", '#include "model/field_def.h"\n',
     ['src/vbscript/runtime/shell.cpp:1: vbscript includes "model/field_def.h"']),
]


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="check_layers_")
        self.addCleanup(shutil.rmtree, self.tmp)

    def test_real_tree_keeps_its_layers(self):
        args = ["--cmake-deps", LAYER_DEPS] if LAYER_DEPS else []
        code, out = run(*args)
        self.assertEqual(code, 0, out)

    def test_real_tree_with_one_upward_include_fails(self):
        src = os.path.join(self.tmp, "src")
        shutil.copytree(os.path.join(SOURCE_DIR, "src"), src)
        header = os.path.join(src, "utils", "hex.h")
        with open(header, encoding="latin-1") as f:
            lines = f.readlines()
        # After the first line, so that the line number is known.
        lines.insert(1, '#include "rules/token_buffer.h"\n')
        with open(header, "w", encoding="latin-1") as f:
            f.writelines(lines)
        code, out = run("--src", src)
        self.assertEqual(code, 1, out)
        self.assertIn('src/utils/hex.h:2: utils includes "rules/token_buffer.h"', out)
        self.assertEqual(out.count("utils includes"), 1, out)

    def test_good_fixture_passes(self):
        write_tree(self.tmp, GOOD)
        code, out = run("--src", os.path.join(self.tmp, "src"))
        self.assertEqual(code, 0, out)

    def test_each_way_of_breaking_the_layers_is_reported(self):
        for what, rel, text, expected in BAD:
            with self.subTest(what):
                root = os.path.join(self.tmp, what.replace(" ", "_"))
                write_tree(root, {**GOOD, rel: text})
                code, out = run("--src", os.path.join(root, "src"))
                self.assertEqual(code, 1, out)
                for e in expected:
                    self.assertIn(e, out)

    def test_a_folder_below_that_is_not_declared_is_reported(self):
        # Every folder of the real table declares all it stands on, so a
        # copy of the script with document's utils left out shows the case.
        script = os.path.join(self.tmp, "check-layers.py")
        with open(SCRIPT, encoding="utf-8") as f:
            text = f.read()
        narrowed = text.replace('"document": ["model", "utils"]', '"document": ["model"]')
        self.assertNotEqual(narrowed, text)
        with open(script, "w", encoding="utf-8") as f:
            f.write(narrowed)
        write_tree(self.tmp, {**GOOD, "src/document/xml.cpp": '#include "utils/hex.h"\n'})
        r = subprocess.run([sys.executable, script, "--src", os.path.join(self.tmp, "src")],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn('src/document/xml.cpp:1: document includes "utils/hex.h"', r.stdout)
        self.assertIn("below document but not declared", r.stdout)

    def test_commented_out_include_is_ignored(self):
        write_tree(self.tmp, {**GOOD, "src/utils/des.h": '// #include "engine/x.h"\n'})
        code, out = run("--src", os.path.join(self.tmp, "src"))
        self.assertEqual(code, 0, out)

    def test_every_offence_is_listed_not_only_the_first(self):
        write_tree(self.tmp, {**GOOD,
                              "src/utils/a.h": '#include "model/field_def.h"\n#include "engine/x.h"\n',
                              "src/model/b.h": '#include "rules/token_buffer.h"\n'})
        code, out = run("--src", os.path.join(self.tmp, "src"))
        self.assertEqual(code, 1, out)
        for e in ["src/utils/a.h:1:", "src/utils/a.h:2:", "src/model/b.h:1:"]:
            self.assertIn(e, out)

    def test_table_must_agree_with_cmake(self):
        write_tree(self.tmp, GOOD)
        src = os.path.join(self.tmp, "src")
        cases = [
            # CMake links more than the table allows.
            ("model: engine utils\n", "model: the layer table says [utils], CMake DEPS say [engine utils]"),
            # The table allows more than CMake links: the build would fail.
            ("comms: utils\n", "comms: the layer table says [audit document engine model rules utils], CMake DEPS say [utils]"),
            ("traffic_recorder: utils\n", "traffic_recorder: has CMake targets but no line in the layer table"),
        ]
        for text, expected in cases:
            with self.subTest(text.strip()):
                deps = os.path.join(self.tmp, "layer_deps.txt")
                with open(deps, "w", encoding="utf-8") as f:
                    f.write(text)
                code, out = run("--src", src, "--cmake-deps", deps)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)


if __name__ == "__main__":
    unittest.main()
