#!/usr/bin/env python3
"""The multiversioning check flags every spelling of target_clones in code, and only there."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from multiversioning import HOME, findings, main  # noqa: E402

FLAGGED = [
    '[[gnu::target_clones("arch=x86-64-v3", "default")]] void f();',
    '__attribute__((target_clones("avx2", "default"))) void f();',
    '[[gnu::target_clones("default", "avx512f")]]\nvoid f();',
]

ACCEPTED = [
    "SAYL_CLONED_FOR_AVX2 void f();",
    '[[gnu::target("avx2,fma")]] void f();',
    "// not [[gnu::target_clones(...)]] here\nvoid f();",
    'const char* text = "target_clones";',
    "int my_target_clones_count = 0;",
]


class MultiversioningTest(unittest.TestCase):
    def test_flags_target_clones_in_code(self):
        for source in FLAGGED:
            with self.subTest(source=source):
                self.assertEqual(len(findings(source)), 1)

    def test_accepts_the_macro_other_targets_and_text(self):
        for source in ACCEPTED:
            with self.subTest(source=source):
                self.assertEqual(findings(source), [])

    def test_names_the_line(self):
        self.assertEqual(findings('int a;\n\n[[gnu::target_clones("default")]] void f();'), [3])

    def test_only_the_home_may_name_it(self):
        with tempfile.TemporaryDirectory() as root:
            def write(path, text):
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                    out.write(text)

            write(HOME, '#define SAYL_CLONED_FOR_AVX2 [[gnu::target_clones("default")]]\n')
            self.assertEqual(main(root), 0)
            write("engine/fast.cpp", '[[gnu::target_clones("default")]] void f() {}\n')
            self.assertEqual(main(root), 1)


if __name__ == "__main__":
    unittest.main()
