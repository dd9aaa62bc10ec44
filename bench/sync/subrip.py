# SPDX-License-Identifier: GPL-3.0-or-later
"""SubRip files for the sync bench: their cues, and copies with new times that keep every
other byte as it was (encoding, line ends, numbers, position data)."""

import re
from dataclasses import dataclass

_TIMING = re.compile(
    rb"^(-?\d{1,2}):(\d\d):(\d\d)([,.])(\d\d\d) --> (-?\d{1,2}):(\d\d):(\d\d)[,.](\d\d\d)")
_TAGS = re.compile(r"<[^>]*>|\{[^}]*\}")
# Cues that a site or a subtitler added: nobody says them in the film.
_ADVERT = re.compile(r"www\.|https?:|\.org\b|\.com\b|\.net\b|subtit|downloaded|sous-titr",
                     re.IGNORECASE)


@dataclass
class Cue:
    start: int  # ms
    end: int  # ms
    text: str  # the text lines joined by "\n", as read
    line: int  # index of the timing line among the file's lines

    def spoken(self):
        """The words an actor says: no tags, no dialogue dashes, one line."""
        words = _TAGS.sub("", self.text).replace("\n", " ")
        words = re.sub(r"(^|\s)-+\s*", " ", words)
        return " ".join(words.split())

    def advert(self):
        return bool(_ADVERT.search(self.text))


def decode(data):
    """Text as the program reads it: UTF-8 when the bytes are valid UTF-8, else Windows-1252
    (the five bytes it leaves undefined do not matter to a voice)."""
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1252", errors="replace")


def _time(groups):
    hours, minutes, seconds, millis = (int(g) for g in groups)
    return hours * 3_600_000 + minutes * 60_000 + seconds * 1000 + millis


def format_time(ms, separator=","):
    """HH:MM:SS,mmm; a negative time in floor form (-500 ms is -01:59:59,500)."""
    hours, rest = divmod(ms, 3_600_000)
    sign = "-" if hours < 0 else ""
    return (f"{sign}{abs(hours):02d}:{rest // 60_000:02d}:{rest // 1000 % 60:02d}"
            f"{separator}{rest % 1000:03d}")


class SubRip:
    def __init__(self, data):
        self.data = data
        self.lines = data.split(b"\n")
        self.eol = b"\r\n" if data.count(b"\r\n") * 2 > data.count(b"\n") else b"\n"
        self.utf8 = _is_utf8(data)
        self.cues = []
        for i, raw in enumerate(self.lines):
            m = _TIMING.match(raw)
            if not m:
                continue
            g = m.groups()
            text = []
            for following in self.lines[i + 1:]:
                following = following.rstrip(b"\r")
                if not following.strip() or _TIMING.match(following):
                    break
                text.append(following.decode("utf-8") if self.utf8 else decode(following))
            self.cues.append(
                Cue(_time(g[0:3] + (g[4],)), _time(g[5:9]), "\n".join(text), i))

    @classmethod
    def read(cls, path):
        with open(path, "rb") as f:
            return cls(f.read())

    def retimed(self, new_times, advert=None):
        """The same bytes with cue k's times replaced by new_times[k] = (start, end); an
        advert (start, end, text) inserted before the first cue."""
        lines = list(self.lines)
        for cue, (start, end) in zip(self.cues, new_times):
            raw = lines[cue.line]
            m = _TIMING.match(raw)
            separator = m.group(4).decode()
            head = f"{format_time(start, separator)} --> {format_time(end, separator)}"
            lines[cue.line] = head.encode() + raw[m.end():]
        if advert:
            start, end, text = advert
            first = self.cues[0].line
            at = first - 1 if first > 0 and lines[first - 1].strip().isdigit() else first
            cr = b"\r" if self.eol == b"\r\n" else b""
            separator = _TIMING.match(lines[first]).group(4).decode()
            times = f"{format_time(start, separator)} --> {format_time(end, separator)}"
            block = [b"0", times.encode(),
                     text.encode("utf-8" if self.utf8 else "cp1252"), b""]
            lines[at:at] = [line + cr for line in block]
        return b"\n".join(lines)


def _is_utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False
