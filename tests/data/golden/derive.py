#!/usr/bin/env python3
"""Writes the golden BBS directories: each a listing file log.tmp as the interpreter leaves it
and the bulletins blt and bltg that a run over it must write, byte for byte. The boards (board_*
and sample) are real directories besides: their file `board` names the files to make (kind,
size, modification time in seconds since 1970 UTC, name), and their log.tmp is what doscmd's DIR
lists for them in UTC, with a serial number, directory and free space of its own.

The expected bytes are derived here on their own, from the bulletin layouts and the scaling
rules, with exact rational arithmetic: nothing of doorrpt is run. Run it from anywhere; it
writes next to itself. Check its output by eye before committing it.
"""
from datetime import datetime, timezone
from fractions import Fraction
from pathlib import Path

HERE = Path(__file__).resolve().parent
CRLF = b"\r\n"
ESC = b"\x1b"

PLAIN_TITLE = b" TOP 20 BBS DOORS: An Ambervolt Lumetrix v2.3 Activity Report   "
COLOUR_TITLE = b" TOP 20 BBS DOORS: An Ambervolt Lumetrix v2.3 Activity Report     "
assert len(PLAIN_TITLE) == 64 and len(COLOUR_TITLE) == 66


# ---- the listing, as the interpreter's DIR writes it ----

def with_commas(n):
    return f"{n:,}"


def entry_line(name, ext, size):
    size_field = "<DIR>".ljust(13) if size is None else with_commas(size).rjust(13)
    return f"{name:<8} {ext:<3} {size_field} 03-15-95   1:22p".encode("ascii")


def listing(entries):
    head = [b"", b" Volume in drive C has no label", b" Volume Serial Number is 5B8F-88E6",
            b" Directory of C:\\BBS", b""]
    body = [entry_line(".", "", None), entry_line("..", "", None)]
    body += [entry_line(n, "LOG", s) for n, s in entries]
    total = sum(s for _, s in entries)
    tail = [f"{len(body):>9} file(s){with_commas(total):>15} bytes".encode("ascii"),
            f"{with_commas(10432512):>32} bytes free".encode("ascii")]
    lines = head + body + tail if entries else head
    return b"".join(line + CRLF for line in lines)


# ---- the scan, by columns ----

def scan(listing_bytes):
    rows = []
    for line in listing_bytes.split(CRLF)[:-1]:
        if line[9:12] != b"LOG" or line[13:26].replace(b" ", b"") == b"<DIR>":
            continue  # not a log, or a directory named like one
        rows.append((line[0:8], line[13:26].replace(b",", b"")))
    return rows


# ---- the ranking: the bubble sort over the entries and the two empty rows after them ----

def rank(rows):
    table = list(rows) + [(b"", b""), (b"", b"")]
    k = len(rows)
    changed = True
    while changed:
        changed = False
        for j in range(k + 1):
            if table[j][1] < table[j + 1][1]:  # bytes compare unsigned, shorter prefix less
                table[j], table[j + 1] = table[j + 1], table[j]
                changed = True
    return table[:k]


# ---- numbers: rounding to a binary significand of a given width, ties to even ----

def round_significand(x, bits):
    if x == 0:
        return Fraction(0)
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = 0
    while x >= 2 ** bits:
        x /= 2
        e += 1
    while x < 2 ** (bits - 1):
        x *= 2
        e -= 1
    m = round(x)  # Fraction rounds half to even
    return sign * Fraction(m) * Fraction(2) ** e


def size_number(text):
    digits = text.lstrip(b" \t\n")
    assert digits.isdigit() or digits == b"", text
    return Fraction(int(digits)) if digits else Fraction(0)


def lengths(top_text, row_text):
    t = round_significand(size_number(top_text), 24)
    if t <= 0:
        t = Fraction(1)
    v = round_significand(size_number(row_text), 24)
    w = round_significand(round_significand(v / t, 64) * 63, 64)
    bar = round(w)
    fill = round(round_significand(64 - w, 64))
    assert 0 <= bar and 0 <= fill and bar + fill == 64
    return bar, fill


# ---- the two bulletins ----

def bulletins(listing_bytes):
    ranked = rank(scan(listing_bytes))
    names = [r[0] for r in ranked] + [b""] * 20
    sizes = [r[1] for r in ranked] + [b""] * 20
    top = sizes[0]
    plain_title = b" " + bytes([205]) * 9 + PLAIN_TITLE + CRLF
    framed = (ESC + b"[1;37;47m" + bytes([178]) + ESC + b"[0;34;47m" + bytes([205]) * 10 +
              COLOUR_TITLE + ESC + b"[30m" + bytes([177]) + ESC + b"[0m")
    blt = plain_title
    bltg = ESC + b"[2J" + framed + CRLF
    bar_sum = 0
    for r in range(20):
        name = names[r] if names[r] else b" " * 8
        bar, fill = lengths(top, sizes[r])
        bar_sum += bar
        blt += b" " + name + b": " + bytes([220]) * bar + CRLF
        bltg += (ESC + b"[1;37;47m" + bytes([178]) + b" " + ESC + b"[0;30;47m" + name + b" " +
                 bytes([177]) + ESC + b"[0m" + b" " + ESC + b"[31;40m" + bytes([220]) * bar +
                 ESC + b"[0m" + bytes([220]) + ESC + b"[37;44m" + b" " * fill + ESC + b"[0m" +
                 CRLF)
    blt += plain_title
    bltg += framed
    assert len(blt) == 412 + bar_sum and len(bltg) == 2780
    return blt, bltg


# ---- the cases ----

def three_logs():
    return [("ARENA", 950), ("BRE", 80), ("LORD", 1200)]


def ties_and_commas():
    # Rank 1 is 1,260,000, so 10,000, 30,000, 50,000 and 630,000 scale to bars of exactly 0.5,
    # 1.5, 2.5 and 31.5, each a tie that goes to the even length; equal sizes must keep their
    # listing order.
    sizes = [5000, 1260000, 630000, 30000, 10000, 0, 5000, 999, 1000, 1260000, 123456,
             630000, 50000, 40000, 5000, 250000, 0, 1, 999999, 1000000, 640000, 620000,
             12, 5000, 70000]
    return [(f"DOOR{i + 1:02d}", s) for i, s in enumerate(sizes)]


def many_logs():
    # 150 logs with sizes from a fixed generator; rank 1 is 16,777,217, held as 16,777,216,
    # so 8,388,608 gets exactly half of the full bar.
    state = 12345
    entries = []
    for i in range(150):
        state = (state * 1103515245 + 12345) % 2 ** 31
        entries.append((f"G{i:03d}", state % 9000000))
    entries[37] = (entries[37][0], 16777217)
    entries[90] = (entries[90][0], 16777216)
    entries[120] = (entries[120][0], 8388608)
    entries[121] = (entries[121][0], 8388609)
    return entries


# ---- boards: real files, as doscmd's DIR lists them ----

def utc(text):
    stamp = datetime.strptime(text, "%Y-%m-%d %H:%M").replace(tzinfo=timezone.utc)
    return int(stamp.timestamp())


def dos_name(host):
    """The DOS name and extension DIR shows: the name itself when it is a DOS name, the first six
    letters and ~1 otherwise (each board has at most one long name per beginning)."""
    base, _, ext = host.upper().rpartition(".") if "." in host else (host.upper(), "", "")
    if 1 <= len(base) <= 8 and len(ext) <= 3:
        return base, ext
    return base[:6] + "~1", ext[:3]


def dir_stamp(seconds):
    t = datetime.fromtimestamp(seconds, timezone.utc)
    hour = t.hour % 12 or 12
    return f"{t.month:02d}-{t.day:02d}-{t.year % 100:02d}  {hour:2d}:{t.minute:02d}{'a' if t.hour < 12 else 'p'}"


def dir_listing(files):
    """`dir *.log` over the board: the files whose extension is LOG, in DOS name order."""
    head = [b"", b" Volume in drive C has no label", b" Volume Serial Number is 5B8F-88E6",
            b" Directory of C:\\BBS", b""]
    shown = sorted((dos_name(name), size, mtime) for _, size, mtime, name in files
                   if name.upper().endswith(".LOG"))
    if not shown:
        return b"".join(line + CRLF for line in head)
    body = []
    for (base, ext), size, mtime in shown:
        size_field = "<DIR>".ljust(13) if size is None else with_commas(size).rjust(13)
        body.append(f"{base:<8} {ext:<3} {size_field} {dir_stamp(mtime)}".encode("ascii"))
    total = sum(size or 0 for _, size, _ in shown)
    tail = [f"{len(body):>9} file(s) {with_commas(total):>14} bytes".encode("ascii"),
            f"{with_commas(10432512):>32} bytes free".encode("ascii")]
    return b"".join(line + CRLF for line in head + body + tail)


def board_file(files):
    return "".join(f"{kind} {size or 0} {mtime} {name}\n" for kind, size, mtime, name in files)


def logs(pairs, when="1995-03-15 13:22"):
    return [("f", size, utc(when), name) for name, size in pairs]


BOARDS = {
    # No logs at all: DIR lists its heading only.
    "board_no_logs": logs([("BBS.CFG", 43), ("README.TXT", 9)]),
    "board_one_log": logs([("LORD.LOG", 28877)]),
    # Names in any letter case, listed and ranked by their DOS names.
    "board_three_logs": logs([("ARENA.LOG", 950), ("bre.log", 80), ("Lord.Log", 1200)]),
    # Rank 1 is 1,260: 10, 30 and 50 make bars of exactly 0.5, 1.5 and 2.5, ties that go to the
    # even length; equal sizes keep their listing order.
    "board_ties": logs([(f"T{i}.LOG", s) for i, s in
                        enumerate([10, 1260, 30, 50, 630, 10, 1260, 0, 30])]),
    "board_commas": logs([("A.LOG", 999), ("B.LOG", 1000), ("C.LOG", 999999),
                          ("D.LOG", 1000000), ("E.LOG", 123456789), ("F.LOG", 1)]),
    # More than twenty: the top twenty are shown.
    "board_twenty_five": logs([(f"DOOR{i:02d}.LOG", (i * 7919) % 5000 + 100) for i in range(25)]),
    # Beyond 2^24 single precision rounds the sizes: 16,777,217 is held as 16,777,216.
    "board_single_rounding": logs([("A.LOG", 16777217), ("B.LOG", 16777216), ("C.LOG", 8388608),
                                   ("D.LOG", 8388609), ("E.LOG", 25165825)]),
    # A log of 5 GiB (sparse) dated 2040, past 2^31 bytes and past January 2038, and logs at
    # 2 GiB and 4 GiB: on 32-bit boards as on 64-bit ones.
    "board_large_and_late": [
        ("f", 5 * 2 ** 30, utc("2040-06-01 12:34"), "BIG.LOG"),
        ("f", 2 ** 31, utc("2038-01-19 03:15"), "TWO.LOG"),
        ("f", 2 ** 32 + 1, utc("2106-02-07 06:29"), "FOUR.LOG"),
        ("f", 1200, utc("1999-12-31 23:59"), "LORD.LOG"),
        ("f", 80, utc("1980-01-01 00:00"), "BRE.LOG"),
    ],
    # What *.log selects: a long name by its own name, not a rotated log or an editor's copy;
    # a directory is listed as <DIR> and not ranked.
    "board_names": [
        ("f", 5000, utc("2026-12-22 11:25"), "VeryLongDoorName.log"),
        ("f", 7000, utc("2026-12-22 11:25"), "LORD.LOG-20261221"),
        ("f", 7000, utc("2026-12-22 11:25"), "lord.log~"),
        ("f", 3000, utc("2026-12-22 11:25"), "lord.log"),
        ("d", None, utc("2026-12-22 12:00"), "ARCHIVE.LOG"),
        ("f", 100, utc("2026-12-22 11:25"), "BBS.CFG"),
    ],
    # Logs that are all empty: the top size counts as 1 and every bar is empty.
    "board_empty_logs": logs([("A.LOG", 0), ("B.LOG", 0), ("C.LOG", 0)]),
    # Times at the edges of the clock: midnight, noon, a minute before each.
    "board_times": [("f", 100 + i, utc(when), f"T{i}.LOG") for i, when in enumerate(
        ["2026-12-22 00:00", "2026-12-22 00:59", "2026-12-22 11:59", "2026-12-22 12:00",
         "2026-12-22 12:59", "2026-12-22 23:59", "2000-02-29 13:05", "2079-12-31 23:59"])],
}


def sample_board():
    sample = HERE.parent.parent.parent / "sample"
    return [("f", f.stat().st_size, utc("1995-03-15 13:22"), f.name)
            for f in sorted(sample.iterdir())]


CASES = {
    "three_logs": three_logs(),
    "ties_and_commas": ties_and_commas(),
    "many_logs": many_logs(),
}

if __name__ == "__main__":
    for case, files in {**BOARDS, "sample": sample_board()}.items():
        folder = HERE / case
        folder.mkdir(exist_ok=True)
        data = dir_listing(files)
        blt, bltg = bulletins(data)
        (folder / "board").write_text(board_file(files))
        (folder / "log.tmp").write_bytes(data)
        (folder / "blt").write_bytes(blt)
        (folder / "bltg").write_bytes(bltg)
        print(case, len(files), "files:", len(blt), "and", len(bltg), "bytes")
    for case, entries in CASES.items():
        folder = HERE / case
        folder.mkdir(exist_ok=True)
        data = listing(entries)
        blt, bltg = bulletins(data)
        (folder / "log.tmp").write_bytes(data)
        (folder / "blt").write_bytes(blt)
        (folder / "bltg").write_bytes(bltg)
        print(case, len(entries), "logs:", len(blt), "and", len(bltg), "bytes")
