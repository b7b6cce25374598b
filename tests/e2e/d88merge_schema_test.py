#!/usr/bin/env python3
"""The built d88merge's JSON documents against doc/d88merge.schema.json.

Runs d88merge --json on dumps of every kind (generated disks, a damaged one,
64 images, a raw 2D image, an ImageDisk file, a disk of no mark, standard
input) and validates each document with python3-jsonschema (JSON Schema
draft 2020-12). Then checks what a schema cannot say: that every index of a
conflict's sides names a dump of its disk, that the sectors the dumps gave
add up to no more than the disk's, that the tracks to read again are those
of the unsound and missing sectors, and that every code the schema allows
comes up in some document, so that a code misspelt in the schema shows.

  d88merge_schema_test.py D88MERGE D88GEN SCHEMA

Prints SKIPPED and succeeds where python3-jsonschema 4 or later is missing.
"""

import importlib.metadata
import json
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import unittest

try:
    import jsonschema
    from jsonschema import Draft202012Validator
except ImportError:
    print("SKIPPED: python3-jsonschema (4 or later) is not installed: apt-get install python3-jsonschema")
    sys.exit(0)

D88MERGE, D88GEN, SCHEMA = (os.path.abspath(argument) for argument in sys.argv[1:4])

# Codes the schema allows that d88merge never writes: an unsound sector's
# status is a bad one.
NOT_WRITTEN = {"normal", "deleted"}

MARK_A = (2, b"A DISK")


def disk(statuses=None, mark=MARK_A, tracks=50):
    """A D88 image of `tracks` tracks of 16 sectors of 256 bytes, sector
    data its track and sector number; `statuses` maps (track, sector) to a
    status byte; `mark` (position, bytes) goes into the boot sector."""
    statuses = statuses or {}
    header_size = 0x2B0
    body = bytearray()
    offsets = []
    for track in range(tracks):
        offsets.append(header_size + len(body))
        for r in range(1, 17):
            data = bytearray([track, r] * 128)
            if track == 0 and r == 1 and mark:
                data[mark[0]:mark[0] + len(mark[1])] = mark[1]
            body += struct.pack("<4BHBBB5xH", track >> 1, track & 1, r, 1, 16, 0, 0,
                                statuses.get((track, r), 0), 256)
            body += data
    head = bytearray(header_size)
    struct.pack_into("<I", head, 0x1C, header_size + len(body))
    for track, offset in enumerate(offsets):
        struct.pack_into("<I", head, 0x20 + 4 * track, offset)
    return bytes(head + body)


def d88merge(*arguments, stdin=None, cwd=None):
    done = subprocess.run([D88MERGE, "--json", "-o", "merged.d88", *arguments], stdin=stdin,
                          capture_output=True, cwd=cwd, timeout=600)
    return done.stdout, done.returncode, done.stderr


def codes_in(document):
    codes = set()

    def walk(value, name=None):
        if isinstance(value, dict):
            for key, item in value.items():
                walk(item, key)
        elif isinstance(value, list):
            for item in value:
                walk(item, name)
        elif isinstance(value, str) and name == "code":
            codes.add(value)

    walk(document)
    return codes


def schema_codes(schema):
    codes = set()

    def walk(value, name=None):
        if isinstance(value, dict):
            for key, item in value.items():
                if key in ("enum", "const") and name == "code":
                    codes.update(code for code in (item if key == "enum" else [item]) if isinstance(code, str))
                elif key == "properties":
                    for member, sub in item.items():
                        walk(sub, member)
                else:
                    walk(item, name if key in ("allOf", "anyOf", "oneOf", "not", "then", "else") else None)
        elif isinstance(value, list):
            for item in value:
                walk(item, name)

    walk(schema)
    return codes


def rule_problems(document):
    """Where a document breaks what the man page says beyond the schema."""
    problems = []
    for number, merged in enumerate(document["disks"]):
        dumps = len(merged["dumps"])
        for conflict in merged["conflicts"]:
            indexes = [k for side in conflict["sides"] for k in side]
            if any(k >= dumps for k in indexes) or len(set(indexes)) != len(indexes):
                problems.append(f"disk {number}: sides {conflict['sides']} of {dumps} dumps")
        if sum(dump["sectors"] for dump in merged["dumps"]) > merged["sectors"]:
            problems.append(f"disk {number}: the dumps gave more sectors than the disk holds")
        tracks = {(s["track"] >> 1, s["track"] & 1) for s in merged["unsound"] + merged["missing"]}
        reread = [(t["cylinder"], t["head"]) for t in merged["reread"]]
        if reread != sorted(tracks):
            problems.append(f"disk {number}: reread {reread}, not {sorted(tracks)}")
    files = [file for merged in document["disks"] for file in merged["files"]]
    if document["whole"] != (len(files) == 6 and all(file["whole"] for file in files)):
        problems.append(f"whole is {document['whole']} with files {files}")
    return problems


class SchemaTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.schema = json.loads(pathlib.Path(SCHEMA).read_text(encoding="utf-8"))
        Draft202012Validator.check_schema(cls.schema)
        cls.validator = Draft202012Validator(cls.schema)
        cls.work = tempfile.TemporaryDirectory()
        cls.dir = pathlib.Path(cls.work.name)
        for kind in ("sample", "damaged", "many"):
            subprocess.run([D88GEN, kind, str(cls.dir / f"{kind}.d88")], check=True)
        subprocess.run([D88GEN, "raw", str(cls.dir / "a.2d")], check=True)
        subprocess.run([D88GEN, "imd", str(cls.dir / "b.imd"), "B"], check=True)
        (cls.dir / "marks.d88").write_bytes(disk({(23, 5): 0xE0, (24, 2): 0xB0}))
        (cls.dir / "plain.d88").write_bytes(disk({(3, 3): 0xA0}, mark=None))
        (cls.dir / "with-plain.d88").write_bytes(disk() + disk(mark=None))
        cls.seen = set()

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def check(self, label, document, status, stderr):
        with self.subTest(label):
            self.assertEqual(status, 0, stderr.decode(errors="replace"))
            self.assertTrue(document.endswith(b"}\n"), document[-100:])
            value = json.loads(document.decode("utf-8"))
            errors = sorted(self.validator.iter_errors(value), key=lambda e: list(e.absolute_path))
            self.assertEqual([], [f"{e.json_path}: {e.message[:300]}" for e in errors[:10]])
            self.assertEqual([], rule_problems(value)[:10])
            self.seen |= codes_in(value)
            return value

    def run_on(self, label, *dumps):
        return self.check(label, *d88merge(*dumps, cwd=self.dir))

    def test_1_documents(self):
        value = self.run_on("the sample", "sample.d88")
        self.assertTrue(value["whole"])
        value = self.run_on("a damaged disk, and the sound one", "damaged.d88", "sample.d88", "marks.d88")
        self.assertTrue(value["disks"][0]["conflicts"])
        value = self.run_on("two damaged disks", "marks.d88", "damaged.d88")
        self.assertEqual(value["disks"][0]["unsound"][0]["status"]["code"], "no_address_mark")
        value = self.run_on("a damaged disk alone", "damaged.d88")
        self.assertTrue(value["disks"][0]["unsound"] and value["disks"][0]["missing"])
        value = self.run_on("64 images", "many.d88")
        self.assertEqual([len(merged["dumps"]) for merged in value["disks"]], [32, 32])
        value = self.run_on("a raw 2D image and an ImageDisk file", "a.2d", "b.imd")
        self.assertTrue(value["whole"])
        value = self.run_on("a disk of no mark", "plain.d88")
        self.assertIsNone(value["disks"][0]["disk"])
        value = self.run_on("an image passed over", "with-plain.d88")
        self.assertEqual(value["passed_over"], [{"path": "with-plain.d88", "image": 1}])
        with (self.dir / "sample.d88").open("rb") as file:
            value = self.check("standard input", *d88merge("-", "a.2d", stdin=file, cwd=self.dir))
        self.assertEqual(value["disks"][0]["dumps"][0]["path"], "-")

    def test_2_schema_is_strict(self):
        document = json.loads(d88merge("marks.d88", "damaged.d88", cwd=self.dir)[0])
        self.assertTrue(self.validator.is_valid(document))
        spoilt = [
            ("an unknown member", lambda d, m: d.update(extra=1)),
            ("another version", lambda d, m: d.update(version=2)),
            ("a disk by its label", lambda d, m: m.update(disk="Disk A")),
            ("an unsound sector of sound status", lambda d, m: m["unsound"][0]["status"].update(
                code="normal", byte=0)),
            ("a status code that is not its byte's", lambda d, m: m["unsound"][0]["status"].update(byte=0x10)),
            ("a conflict of one side", lambda d, m: m["conflicts"][0].update(sides=[[0]])),
            ("a file not of the set", lambda d, m: m["files"][0].update(file="README")),
            ("a file whole but not written", lambda d, m: m["files"][0].update(written=False, whole=True)),
            ("a missing member", lambda d, m: m.pop("reread")),
            ("a head past 1", lambda d, m: m["reread"].append({"cylinder": 3, "head": 2})),
        ]
        for label, spoil in spoilt:
            with self.subTest(label):
                copy = json.loads(json.dumps(document))
                spoil(copy, copy["disks"][0])
                self.assertFalse(self.validator.is_valid(copy))

    def test_3_every_code_comes_up(self):
        missing = schema_codes(self.schema) - NOT_WRITTEN - self.seen
        self.assertEqual(set(), missing, "codes of the schema that no document held")


if __name__ == "__main__":
    print(f"jsonschema {importlib.metadata.version('jsonschema')} at {jsonschema.__file__}", file=sys.stderr)
    unittest.main(argv=sys.argv[:1], verbosity=2)
