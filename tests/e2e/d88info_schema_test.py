#!/usr/bin/env python3
"""The built d88info's JSON documents against doc/d88info.schema.json.

Runs d88info --json on files of every kind (generated disks, damaged and
hostile ones, raw 2D images, an ImageDisk file, files that are no D88 files
for each reason, files that cannot be opened, a read error, streams cut
short, standard input) and validates each document with
python3-jsonschema (JSON Schema draft 2020-12). Then checks what a schema
cannot say: each map record's oddities against the rules the man page gives,
in their fixed order; what the verdicts for scripts (cut_short, unsound,
files, whole) say of files whose answer is known; and that every code
d88info writes today, and each form of those verdicts, comes up in some
document, so that a code misspelt in the schema shows.

  d88info_schema_test.py D88INFO D88GEN SCHEMA [CORPUS_DIR]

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
import threading
import time
import tty
import unittest

try:
    import jsonschema
    from jsonschema import Draft202012Validator
except ImportError:
    print("SKIPPED: python3-jsonschema (4 or later) is not installed: apt-get install python3-jsonschema")
    sys.exit(0)

D88INFO, D88GEN, SCHEMA = (os.path.abspath(argument) for argument in sys.argv[1:4])
CORPUS = pathlib.Path(sys.argv[4]) if len(sys.argv) > 4 else None

# The codes the schema allows that d88info does not write yet, or only of
# images it cannot reach, or no longer writes.
NOT_WRITTEN = {"images_past_2gib", "boot_sector_size", "header_unreadable", "disk_size_past_end",
               # An ImageDisk file whose D88 image would pass 2 GiB: the reader's tests.
               "past_offset_range"}


def imd_variants(imd):
    """(name, bytes) of ImageDisk files made from `imd`, each of which the
    reader shows only in part, one for each way."""
    comment_end = imd.index(b"\x1a") + 1
    first = comment_end  # the first track record: mode, cylinder, head, count, size code
    count = imd[first + 3]
    first_data = first + 5 + count  # its first data record's type byte (no maps here)
    def changed(at, value):
        data = bytearray(imd)
        data[at] = value
        return bytes(data)
    # A track record of one compressed sector, of cylinder `cylinder`.
    def track(cylinder):
        return bytes([5, cylinder, 0, 1, 1, 1, 2, 0xE5])
    return [("cut.imd", imd[:len(imd) - 100]),
            ("mode.imd", changed(first, 9)),
            ("size.imd", changed(first + 4, 7)),
            ("type.imd", changed(first_data, 9)),
            ("past.imd", imd + track(90)),
            ("twice.imd", imd + track(0))]

# The members whose values are codes.
CODE_MEMBERS = ("code", "why", "density", "format", "odd", "archive")

ODD_ORDER = ["bad_status", "filler", "deleted", "id_not_track", "duplicate_id", "short_data", "count_mismatch"]

# The forms of the verdicts for scripts that the documents must show, by
# the path of member names that leads to them.
FORMS = {
    ("files.images.cut_short", "null"), ("files.images.cut_short", "object"),
    ("files.images.boot_filler", False), ("files.images.boot_filler", True),
    ("files.images.cut.unsound", "empty"), ("files.images.cut.unsound", "one"),
    ("files.images.cut.unsound", "several"),
    ("files.files.written", False), ("files.files.written", True),
    ("files.files.whole", False), ("files.files.whole", True),
    ("files.whole", False), ("files.whole", True),
}

# What a dumping tool writes into a sector it could not read, over the whole sector.
FILLER = b"-=[BAD SECTOR]=-" * 16

# --- D88 files made here: what d88gen does not make ---------------------------


def record(c, h, r, n=1, *, count=None, fm=False, deleted=0, status=0, data=None, size=None):
    return dict(c=c, h=h, r=r, n=n, count=count, fm=fm, deleted=deleted, status=status,
                data=bytes(128 << n) if data is None else data, size=size)


def image(tracks, *, name=b"", write_protect=0, media=0, entries=164, empty_tracks=()):
    """One D88 image: `tracks` maps a track index to its records; each of
    `empty_tracks` gets an offset at the disk's end, where no record is."""
    header_size = 0x20 + entries * 4
    body = bytearray()
    offsets = {}
    for track in sorted(tracks):
        offsets[track] = header_size + len(body)
        records = tracks[track]
        for rec in records:
            count = len(records) if rec["count"] is None else rec["count"]
            size = len(rec["data"]) if rec["size"] is None else rec["size"]
            body += struct.pack("<4BHBBB5xH", rec["c"], rec["h"], rec["r"], rec["n"], count,
                                0x40 if rec["fm"] else 0, rec["deleted"], rec["status"], size)
            body += rec["data"]
    disk_size = header_size + len(body)
    for track in empty_tracks:
        offsets[track] = disk_size
    head = bytearray(header_size)
    head[0:17] = name.ljust(17, b"\0")[:17]
    head[0x1A] = write_protect
    head[0x1B] = media
    struct.pack_into("<I", head, 0x1C, disk_size)
    for track, offset in offsets.items():
        struct.pack_into("<I", head, 0x20 + 4 * track, offset)
    return bytes(head + body)


def plain_track(track, sectors=16, n=1):
    return [record(track >> 1, track & 1, r, n) for r in range(1, sectors + 1)]


def odd_disk():
    """An image of every oddity, status and density a map can show."""
    boot = plain_track(0)
    boot[0] = record(0, 0, 1, status=0x40)  # no mark, a drive error without a name
    boot[1] = record(0, 0, 2, data=FILLER)
    boot[2] = record(0, 0, 3, data=FILLER, status=0xB0)
    boot[3] = record(0, 0, 4, data=FILLER[:16])  # filler, of 16 bytes of data
    boot[4] = record(0, 0, 5, data=FILLER[:15], size=15)  # too short to tell
    odd = [
        record(0, 1, 1, status=0xA0),
        record(0, 1, 2, deleted=0x10, status=0x10),
        record(5, 1, 3),                      # ID says C5 H1
        record(0, 1, 1),                      # duplicate of R1
        record(0, 1, 4, n=60, data=b""),      # 128 << 60 bytes
        record(0, 1, 5, count=9),             # count mismatch
        record(0, 1, 6, status=0xE0, fm=True),
        record(0, 1, 7, status=0xF7),
        record(0, 1, 8, status=0xB0),
        record(0, 1, 9, status=0xC0, deleted=0x10),
    ]
    fm = [record(1, 0, r, fm=True) for r in range(1, 4)]
    last = plain_track(3, 2)
    last[1] = record(1, 1, 2, data=FILLER + bytes(44), size=300)  # cut short below: short data, no filler
    data = bytearray(image({0: boot, 1: odd, 2: fm, 3: last}, name=b"ODD \x94\x46\xff\x1b", write_protect=0x10,
                           media=0x30, empty_tracks=(7,))[:-200])
    # The disk ends inside its last record: a sound header says so, and
    # puts the empty track at its end.
    struct.pack_into("<I", data, 0x1C, len(data))
    struct.pack_into("<I", data, 0x20 + 4 * 7, len(data))
    return bytes(data)


def short_boot_disk(media):
    boot = plain_track(0)
    boot[0] = record(0, 0, 1, data=bytes(100))
    return image({0: boot, 1: plain_track(1)}, media=media, name=b"SHORT BOOT")


def disk_b_without_data():
    """Disk B whose DEMO2 stops at a record that holds no data and is marked
    bad: a stop with a status that the text calls missing."""
    boot = plain_track(0)
    boot[0]["data"] = bytes(233) + b"1986/11B DISK for QUELM"
    demo = plain_track(48)
    demo[6] = record(24, 0, 7, data=b"", status=0xF0)
    return image({0: boot, 45: plain_track(45), 46: plain_track(46), 48: demo}, name=b"NO DATA")


def filler_boot_disks():
    """Two images whose boot sector holds filler: read soundly, and marked bad too."""
    return (image({0: [record(0, 0, 1, data=FILLER)] + plain_track(0)[1:]}, name=b"FILLER")
            + image({0: [record(0, 0, 1, data=FILLER, status=0xB0)] + plain_track(0)[1:]}, name=b"BAD FILLER"))


def with_filler(raw, track, sector):
    """A raw 2D image with filler in place of one sector."""
    copy = bytearray(raw)
    start = (track * 16 + sector - 1) * 256
    copy[start:start + 256] = FILLER
    return bytes(copy)


def with_field(data, offset, value, form="<i"):
    copy = bytearray(data)
    struct.pack_into(form, copy, offset, value)
    return bytes(copy)


def files_made_here():
    """(file name, bytes) of D88 files d88gen does not make, and of files
    that are none, each for another reason."""
    no_boot = image({1: plain_track(1)}, media=0x20, name=b"NO BOOT")
    table_160 = image({0: plain_track(0, 2), 1: plain_track(1, 2, n=2)}, entries=160, name=b"160")
    small = image({0: plain_track(0), 1: plain_track(1)})
    return [
        ("odd.d88", odd_disk()),
        ("boot.d88", short_boot_disk(0x10) + no_boot + table_160),
        ("nodata.d88", disk_b_without_data()),
        ("text.d88", b"not a disk image at all\n" * 100),
        ("empty.d88", b""),
        ("short.d88", small[:600]),
        ("zeros.d88", bytes(4096)),
        ("past.d88", small[:-1]),
        ("reach.d88", with_field(small, 0x1C, 0x90000000, "<I")),
        ("protect.d88", with_field(small, 0x1A, 0x55, "<B")),
        ("inside.d88", with_field(small, 0x20 + 4 * 9, 100)),
        ("beyond.d88", with_field(small, 0x20 + 4 * 2, len(small) + 1)),
        ("blank.2d", bytes(327680)),
        ("filler.d88", filler_boot_disks()),
        # Archives, of each kind: one of a raw 2D image's size is no raw 2D image.
        ("set.zip", b"PK\x03\x04" + bytes(327676)),
        ("set.lzh", b"\x24\x1e-lh5-" + bytes(100)),
        ("set.cab", b"MSCF\0\0\0\0" + bytes(100)),
        ("set.7z", b"7z\xbc\xaf\x27\x1c" + bytes(100)),
        ("set.rar", b"Rar!\x1a\x07\x00" + bytes(100)),
    ]


# --- Running d88info ----------------------------------------------------------


def d88info(*arguments, stdin=None, env=None, cwd=None):
    """The document d88info --json writes, its exit status and stderr."""
    done = subprocess.run([D88INFO, "--json", *arguments], stdin=stdin, capture_output=True,
                          env=env, cwd=cwd, timeout=600)
    return done.stdout, done.returncode, done.stderr


def endless_feed(pipe, head):
    """Writes `head`, then zeros until the reader goes away."""
    try:
        pipe.write(head)
        zeros = bytes(1 << 20)
        while True:
            pipe.write(zeros)
    except (BrokenPipeError, OSError):
        pass
    finally:
        try:
            pipe.close()
        except OSError:
            pass


def wait_for(condition, seconds=30):
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.01)


def waits_in_read(pid):
    """Whether the process sleeps in a terminal's read."""
    try:
        where = pathlib.Path(f"/proc/{pid}/wchan").read_text()
    except OSError:
        where = ""
    if where in ("", "0"):  # not told: give it time
        time.sleep(0.5)
        return True
    return where in ("wait_woken", "n_tty_read")


def holds_open(pid, path):
    try:
        return any(os.readlink(f"/proc/{pid}/fd/{fd}") == path for fd in os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return False


# --- Checks -------------------------------------------------------------------


def codes_in(document):
    """Every code the document holds, and every density and format."""
    codes = set()

    def walk(value, name=None):
        if isinstance(value, dict):
            for key, item in value.items():
                walk(item, key)
        elif isinstance(value, list):
            for item in value:
                walk(item, name)
        elif isinstance(value, str) and name in CODE_MEMBERS:
            codes.add(value)

    walk(document)
    return codes


def schema_codes(schema):
    """Every code the schema names: in the enums and consts of members that
    hold codes."""
    codes = set()

    def walk(value, name=None):
        if isinstance(value, dict):
            for key, item in value.items():
                if key in ("enum", "const") and name in CODE_MEMBERS:
                    for code in item if key == "enum" else [item]:
                        if isinstance(code, str):
                            codes.add(code)
                elif key == "properties":
                    for member, sub in item.items():
                        walk(sub, member)
                elif key == "items":
                    walk(item, name)
                else:
                    walk(item, name if key in ("allOf", "anyOf", "oneOf", "not", "then", "else") else None)
        elif isinstance(value, list):
            for item in value:
                walk(item, name)

    walk(schema)
    return codes


def forms_in(document):
    """The forms of FORMS that the document shows: (path, value) of each
    boolean, (path, "null" or "object") of each null or object, and (path,
    "empty", "one" or "several") of each array."""
    forms = set()

    def walk(value, path):
        if isinstance(value, dict):
            for key, item in value.items():
                inner = f"{path}.{key}" if path else key
                if isinstance(item, bool):
                    forms.add((inner, item))
                elif item is None:
                    forms.add((inner, "null"))
                elif isinstance(item, dict):
                    forms.add((inner, "object"))
                elif isinstance(item, list):
                    forms.add((inner, ("empty", "one")[len(item)] if len(item) < 2 else "several"))
                walk(item, inner)
        elif isinstance(value, list):
            for item in value:
                walk(item, path)

    walk(document, "")
    return forms & FORMS


def thinned(document):
    """The document with each track's records cut down to those that differ
    in more than their offset: every rule of the schema on a record is of
    that record alone, and a hostile track of 65535 alike records would take
    a minute to validate. The offsets left out are checked here."""
    copy = dict(document, files=[])
    for file in document["files"]:
        file_copy = dict(file, images=[])
        copy["files"].append(file_copy)
        for image in file["images"]:
            image_copy = dict(image)
            file_copy["images"].append(image_copy)
            if not isinstance(image.get("map"), list):
                continue
            image_copy["map"] = []
            for track in image["map"]:
                kept = {}
                for rec in track["records"]:
                    offset = rec.get("offset")
                    if not (isinstance(offset, int) and not isinstance(offset, bool) and offset >= 0):
                        kept[id(rec)] = rec  # let the schema say what is wrong
                        continue
                    kept.setdefault(json.dumps(dict(rec, offset=0), sort_keys=True), rec)
                # maxItems still sees the whole count.
                records = list(kept.values())
                if len(track["records"]) > 65535:
                    records = track["records"]
                image_copy["map"].append(dict(track, records=records))
    return copy


def map_problems(document):
    """Where a map record's oddities break the rules, as text."""
    problems = []
    for file in document["files"]:
        for image in file["images"]:
            for track in image.get("map", []):
                number, records = track["track"], track["records"]
                fm = sum(rec["density"] == "fm" for rec in records)
                density = None if not records else "mfm" if fm == 0 else "fm" if fm == len(records) else "mixed"
                if track["density"] != density:
                    problems.append(f"{file['path']} #{image['index']} track {number}: density {track['density']}")
                seen = set()
                for place, rec in enumerate(records):
                    ident = (rec["c"], rec["h"], rec["r"], rec["n"])
                    # Filler is in the data, which the document does not
                    # hold: only data held whole, of at least one text, is.
                    filler = "filler" in rec["odd"] and rec["held"] == rec["size"] and rec["size"] >= 16
                    odd = [
                        rec["status"]["code"] not in ("normal", "deleted"),
                        filler,
                        rec["deleted"] or rec["status"]["code"] == "deleted",
                        (rec["c"], rec["h"]) != (number >> 1, number & 1),
                        ident in seen,
                        rec["n"] >= 48 or rec["held"] < (128 << rec["n"]),
                        rec["count"] != len(records),
                    ]
                    seen.add(ident)
                    expected = [code for code, holds in zip(ODD_ORDER, odd) if holds]
                    if rec["odd"] != expected:
                        problems.append(f"{file['path']} #{image['index']} track {number} record {place}: "
                                        f"odd {rec['odd']}, not {expected}")
            for cut in image.get("cut", []):
                if cut["got"] > cut["size"]:
                    problems.append(f"{file['path']} #{image['index']} {cut['file']}: got past size")
    return problems


class SchemaTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.schema = json.loads(pathlib.Path(SCHEMA).read_text(encoding="utf-8"))
        Draft202012Validator.check_schema(cls.schema)
        cls.validator = Draft202012Validator(cls.schema)
        cls.work = tempfile.TemporaryDirectory()
        cls.dir = pathlib.Path(cls.work.name)
        for kind in ("sample", "damaged"):
            subprocess.run([D88GEN, kind, str(cls.dir / f"{kind}.d88")], check=True)
        subprocess.run([D88GEN, "hostile", str(cls.dir / "hostile.d88")], check=True)
        subprocess.run([D88GEN, "hostile", str(cls.dir / "hostile64.d88"), "64"], check=True)
        subprocess.run([D88GEN, "raw", str(cls.dir / "a.2d")], check=True)
        subprocess.run([D88GEN, "imd", str(cls.dir / "b.imd"), "B"], check=True)
        for name, data in files_made_here() + imd_variants((cls.dir / "b.imd").read_bytes()):
            (cls.dir / name).write_bytes(data)
        (cls.dir / "folder.d88").mkdir()
        (cls.dir.joinpath(os.fsdecode(b"\xff.d88"))).write_bytes((cls.dir / "sample.d88").read_bytes())
        for name, data in (("filler.2d", with_filler((cls.dir / "a.2d").read_bytes(), 23, 5)),
                           ("sample-400000.d88", (cls.dir / "sample.d88").read_bytes()[:400000]),
                           ("sample-327680.d88", (cls.dir / "sample.d88").read_bytes()[:327680]),
                           ("sample-100000.d88", (cls.dir / "sample.d88").read_bytes()[:100000])):
            (cls.dir / name).write_bytes(data)
        cls.seen = set()
        cls.forms = set()

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def check(self, label, document, status, stderr, expected_status=0):
        """Validates one document; returns it parsed."""
        with self.subTest(label):
            self.assertEqual(status, expected_status, stderr.decode(errors="replace"))
            self.assertTrue(document.endswith(b"}\n"), document[-100:])
            value = json.loads(document.decode("utf-8"))
            errors = sorted(self.validator.iter_errors(thinned(value)), key=lambda e: list(e.absolute_path))
            self.assertEqual([], [f"{e.json_path}: {e.message[:300]}" for e in errors[:10]])
            self.assertEqual([], map_problems(value)[:10])
            self.seen |= codes_in(value)
            self.forms |= forms_in(value)
            return value

    def run_on(self, label, *arguments, expected_status=0):
        document, status, stderr = d88info(*arguments, cwd=self.dir)
        return self.check(label, document, status, stderr, expected_status)

    def test_1_files(self):
        self.run_on("the sample", "sample.d88")
        self.run_on("the sample with --ids", "--ids", "sample.d88")
        self.run_on("the damaged disk with --map", "--map", "damaged.d88")
        self.run_on("disks made here with --map", "--map", "odd.d88", "boot.d88", "nodata.d88",
                    "text.d88", "empty.d88")
        document = self.run_on("raw 2D images with --map", "--map", "a.2d", "blank.2d")
        self.assertEqual([file["format"] for file in document["files"]], ["raw_2d", "raw_2d"])
        self.assertEqual(document["files"][0]["images"][0]["disk"], "A")
        document = self.run_on("an ImageDisk file with --map", "--map", "b.imd")
        self.assertEqual(document["files"][0]["format"], "imd")
        self.assertEqual(document["files"][0]["images"][0]["disk"], "B")
        self.assertIsNone(document["files"][0]["imd_problem"])
        names = ["cut.imd", "mode.imd", "size.imd", "type.imd", "past.imd", "twice.imd"]
        document = self.run_on("ImageDisk files shown in part", "--map", *names)
        self.assertEqual([file["imd_problem"]["code"] for file in document["files"]],
                         ["cut_short", "bad_mode", "bad_size_code", "bad_record_type",
                          "track_past_table", "repeated_track"])
        names = ["text.d88", "empty.d88", "short.d88", "zeros.d88", "reach.d88", "protect.d88", "inside.d88",
                 "beyond.d88", "set.zip", "set.lzh", "set.cab", "set.7z", "set.rar"]
        document = self.run_on("files that are no D88 files", "--map", *names)
        self.assertEqual([file["problem"]["code"] for file in document["files"]],
                         ["bad_write_protect", "empty", "no_header", "disk_size_below_header",
                          "disk_size_past_reach", "bad_write_protect", "bad_track_offset", "bad_track_offset"]
                         + ["archive"] * 5)
        self.assertEqual([file["problem"].get("archive") for file in document["files"][-5:]],
                         ["zip", "lzh", "cab", "7z", "rar"])
        self.run_on("64 hostile images", "hostile64.d88")
        self.run_on("several files, two that cannot be opened", "--map", "sample.d88", "missing.d88",
                    "damaged.d88", "folder.d88", os.fsdecode(b"\xff.d88"), expected_status=1)
        document = self.run_on("one that cannot be opened", "missing.d88", expected_status=1)
        self.assertEqual(document["files"][0]["error"]["code"], "cannot_open")

    def test_1_verdicts(self):
        """What the verdicts for scripts say of files whose answer is known."""
        def verdict(file):
            return [(output["file"], output["written"], output["whole"]) for output in file["files"]], file["whole"]

        every = ["DRIVER", "MAIN", "OP", "ED", "PLANET", "DEMO2"]
        document = self.run_on("the sample, whole", "sample.d88")
        self.assertEqual(verdict(document["files"][0]), ([(name, True, True) for name in every], True))

        document = self.run_on("filler", "--map", "filler.2d", "filler.d88", "damaged.d88")
        raw, boots, damaged = document["files"]
        main = raw["images"][0]["cut"][1]
        self.assertEqual(main["stop"], {"track": 23, "sector": 5, "why": "filler", "bytes": 256, "sector_size": 256,
                                        "status": None})
        self.assertEqual(main["unsound"], [main["stop"]])
        self.assertEqual(verdict(raw)[0][:4], [("DRIVER", True, True), ("MAIN", True, False), ("OP", True, True),
                                               ("ED", True, True)])
        self.assertEqual([(image["boot_filler"], image["boot_status"] is not None) for image in boots["images"]],
                         [(True, False), (True, True)])
        self.assertEqual(raw["images"][0]["map"][23]["records"][4]["odd"], ["filler"])
        odd = self.run_on("filler in the map", "--map", "odd.d88")["files"][0]["images"][0]["map"][0]["records"]
        self.assertEqual([record["odd"] for record in odd[1:5]],
                         [["filler"], ["bad_status", "filler"], ["filler", "short_data"], ["short_data"]])
        # Every unsound sector of a run, also past where the run stopped.
        self.assertEqual([(stop["track"], stop["sector"], stop["why"]) for stop in damaged["images"][0]["cut"][1]["unsound"]],
                         [(23, 5, "bad"), (24, 2, "bad")])

        document = self.run_on("files cut short", "past.d88", "sample-400000.d88", "sample-327680.d88",
                               "sample-100000.d88")
        past, b, exact, main = document["files"]
        size = len(dict(files_made_here())["past.d88"]) + 1
        self.assertEqual((past["format"], past["problem"], past["images"][0]["cut_short"]),
                         ("d88", None, {"held": size - 1, "size": size}))
        self.assertEqual([image["cut_short"] for image in b["images"]],
                         [None, {"held": 400000 - 348848, "size": 348848}])
        self.assertEqual(verdict(b), ([(name, name not in ("PLANET", "DEMO2"), name not in ("PLANET", "DEMO2"))
                                       for name in every], False))
        self.assertEqual((exact["format"], exact["images"][0]["cut_short"]), ("d88", {"held": 327680, "size": 348848}))
        self.assertEqual([output["written"] for output in main["files"]], [True, False, True, True, False, False])

        document = self.run_on("no D88 file", "set.zip", "missing.d88", expected_status=1)
        for file in document["files"]:
            self.assertEqual(verdict(file), ([(name, False, False) for name in every], False))

    def test_2_hostile_map(self):
        # 7 tracks of 65535 records each: the longest map a disk makes.
        started = time.monotonic()
        document = self.run_on("the hostile image with --map", "--map", "hostile.d88")
        self.assertEqual(len(document["files"][0]["images"][0]["map"][0]["records"]), 65535)
        print(f"hostile map validated in {time.monotonic() - started:.1f} s", file=sys.stderr)

    def test_3_corpus(self):
        if CORPUS is None or not CORPUS.is_dir():
            self.skipTest("no corpus of D88 files made by other programs")
        paths = sorted(str(path) for path in CORPUS.iterdir() if path.suffix.lower() in (".d88", ".d77"))
        self.run_on("the corpus with --map", "--map", *paths)

    def test_4_read_error(self):
        # A pseudo-terminal whose leading end closes while d88info waits in a
        # read of it fails that read with EIO: here after the first 100000
        # bytes of the sample, so that the runs of Disk A from track 23 on
        # meet the read error.
        leader, follower = os.openpty()
        tty.setraw(follower)
        path = os.ttyname(follower)
        os.close(follower)
        child = subprocess.Popen([D88INFO, "--json", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            wait_for(lambda: holds_open(child.pid, path))
            view = memoryview((self.dir / "sample.d88").read_bytes()[:100000])
            while view:
                view = view[os.write(leader, view):]
            # A read that starts after the close sees the end of the file
            # instead.
            wait_for(lambda: waits_in_read(child.pid))
        finally:
            os.close(leader)
        document, stderr = child.communicate(timeout=60)
        value = self.check("a read error", document, child.returncode, stderr, expected_status=1)
        file = value["files"][0]
        self.assertEqual(file["error"]["code"], "read_error", file["error"])
        whys = [cut["stop"]["why"] for image in file["images"] for cut in image["cut"] if cut["stop"]]
        self.assertIn("read_error", whys)

    def test_5_streams(self):
        env = dict(os.environ, TMPDIR=str(self.dir / "missing"))
        sample = (self.dir / "sample.d88").read_bytes()
        with subprocess.Popen([D88INFO, "--json", "/dev/stdin"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env) as child:
            feeder = threading.Thread(target=endless_feed, args=(child.stdin, sample))
            feeder.start()
            document, stderr = child.stdout.read(), child.stderr.read()
            child.wait()
            feeder.join()
        value = self.check("a stream without room for its copy", document, child.returncode, stderr, 1)
        self.assertEqual(value["files"][0]["error"]["code"], "stream_copy_failed")

        # A disk that claims 300 MiB: the next header lies past what is read
        # of a stream.
        head = bytearray(sample[:struct.unpack_from("<I", sample, 0x1C)[0]])
        struct.pack_into("<I", head, 0x1C, 300 << 20)
        env = dict(os.environ, TMPDIR=str(self.dir))
        with subprocess.Popen([D88INFO, "--json", "/dev/stdin"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env) as child:
            feeder = threading.Thread(target=endless_feed, args=(child.stdin, bytes(head)))
            feeder.start()
            document, stderr = child.stdout.read(), child.stderr.read()
            child.wait()
            feeder.join()
        value = self.check("a stream past the limit", document, child.returncode, stderr)
        self.assertEqual(value["files"][0]["error"], {"code": "stream_past_limit", "offset": 256 << 20,
                                                      "reason": None, "system": None})

    def test_5_standard_input(self):
        for name, code in (("a.2d", None), ("text.d88", "bad_write_protect"), ("sample.d88", None)):
            with (self.dir / name).open("rb") as file:
                document, status, stderr = d88info("-", stdin=file, cwd=self.dir)
            value = self.check(f"{name} on standard input", document, status, stderr)
            self.assertEqual(value["files"][0]["path"], "-")
            self.assertEqual((value["files"][0]["problem"] or {}).get("code"), code)
        for name in ("a.2d", "text.d88"):
            data = (self.dir / name).read_bytes()
            with subprocess.Popen([D88INFO, "--json", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE) as child:
                document, stderr = child.communicate(data, timeout=60)
            value = self.check(f"{name} piped", document, child.returncode, stderr)
            self.assertEqual(value["files"][0]["format"], "raw_2d" if name == "a.2d" else None)

    def test_6_schema_is_strict(self):
        document = json.loads(d88info("--map", "damaged.d88", cwd=self.dir)[0])
        image = document["files"][0]["images"][0]
        self.assertTrue(self.validator.is_valid(document))
        spoilt = [
            ("an unknown member", lambda d, i: d.update(extra=1)),
            ("another version", lambda d, i: d.update(version=2)),
            ("a status in words", lambda d, i: i["cut"][1]["stop"].update(status="data CRC error")),
            ("a code that is not one", lambda d, i: i["media"].update(code="2D")),
            ("a status code that is not its byte's", lambda d, i: i["boot_status"].update(byte=0xB0)),
            ("a missing member", lambda d, i: i.pop("name_bytes")),
            ("an oddity that is not one", lambda d, i: i["map"][0]["records"][0]["odd"].append("odd")),
            ("a stop without its sector size", lambda d, i: i["cut"][1]["stop"].pop("sector_size")),
            ("a stop that is not unsound", lambda d, i: i["cut"][1].update(unsound=[])),
            ("a file whole but not written", lambda d, i: d["files"][0]["files"][0].update(written=False)),
            ("a set whole with a file that is not", lambda d, i: d["files"][0].update(whole=True)),
            ("a file of another name", lambda d, i: d["files"][0]["files"][5].update(file="DEMO")),
            ("filler marked bad", lambda d, i: i["cut"][1]["stop"].update(why="filler")),
        ]
        for label, spoil in spoilt:
            with self.subTest(label):
                copy = json.loads(json.dumps(document))
                spoil(copy, copy["files"][0]["images"][0])
                self.assertFalse(self.validator.is_valid(copy))

    def test_7_every_code_comes_up(self):
        missing = schema_codes(self.schema) - NOT_WRITTEN - self.seen
        self.assertEqual(set(), missing, "codes of the schema that no document held")
        self.assertEqual(set(), FORMS - self.forms, "forms of the verdicts that no document held")


if __name__ == "__main__":
    print(f"jsonschema {importlib.metadata.version('jsonschema')} at {jsonschema.__file__}", file=sys.stderr)
    unittest.main(argv=sys.argv[:1], verbosity=2)
