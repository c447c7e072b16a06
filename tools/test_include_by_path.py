#!/usr/bin/env python3
"""Tests of include_by_path.py on small trees made in a temporary folder (python3 test_include_by_path.py)."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "include_by_path.py")

TOP = """\
project(T)
add_library(tarvic_compile_flags INTERFACE)
add_subdirectory(src)
"""


def make(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))


def read(root, name):
    with open(os.path.join(root, name), encoding="utf-8") as f:
        return f.read()


def run(root, *args):
    return subprocess.run([sys.executable, SCRIPT, "--root", root, *args], capture_output=True, text=True)


class IncludeByPath(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_rewrites_includes_and_include_folders_then_changes_nothing(self):
        make(self.root, {
            "CMakeLists.txt": TOP,
            "src/core/store/CMakeLists.txt": """\
                add_library(store STATIC service.cpp service.h)
                target_include_directories(store PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
                target_include_directories(store PRIVATE ${CMAKE_CURRENT_BINARY_DIR}
                    ${CMAKE_CURRENT_SOURCE_DIR}/../config)
                """,
            "src/core/store/service.h": '#pragma once\n#include "settings.h"\n',
            "src/core/store/service.cpp": textwrap.dedent("""\
                #include "service.h"

                #include "ui_service.h"
                #include "service.moc"
                #include "../config/settings.h"
                #include <QString>
                #  include   "settings.h" // spaced
                """),
            "src/core/config/settings.h": "#pragma once\n",
            "tests/CMakeLists.txt": "add_subdirectory(store)\n",
            "tests/store/CMakeLists.txt": """\
                add_executable(tst tst.cpp)
                target_include_directories(tst PRIVATE ${PROJECT_SOURCE_DIR}/tests/store
                    ${CMAKE_CURRENT_SOURCE_DIR}/../fixtures)  # helpers
                """,
            "tests/store/tst.cpp": '#include "fixture.h"\n#include "service.h"\n#include "local.h"\n',
            "tests/store/local.h": "#pragma once\n",
            "tests/fixtures/fixture.h": '#pragma once\n#include "settings.h"\n',
        })
        first = run(self.root)
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(read(self.root, "src/core/store/service.h"), '#pragma once\n#include "core/config/settings.h"\n')
        self.assertEqual(read(self.root, "src/core/store/service.cpp"), textwrap.dedent("""\
            #include "service.h"

            #include "ui_service.h"
            #include "service.moc"
            #include "core/config/settings.h"
            #include <QString>
            #  include   "core/config/settings.h" // spaced
            """))
        self.assertEqual(read(self.root, "tests/store/tst.cpp"),
                         '#include "tests/fixtures/fixture.h"\n#include "core/store/service.h"\n#include "local.h"\n')
        self.assertEqual(read(self.root, "tests/fixtures/fixture.h"), '#pragma once\n#include "core/config/settings.h"\n')
        self.assertEqual(read(self.root, "src/core/store/CMakeLists.txt"), textwrap.dedent("""\
            add_library(store STATIC service.cpp service.h)
            target_include_directories(store PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
            """))
        self.assertIn("target_include_directories(tarvic_compile_flags INTERFACE ${PROJECT_SOURCE_DIR}/src)",
                      read(self.root, "CMakeLists.txt"))
        tests_list = read(self.root, "tests/CMakeLists.txt")
        self.assertIn("include_directories(${PROJECT_SOURCE_DIR})\n", tests_list)
        self.assertTrue(tests_list.endswith("add_subdirectory(store)\n"))
        self.assertEqual(read(self.root, "tests/store/CMakeLists.txt"), "add_executable(tst tst.cpp)\n")
        self.assertIn("changed", first.stdout)

        second = run(self.root, "--check")
        self.assertEqual(second.returncode, 0, second.stdout + second.stderr)
        self.assertIn("nothing to change", second.stdout)

    def test_same_folder_by_path_and_check_reports_work_left(self):
        make(self.root, {
            "CMakeLists.txt": TOP,
            "src/gui/a.cpp": '#include "a.h"\n',
            "src/gui/a.h": "#pragma once\n",
        })
        check = run(self.root, "--check", "--same-folder=path")
        self.assertEqual(check.returncode, 3)
        self.assertEqual(read(self.root, "src/gui/a.cpp"), '#include "a.h"\n')
        self.assertEqual(run(self.root, "--same-folder=path").returncode, 0)
        self.assertEqual(read(self.root, "src/gui/a.cpp"), '#include "gui/a.h"\n')

    def test_stops_without_writing(self):
        cases = {
            "duplicate basename": {
                "src/a/x.h": "#pragma once\n",
                "src/b/x.h": "#pragma once\n",
                "src/c/use.cpp": '#include "x.h"\n',
            },
            "source including a test helper": {
                "src/a/use.cpp": '#include "fixture.h"\n',
                "tests/fixture.h": "#pragma once\n",
            },
            "no flags target": {
                "CMakeLists.txt": "project(T)\n",
                "src/a/use.cpp": '#include "y.h"\n',
                "src/b/y.h": "#pragma once\n",
            },
        }
        for name, files in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make(root, {"CMakeLists.txt": TOP, **files})
                before = {f: read(root, f) for f in files}
                result = run(root)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn("stopped, nothing written", result.stderr)
                self.assertEqual({f: read(root, f) for f in files}, before)

    def test_duplicate_basename_beside_the_including_file_is_not_ambiguous(self):
        make(self.root, {
            "CMakeLists.txt": TOP,
            "src/a/x.h": "#pragma once\n",
            "src/a/use.cpp": '#include "x.h"\n',
            "src/b/x.h": "#pragma once\n",
        })
        self.assertEqual(run(self.root).returncode, 0)
        self.assertEqual(read(self.root, "src/a/use.cpp"), '#include "x.h"\n')

    def test_sort_keeps_the_order_a_macro_depends_on(self):
        make(self.root, {
            "CMakeLists.txt": TOP,
            "src/a/flag.h": "#pragma once\n#define USE_WIDE 1\n",
            "src/a/wide.h": "#pragma once\n#if USE_WIDE\nusing C = wchar_t;\n#endif\n",
            "src/a/plain.h": "#pragma once\n",
            "src/b/order.cpp": '#include "order.h"\n#include "wide.h"\n#include "flag.h"\n',
            "src/b/order.h": "#pragma once\n",
            "src/b/free.cpp": '#include "free.h"\n#include "plain.h"\n#include "flag.h"\n#include "local.h"\n'
                              '#include "free.moc"\n\n#include "wide.h"\n',
            "src/b/free.h": "#pragma once\n",
            "src/b/local.h": "#pragma once\n",
        })
        result = run(self.root, "--sort")
        self.assertEqual(result.returncode, 0, result.stderr)
        # flag.h defines what wide.h tests: swapping them would change wide.h.
        self.assertEqual(read(self.root, "src/b/order.cpp"),
                         '#include "order.h"\n#include "a/wide.h"\n#include "a/flag.h"\n')
        self.assertIn("USE_WIDE", result.stdout)
        # The own header stays first, paths before neighbours; a generated header ends the run.
        self.assertEqual(read(self.root, "src/b/free.cpp"),
                         '#include "free.h"\n#include "a/flag.h"\n#include "a/plain.h"\n#include "local.h"\n'
                         '#include "free.moc"\n\n#include "a/wide.h"\n')
        self.assertEqual(run(self.root, "--sort", "--check").returncode, 0)


if __name__ == "__main__":
    unittest.main()
