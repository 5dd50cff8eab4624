#!/usr/bin/env python3
"""The environment check finds every form in which the program reads a variable by name, and
nothing else; and it names both a variable the help leaves out and one it lists in vain."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from environment_reads import findings, help_environment, variables_read  # noqa: E402

READS = [
    ('const char* value = std::getenv("SAYL_ONE");', "SAYL_ONE"),
    ('if (::getenv("SAYL_ONE")) {}', "SAYL_ONE"),
    ('auto v = qEnvironmentVariable("SAYL_ONE");', "SAYL_ONE"),
    ('if (qEnvironmentVariableIsEmpty("SAYL_ONE")) {}', "SAYL_ONE"),
    ('auto v = platform::store::processEnvironment("SAYL_ONE");', "SAYL_ONE"),
    ('if (auto value = environment("https_proxy")) {}', "https_proxy"),
    ('const auto mirror = variable( "SAYL_ONE" );', "SAYL_ONE"),
    ('return isSet("SAYL_ONE");', "SAYL_ONE"),
    ('const float f = environmentFloat("SAYL_ONE", 0.5f);', "SAYL_ONE"),
    ('for (const char* name : {"SAYL_ONE"}) {\n  if (const char* v = std::getenv(name)) {}\n}',
     "SAYL_ONE"),
]

NOT_READS = [
    'setenv("SAYL_ONE", "1", 1);',
    'unsetenv("SAYL_ONE");',
    '// std::getenv("SAYL_ONE") is read elsewhere',
    'const char* text = "std::getenv(\\"SAYL_ONE\\")";',
    'words += describedVariable("SAYL_ONE", value);',
    'environment.insert("SAYL_ONE", value);',
    'for (const char* name : {"SAYL_ONE"}) names.push_back(name);',
]

USAGE = """Usage: sayl [--help]

Environment:
  HF_TOKEN                   a token (also HUGGING_FACE_HUB_TOKEN)
  https_proxy, http_proxy    a proxy, as http://host:port
  XDG_RUNTIME_DIR            where recordings live
"""


class EnvironmentReadsTest(unittest.TestCase):
    def test_finds_each_form_of_reading(self):
        for source, name in READS:
            with self.subTest(source=source):
                self.assertEqual(variables_read(source), {name})

    def test_finds_nothing_where_nothing_is_read(self):
        for source in NOT_READS:
            with self.subTest(source=source):
                self.assertEqual(variables_read(source), set())

    def test_reads_every_name_of_the_help_section(self):
        self.assertEqual(help_environment(USAGE), {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN",
                                                   "https_proxy", "http_proxy",
                                                   "XDG_RUNTIME_DIR"})

    def test_names_what_the_help_leaves_out_and_what_it_lists_in_vain(self):
        read = {"SAYL_NEW": {"app/new.cpp"}, "HOME": {"a.cpp"}, "CORVANE_SWITCH": {"b.cpp"},
                "XDG_RUNTIME_DIR": {"c.cpp"}}
        said = findings(read, {"XDG_RUNTIME_DIR", "SAYL_GONE"})
        self.assertEqual(len(said), 2, said)
        self.assertIn("SAYL_NEW is read by app/new.cpp", said[0])
        self.assertIn("lists SAYL_GONE, which no code of the program reads", said[1])


if __name__ == "__main__":
    unittest.main(verbosity=2)
