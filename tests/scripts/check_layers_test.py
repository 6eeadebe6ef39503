#!/usr/bin/env python3
"""Runs scripts/check-layers over small source trees written here, one fault per tree."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parents[2] / "scripts" / "check-layers"

# Every folder includes itself and something below it, in all the spellings a preprocessor
# accepts; library headers with a slash and local headers without one are none of the check's
# business.
CLEAN_TREE = {
    "src/core/Check.h": '#pragma once\n#include <vulkan/vulkan.h>\n',
    "src/window/Window.cpp": '#include "window/Window.h"\n#include "core/Check.h"\n',
    "src/window/Window.h": '#pragma once\n',
    "src/gpu/Device.h": '#pragma once\n#  include "window/Window.h"\n#include <glm/glm.hpp>\n',
    "src/render/sub/Pass.h": '#pragma once\n#include "gpu/Device.h"\n#include "stb_image.h"\n',
    "src/app/App.cpp": '#include "render/sub/Pass.h"\n// #include "bench/Bench.h" is a comment\n',
    "src/bench/Bench.cpp": '#include "app/App.h"\n#include "core/Check.h"\n',
    "src/shaders.txt": 'not a source file\n',
}


def write_tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run_check(files):
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        write_tree(root, files)
        result = subprocess.run([sys.executable, str(CHECK), "--root", str(root)], capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


class CheckLayersTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, output = run_check(CLEAN_TREE)
        self.assertEqual(code, 0, output)

    def test_each_fault_fails_and_names_its_place(self):
        cases = [
            ("upward include",
             {"src/gpu/Device.h": '#pragma once\n#include "window/Window.h"\n#include "present/Swap.h"\n'},
             ["src/gpu/Device.h:3:", "gpu includes present"]),
            ("upward include, indented directive in a nested folder",
             {"src/render/sub/Pass.h": '#pragma once\n  #  include "overlay/Overlay.h"\n'},
             ["src/render/sub/Pass.h:2:", "render includes overlay"]),
            ("upward include in angle brackets",
             {"src/window/Window.h": '#pragma once\n#include <scene/Camera.h>\n'},
             ["src/window/Window.h:2:", "window includes scene"]),
            ("folder outside the order",
             {"src/physics/Body.cpp": '#include "core/Check.h"\n'},
             ["src/physics", "no place in the layer order"]),
            ("source outside every folder",
             {"src/Loose.cpp": '#include "core/Check.h"\n'},
             ["src/Loose.cpp", "outside every layer folder"]),
        ]
        for name, fault, expected in cases:
            with self.subTest(name):
                code, output = run_check({**CLEAN_TREE, **fault})
                self.assertEqual(code, 1, output)
                for text in expected:
                    self.assertIn(text, output)
                # Only the faulty file is named: the clean ones around it pass.
                problem_lines = [line for line in output.splitlines() if line.startswith("src/")]
                self.assertEqual(len(problem_lines), 1, output)

    def test_missing_source_folder_is_an_error(self):
        code, output = run_check({"README": "no sources\n"})
        self.assertEqual(code, 2, output)
        self.assertIn("is not a folder", output)


if __name__ == "__main__":
    unittest.main()
