#!/usr/bin/env python3
"""Runs scripts/check-includes on small source trees made for each case and checks its verdict."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-includes")


def run_on(files):
    """Writes the files ({path: [included paths]}) into a temporary src tree and runs the check on it."""
    with tempfile.TemporaryDirectory() as src:
        for path, includes in files.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write("#pragma once\n" if path.endswith(".h") else "")
                f.writelines(f'#include "{i}"\n' for i in includes)
                f.write("#include <QString>\n")  # system headers are not the program's
        done = subprocess.run([sys.executable, SCRIPT, src], capture_output=True, text=True)
        return done.returncode, done.stdout


# A small house that is in order: every unit has header and source, includes go downward.
GOOD = {
    "platform/base/Money.h": [],
    "platform/base/Money.cpp": ["platform/base/Money.h"],
    "platform/system/Clock.h": ["platform/base/Money.h"],
    "platform/settings/Store.h": ["platform/system/Clock.h"],
    "platform/db/Table.h": ["platform/base/Money.h", "platform/settings/Store.h"],
    "platform/ui/Binding.h": ["platform/db/Table.h"],
    "platform/report/Page.h": ["platform/ui/Binding.h", "platform/system/Clock.h"],
    "platform/db/Table.cpp": ["platform/db/Table.h"],
    "core/model/Helpers.h": [],
    "core/model/Helpers.cpp": ["core/model/Helpers.h", "platform/db/Table.h"],
    "core/model/Tables.h": [],
    "core/model/Tables.cpp": ["core/model/Tables.h", "core/model/Helpers.h"],
    "bookkeeping/ledger/Post.h": ["core/model/Tables.h"],
    "bookkeeping/ledger/Post.cpp": ["bookkeeping/ledger/Post.h", "core/model/Helpers.h"],
    "bookkeeping/booking/Form.h": [],
    "bookkeeping/booking/Form.cpp": ["bookkeeping/booking/Form.h", "bookkeeping/ledger/Post.h"],
    "vat/Return.h": [],
    "vat/Return.cpp": ["vat/Return.h", "core/model/Helpers.h"],
    "reports/Journal.h": [],
    "reports/Journal.cpp": ["reports/Journal.h", "bookkeeping/ledger/Post.h", "vat/Return.h"],
    "yearend/Rollover.h": [],
    "yearend/Rollover.cpp": ["yearend/Rollover.h", "bookkeeping/ledger/Post.h", "vat/Return.h"],
    "shell/Main.h": [],
    "shell/Main.cpp": ["shell/Main.h", "bookkeeping/booking/Form.h", "reports/Journal.h", "yearend/Rollover.h"],
    "app/main.cpp": ["shell/Main.h"],
}


def planted(**changes):
    """GOOD with some files' includes replaced; a keyword names the file: core__model__Helpers_cpp."""
    tree = {k: list(v) for k, v in GOOD.items()}
    for path, includes in changes.items():
        path = path.replace("__", "/").replace("_h", ".h").replace("_cpp", ".cpp")
        tree[path] = includes
    return tree


class CheckIncludes(unittest.TestCase):
    def test_a_house_in_order_passes(self):
        code, out = run_on(GOOD)
        self.assertEqual(code, 0, out)
        self.assertIn("25 files in 15 units, no upward include, no cycle", out)

    def test_faults_are_refused_with_their_place(self):
        cases = [
            # (what is planted, the tree, the line that names it)
            ("two sources include each other's headers: no file cycle, but a unit cycle",
             planted(core__model__Helpers_cpp=["core/model/Helpers.h", "core/model/Tables.h"]),
             "include cycle of units: core/model/Helpers -> core/model/Tables -> core/model/Helpers"),
            ("a header and the other unit's source",
             planted(bookkeeping__ledger__Post_h=["bookkeeping/booking/Form.h"]),
             "include cycle of units: bookkeeping/booking/Form -> bookkeeping/ledger/Post -> bookkeeping/booking/Form"),
            ("the booking form includes a report",
             planted(bookkeeping__booking__Form_cpp=["bookkeeping/booking/Form.h", "reports/Journal.h"]),
             "bookkeeping/booking/Form.cpp: includes reports/Journal.h, which lies above it"),
            ("the bookings' records include the booking form",
             planted(bookkeeping__ledger__Post_cpp=["bookkeeping/ledger/Post.h", "bookkeeping/booking/Form.h"]),
             "bookkeeping/ledger/Post.cpp: includes bookkeeping/booking/Form.h, which lies above it"),
            ("the VAT room includes a report",
             planted(vat__Return_cpp=["vat/Return.h", "reports/Journal.h"]),
             "vat/Return.cpp: includes reports/Journal.h, which lies above it"),
            ("the reports include the year-end work",
             planted(reports__Journal_h=["yearend/Rollover.h"]),
             "reports/Journal.h: includes yearend/Rollover.h, which lies above it"),
            ("core includes the main window",
             planted(core__model__Tables_h=["shell/Main.h"]),
             "core/model/Tables.h: includes shell/Main.h, which lies above it"),
            # Sideways arrows between the platform's rooms, without a cycle that would give them away.
            ("the storage includes the forms' kit beside it",
             dict(planted(platform__db__Table_cpp=["platform/db/Table.h", "platform/ui/Keys.h"]),
                  **{"platform/ui/Keys.h": []}),
             "platform/db/Table.cpp: includes platform/ui/Keys.h, which lies above it"),
            ("the system services include the settings' names",
             dict(GOOD, **{"platform/system/Clock.cpp": ["platform/system/Clock.h", "platform/settings/Names.h"],
                           "platform/settings/Names.h": []}),
             "platform/system/Clock.cpp: includes platform/settings/Names.h, which lies above it"),
            ("a platform folder outside the named ones",
             dict(GOOD, **{"platform/misc/Stray.h": []}),
             "platform/misc/Stray.h: lies in no known room"),
            ("a file outside every room",
             dict(GOOD, **{"misc/Stray.h": []}),
             "misc/Stray.h: lies in no known room"),
        ]
        for what, tree, expected in cases:
            with self.subTest(what):
                code, out = run_on(tree)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out.splitlines())

    def test_a_longer_circle_is_named_whole(self):
        tree = planted(core__model__Helpers_cpp=["core/model/Helpers.h", "platform/db/Table.h"],
                       platform__db__Table_cpp=["platform/db/Table.h", "platform/base/Money.h"],
                       platform__base__Money_cpp=["platform/base/Money.h"])
        tree["platform/db/Codec.h"] = []
        tree["platform/db/Codec.cpp"] = ["platform/db/Codec.h", "platform/db/Index.h"]
        tree["platform/db/Index.h"] = []
        tree["platform/db/Index.cpp"] = ["platform/db/Index.h", "platform/db/Table.h"]
        tree["platform/db/Table.cpp"] = ["platform/db/Table.h", "platform/db/Codec.h"]
        code, out = run_on(tree)
        self.assertEqual(code, 1, out)
        self.assertIn("include cycle of units: platform/db/Codec -> platform/db/Index -> platform/db/Table"
                      " -> platform/db/Codec", out.splitlines())


if __name__ == "__main__":
    unittest.main()
