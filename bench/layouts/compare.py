#!/usr/bin/env python3
"""Compares the answers two builds gave for the same layouts (run.sh --keep of
each): page counts by pdfinfo, and every word pdftotext reads with its box.
Words must be the same, in the same order, on the same pages; boxes may move by
less than TOLERANCE points (the writer rounds positions to a thousandth of a
pixel, in whatever frame the text was placed). The emission time is masked,
and the words on its line are compared by height only.

    compare.py BEFORE_DIR AFTER_DIR [TOLERANCE]

Prints one line per file and exits 1 when any differs."""
import pathlib
import re
import subprocess
import sys

WORD = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>')
TIME = re.compile(r"^\d\d:\d\d:\d\d$")


def pages(path):
    info = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))


def words(path):
    html = subprocess.run(["pdftotext", "-bbox", str(path), "-"], capture_output=True, text=True, check=True).stdout
    page = 0
    out = []
    for line in html.splitlines():
        if "<page " in line:
            page += 1
            continue
        match = WORD.search(line)
        if match:
            text = match.group(5)
            # The emission time (and its date, which may cross midnight) differ by run.
            if TIME.match(text):
                text = "TIME"
            out.append((page, text, tuple(float(match.group(i)) for i in range(1, 5))))
    return out


def compare(before, after, tolerance):
    if pages(before) != pages(after):
        return f"pages {pages(before)} -> {pages(after)}"
    a, b = words(before), words(after)
    if len(a) != len(b):
        return f"words {len(a)} -> {len(b)}"
    # A line with the time on it may move sideways (a right-aligned footer).
    timed = {(p, round(box[1], 1)) for p, t, box in a + b if t == "TIME"}
    worst = 0.0
    for (pa, ta, ba), (pb, tb, bb) in zip(a, b):
        if pa != pb or ta != tb:
            return f"page {pa} word {ta!r} -> page {pb} word {tb!r}"
        pairs = list(zip(ba, bb))
        if (pa, round(ba[1], 1)) in timed:
            pairs = pairs[1::2]  # tops and bottoms only
        worst = max(worst, max(abs(x - y) for x, y in pairs))
        if worst > tolerance:
            return f"page {pa} word {ta!r} moved by {worst:.4f} pt"
    return None if worst == 0 else worst


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    before, after = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    tolerance = float(sys.argv[3]) if len(sys.argv) == 4 else 0.01
    failed = False
    for old in sorted(before.glob("*.pdf")):
        new = after / old.name
        if not new.exists():
            print(f"{old.stem:34} missing in {after}")
            failed = True
            continue
        result = compare(old, new, tolerance)
        if isinstance(result, str):
            print(f"{old.stem:34} DIFFERS: {result}")
            failed = True
        else:
            moved = f" (boxes within {result:.4f} pt)" if result else ""
            print(f"{old.stem:34} same: {pages(new)} pages, {len(words(new))} words{moved}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
