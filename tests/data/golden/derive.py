#!/usr/bin/env python3
"""Writes the golden BBS directories: each a listing file log.tmp as the interpreter leaves it
and the bulletins blt and bltg that a run over it must write, byte for byte.

The expected bytes are derived here on their own, from the bulletin layouts and the scaling
rules, with exact rational arithmetic: nothing of doorrpt is run. Run it from anywhere; it
writes next to itself. Check its output by eye before committing it.
"""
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
        if line[9:12] != b"LOG":
            continue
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


CASES = {
    "no_logs": [],
    "three_logs": three_logs(),
    "ties_and_commas": ties_and_commas(),
    "many_logs": many_logs(),
}

if __name__ == "__main__":
    for case, entries in CASES.items():
        folder = HERE / case
        folder.mkdir(exist_ok=True)
        data = listing(entries)
        blt, bltg = bulletins(data)
        (folder / "log.tmp").write_bytes(data)
        (folder / "blt").write_bytes(blt)
        (folder / "bltg").write_bytes(bltg)
        print(case, len(entries), "logs:", len(blt), "and", len(bltg), "bytes")
