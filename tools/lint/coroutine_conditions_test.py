#!/usr/bin/env python3
"""The awaiting-condition check flags exactly the forms g++ 12 miscompiles."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from coroutine_conditions import findings  # noqa: E402

FLAGGED = [
    "if (co_await inputExists()) co_return true;",
    "if (!co_await recorder->hasActiveWriter() && recording) drop();",
    "if (pid && !co_await reactivate(pid)) log();",
    "if (ready(); co_await check()) go();",
    "switch (int(co_await level())) { default: break; }",
    "while (co_await more()) step();",
    "do { step(); } while (!co_await done());",
    "for (int i = 0; co_await more(); ++i) step();",
    "if (constexpr_flag && co_await check()) go();",
    "if (x == co_await value()) go();",
]

ACCEPTED = [
    "const bool exists = co_await inputExists();\nif (!exists) co_return;",
    "while (const auto frame = co_await frames.next()) use(*frame);",
    "if (auto value = co_await stream.next()) use(*value);",
    "if (std::optional<Frame> frame = co_await frames.next()) use(*frame);",
    "for (auto item : co_await listing()) use(item);",
    "if (alive(weak)) co_await self->handle();",
    "// if (co_await commented()) out();\nrun();",
    'log("if (co_await quoted())");',
]


class CoroutineConditionsTest(unittest.TestCase):
    def test_flags_an_await_in_a_condition(self):
        for source in FLAGGED:
            with self.subTest(source=source):
                self.assertEqual(len(findings(source)), 1)

    def test_accepts_declarations_bodies_and_text(self):
        for source in ACCEPTED:
            with self.subTest(source=source):
                self.assertEqual(findings(source), [])

    def test_names_the_line(self):
        self.assertEqual(findings("run();\n\nif (co_await check()) go();")[0][0], 3)


if __name__ == "__main__":
    unittest.main()
