#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The development set of the opening marks: Debian's Spanish fortunes as one subtitle file.

Each fortune becomes a cue (its lines the cue's lines). The marks are stripped and the real
program puts them back (`varnoli --first-cue ... --output`); the script counts, over the lines
that held a mark, those restored exactly, wrongly and not at all, the lines that gained a mark
they never had, and the lines the program changes in the set as it is.

    bench/opening_marks_set.py [VARNOLI] [--show KIND]

VARNOLI is the program (default build/varnoli); --show prints the lines of one kind (exact,
wrong, missing, spurious, changed). Needs Debian's fortunes-es.

Left out, before anything is run, by these rules on the fortune's own text and nothing else:
- a fortune in which the common English words outnumber the common Spanish ones (the jokes
  in English of the computing files);
- a fortune that holds a "?" or a "!" but neither "¿" nor "¡": its writer used no opening
  marks, so it says nothing of where they go (the taglines written like English, and code
  such as "!(bb)");
- a fortune whose runs of opening marks and of closing ones do not pair up, for "¿" and "?" or
  for "¡" and "!" (a run of either kind holding one of the kind): its writer left out marks
  here and there ("Perdona! ¿Tienes un momento?"), so it is no reference for where they go.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

FORTUNES = "/usr/share/games/fortunes/es"
MARKS = ("\u00a1", "\u00bf")
ENGLISH = {"the", "and", "you", "is", "of", "to", "it", "that", "this", "are", "with", "for",
           "not", "have", "be", "was", "what", "if", "on", "your"}
SPANISH = {"el", "la", "los", "las", "de", "que", "y", "en", "un", "una", "es", "no", "por",
           "con", "se", "lo", "su", "para", "del", "al"}


def fortunes():
    for path in sorted(glob.glob(os.path.join(FORTUNES, "*.u8"))):
        with open(path, encoding="utf-8", errors="replace") as file:
            text = file.read()
        for fortune in re.split(r"^%\n", text, flags=re.M):
            lines = fortune.rstrip("\n").split("\n")
            if any(line.strip() for line in lines):
                yield lines


def is_english(lines):
    words = re.findall(r"[a-z]+", " ".join(lines).lower())
    return sum(w in ENGLISH for w in words) > sum(w in SPANISH for w in words)


def writes_no_marks(lines):
    text = "".join(lines)
    return ("?" in text or "!" in text) and not any(mark in text for mark in MARKS)


def runs_holding(text, run, mark):
    return sum(mark in found for found in re.findall(run, text))


def pairs_no_marks(lines):
    text = "\n".join(lines)
    return any(runs_holding(text, "[\u00a1\u00bf]+", opening) != runs_holding(text, "[!?]+", closing)
               for opening, closing in (("\u00bf", "?"), ("\u00a1", "!")))


def strip_marks(line):
    for mark in MARKS:
        line = line.replace(mark, "")
    return line


def mark_count(line):
    return sum(line.count(mark) for mark in MARKS)


def to_subtitles(cues):
    """The file's lines, and for each the index of the fortune line it holds (or None)."""
    lines, where = [], []
    for number, cue in enumerate(cues, 1):
        start = number * 4000
        times = [start // 3600000, start // 60000 % 60, start // 1000 % 60, start % 1000]
        timing = "%02d:%02d:%02d,%03d --> %02d:%02d:%02d,%03d" % (*times, *times)
        lines += [str(number), timing]
        where += [None, None]
        for k, line in enumerate(cue):
            lines.append(line)
            where.append((number - 1, k))
        lines.append("")
        where.append(None)
    return lines, where


def calibrate(program, lines, scratch, name):
    source = os.path.join(scratch, name + ".srt")
    target = os.path.join(scratch, name + "-out.srt")
    with open(source, "w", encoding="utf-8", newline="") as file:
        file.write("".join(line + "\r\n" for line in lines))
    subprocess.run([program, "--first-cue", "00:00:04,000", "--output", target, source],
                   check=True)
    with open(target, encoding="utf-8", newline="") as file:
        result = file.read().split("\r\n")
    assert result[-1] == "" and len(result) - 1 == len(lines), "the line count changed"
    return result[:-1]


def main():
    args = sys.argv[1:]
    show = None
    if "--show" in args:
        at = args.index("--show")
        show = args[at + 1]
        del args[at:at + 2]
    program = args[0] if args else "build/varnoli"
    cues, left_out = [], 0
    for fortune in fortunes():
        if is_english(fortune) or writes_no_marks(fortune) or pairs_no_marks(fortune):
            left_out += 1
        else:
            cues.append(fortune)
    lines, where = to_subtitles(cues)
    with tempfile.TemporaryDirectory() as scratch:
        restored = calibrate(program, [strip_marks(line) for line in lines], scratch, "stripped")
        as_is = calibrate(program, lines, scratch, "as-is")

    counts = dict.fromkeys(["marked", "exact", "wrong", "missing", "spurious", "changed"], 0)
    shown = []
    for j, original in enumerate(lines):
        if where[j] is None:
            continue
        original = original.strip(" ")
        after = restored[j]
        if mark_count(original):
            counts["marked"] += 1
            kind = ("exact" if after == original else "wrong" if mark_count(after)
                    else "missing")
        else:
            kind = "spurious" if mark_count(after) else None
        if kind:
            counts[kind] += 1
            if kind == show:
                shown.append((j, original, after))
        if as_is[j] != original:
            counts["changed"] += 1
            if show == "changed":
                shown.append((j, original, as_is[j]))
    for j, before, after in shown:
        print(f"{j + 1}: {before}\n{' ' * len(str(j + 1))}  {after}")
    marked = counts["marked"]
    print(f"fortunes: {len(cues)} ({left_out} left out), lines that hold a mark: {marked}")
    print(f"stripped: exact {counts['exact']} ({100 * counts['exact'] / marked:.1f}%), "
          f"wrong {counts['wrong']}, missing {counts['missing']}, "
          f"spurious {counts['spurious']} (wrong + spurious "
          f"{100 * (counts['wrong'] + counts['spurious']) / marked:.1f}%)")
    print(f"as it is: {counts['changed']} lines changed "
          f"({100 * counts['changed'] / marked:.1f}% of the marked lines)")


if __name__ == "__main__":
    main()
