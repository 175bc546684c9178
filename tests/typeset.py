#!/usr/bin/env python3
"""Typesets linetex's output with real TeX engines and reads every PDF back.

Each source is converted by linetex and typeset beside examples/titlepag.tex
(or with the preamble installed by `cmake --install`, from an empty folder).
From the source alone this script works out what the PDF must say: every text
line, heading and table row in order, every verbatim line exactly. A run fails
when TeX stops, when its log has a "Missing character", or when the text read
back with pdftotext lacks any of it.

  typeset.py PROGRAM SOURCE_DIR BUILD_DIR

Sources: tests/typeset/*.txt (both engines), tests/typeset/unicode/*.txt
(lualatex), examples/*.txt (both), and random sources made here (seeded:
LINETEX_TYPESET_SEED, LINETEX_TYPESET_RANDOM sources per engine). NAME.cfg
beside a source is its settings file. Exit 77 (skipped) when pdflatex or
pdftotext is missing; LINETEX_NEED_LUALATEX=1 makes a missing lualatex a
failure. LINETEX_EMULATOR, when set, is put before PROGRAM.
"""

import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
from html import unescape as html_unescape

import shapes

# --- What linetex's output prints ----------------------------------------------

WHITE = set(b"\t\n\v\f\r ")
PUNCT = set(range(0x21, 0x30)) | set(range(0x3A, 0x41)) | set(range(0x5B, 0x61)) | set(range(0x7B, 0x7F))
IGNORED = set(range(0x00, 0x09)) | {0x0B} | set(range(0x0E, 0x20)) | {0x7F}  # catcode 9
CP1252 = {0x80: 0x20AC, 0x82: 0x201A, 0x83: 0x0192, 0x84: 0x201E, 0x85: 0x2026, 0x86: 0x2020,
          0x87: 0x2021, 0x88: 0x02C6, 0x89: 0x2030, 0x8A: 0x0160, 0x8B: 0x2039, 0x8C: 0x0152,
          0x8E: 0x017D, 0x91: 0x2018, 0x92: 0x2019, 0x93: 0x201C, 0x94: 0x201D, 0x95: 0x2022,
          0x96: 0x2013, 0x97: 0x2014, 0x98: 0x02DC, 0x99: 0x2122, 0x9A: 0x0161, 0x9B: 0x203A,
          0x9C: 0x0153, 0x9E: 0x017E, 0x9F: 0x0178}
# What pdflatex's T1 fonts print for these (and the text copied back): the
# letters that titlepag.tex draws from others, and two accents alone.
PDFLATEX_AS = {0x02C6: "^", 0x02DC: "~", 0x0110: "\u00D0", 0x0126: "H", 0x0127: "h", 0x0138: "k",
               0x013F: "L\u00B7", 0x0140: "l\u00B7", 0x0149: "\u2019n", 0x0166: "T", 0x0167: "t",
               0x017F: "f", 0x0132: "IJ", 0x0133: "ij"}
RTL = re.compile("[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF]")


def preamble_files(src):
    """The files a document needs beside it when nothing is installed: the
    template titlepag.tex and the package it loads (linetex.sty, its Lua)."""
    tex = os.path.join(src, "tex")
    return [os.path.join(src, "examples", "titlepag.tex")] + sorted(
        os.path.join(tex, f) for f in os.listdir(tex) if f.endswith((".sty", ".lua")))


def copy_preamble(src, folder):
    for path in preamble_files(src):
        shutil.copy(path, folder)


def pdflatex_chars(src):
    """The characters pdflatex prints with the preamble: those LaTeX declares for
    its encodings (T1, TS1, OT1, OMS) and those linetex.sty declares."""
    chars = set(range(0x80))  # ASCII: printed, or ignored as control bytes
    files = [subprocess.run(["kpsewhich", f], capture_output=True, text=True).stdout.strip()
             for f in ("t1enc.dfu", "ts1enc.dfu", "ot1enc.dfu", "omsenc.dfu")]
    files.append(os.path.join(src, "tex", "linetex.sty"))
    for path in filter(None, files):
        with open(path, encoding="utf-8", errors="replace") as f:
            chars |= {int(h, 16) for h in re.findall(r"\\DeclareUnicodeCharacter\{([0-9A-Fa-f]+)\}", f.read())}
    return chars


PDFLATEX_CHARS = set()


def decode(data, engine):
    """Bytes as the preamble reads them: UTF-8 where it is, else Latin-1
    (0x80-0x9F as Windows-1252); pdflatex prints what T1 lacks as [U+XXXX]."""
    out, i = [], 0
    while i < len(data):
        b = data[i]
        n = 1 if b < 0x80 else 2 if 0xC2 <= b < 0xE0 else 3 if 0xE0 <= b < 0xF0 else 4 if 0xF0 <= b < 0xF5 else 0
        try:
            ch = data[i:i + n].decode("utf-8") if n else None
        except UnicodeDecodeError:
            ch = None
        if ch is not None and len(ch) == 1:
            i += n
            if engine == "pdflatex" and ord(ch) not in PDFLATEX_CHARS:
                ch = "[U+%04X]" % ord(ch)
        else:
            i += 1
            ch = chr(CP1252.get(b, 0xFFFD) if b < 0xA0 else b)
            if engine == "pdflatex" and ch == "\uFFFD":
                ch = "[%02X]" % b
        if engine == "pdflatex":
            ch = PDFLATEX_AS.get(ord(ch), ch) if len(ch) == 1 else ch
        out.append(ch)
    return "".join(out)


# The double quotes a document's language prints for a source's "..." (as
# babel describes the language); English's for every other.
QUOTES = {"ngerman": ("\u201E", "\u201C"), "french": ("\u00AB", "\u00BB")}
ENGLISH_QUOTES = ("\u201C", "\u201D")


def printed(data, engine, verbatim, quotes=ENGLISH_QUOTES):
    """The text TeX prints for bytes that linetex passed through unchanged.
    Control bytes are ignored (pdflatex drops them before it decodes UTF-8,
    LuaTeX after); a tab or form feed is a blank."""
    def drop(d):
        return bytes(b for b in d if b not in IGNORED)
    text = decode(drop(data), engine) if engine == "pdflatex" else "".join(
        c for c in decode(data, engine) if ord(c) not in IGNORED)
    text = text.replace("\t", " ").replace("\f", " ")
    if not verbatim:
        # The language's quotes for `` and '' (a table row's LaTeX), no other
        # ligature of punctuation.
        text = text.replace("``", quotes[0]).replace("''", quotes[1]).replace("'", "\u2019")
    return text


def running_text(data, engine, quotes=ENGLISH_QUOTES):
    """What a text line or heading prints: its markup resolved."""
    pieces, plain = [], bytearray()
    def flush():
        if plain:
            pieces.append(printed(bytes(plain), engine, False, quotes))
            plain.clear()
    for i, b in enumerate(data):
        if b == 0x22:  # a double quote opens before a letter, digit or other byte
            nxt = data[i + 1] if i + 1 < len(data) else None
            flush()
            pieces.append(quotes[1] if nxt is None or nxt in WHITE or nxt in PUNCT else quotes[0])
        elif b == 0x60:  # a backquote switches bold type and prints nothing
            flush()
        elif chr(b) in "#$%&_{}<>|\\^~":
            flush()
            pieces.append(chr(b))
        else:
            plain.append(b)
    flush()
    return "".join(pieces)


def table_row(data, engine, quotes=ENGLISH_QUOTES):
    """A table row is raw LaTeX: its words, without commands, braces and &."""
    text = printed(data, engine, False, quotes)
    return re.sub(r"\\\\|\\hline|\\[A-Za-z]+|[{}]", " ", text)


def expectations(source, engine, quotes=ENGLISH_QUOTES):
    """(kind, text) for every line the PDF must give back, in order."""
    data = source.split(b"\x1a")[0].replace(b"\r", b"")
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    want, in_table = [], False
    for line in lines:
        if not line:
            continue
        code = line[0]
        if code == 0x40:
            in_table = not in_table
        elif in_table:
            if code == 0x23:
                want.append(("row", table_row(line[1:], engine, quotes)))
        elif code == 0x20 and line[1:2] == b" ":
            want.append(("verbatim", printed(line[1:], engine, True)))
        elif code == 0x20:
            want.append(("text", running_text(line[1:], engine, quotes)))
        elif 0x30 <= code <= 0x39:
            i = 0
            while i < len(line) and 0x30 <= line[i] <= 0x39:
                i += 1
            while i < len(line) and line[i] in WHITE:
                i += 1
            title = bytearray(line[i:])
            if title and 0x61 <= title[0] <= 0x7A:
                title[0] -= 0x20
            want.append(("heading", running_text(bytes(title), engine, quotes)))
    return [(kind, text) for kind, text in want if squeeze(text, engine)]


def squeeze(text, engine):
    """Text as compared: compatibility forms folded (the PDF's ligatures and
    Arabic presentation forms), no blanks, no hyphens (TeX hyphenates at line
    ends), no direction marks; accents dropped under pdflatex, whose T1 fonts
    build some letters from a letter and an accent."""
    text = unicodedata.normalize("NFKC", text)
    if engine == "pdflatex":
        text = "".join(c for c in unicodedata.normalize("NFKD", text)
                       if not unicodedata.combining(c) and c not in "\u00A8\u00AF\u00B4\u00B8\u02C7\u02D8\u02D9\u02DA\u02DB\u02DD")
    else:
        # pdftotext gives the part of a two-part vowel sign that stands before
        # its consonant back in some bold fonts as nothing, though it prints.
        text = re.sub("[\u09C7\u0BC6\u0BC7]", "", unicodedata.normalize("NFD", text))
    return re.sub(r"[\s\-\u00AD\u200B-\u200F\u202A-\u202E\u2066-\u2069]", "", text)


def letters(text):
    """Only the base letters and digits: what pdflatex's composed letters give."""
    text = unicodedata.normalize("NFKD", unicodedata.normalize("NFKC", text))
    text = text.replace("\u0131", "i").replace("\u0237", "j")  # dotless i and j
    return "".join(c for c in text if c.isalnum())


# --- Where lines break ---------------------------------------------------------

# What may not start a line of Japanese (small kana, the prolonged sound mark,
# closing punctuation) and what may not end one (opening punctuation).
NO_START = set("ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶーｧｨｩｪｫｬｭｮｯｰ、。，．・：；？！）」』】〕〉》〙〗〟’”｝］")
NO_END = set("（「『【〔〈《〘〖〝‘“｛［")
COMBINING = "".join(chr(c) for c in range(0x300, 0x2000) if unicodedata.category(chr(c)).startswith("M"))
KANA_OR_HAN = re.compile("[\u3041-\u309F\u30A1-\u30FA\u30FC-\u30FF\u3400-\u4DBF\u4E00-\u9FFF]")
WESTERN = re.compile("[0-9A-Za-z\u00C0-\u024F\u0370-\u052F]")


def bbox_words(bbox):
    """The words of pdftotext -bbox, line by line: for each line of each page
    its words from left to right, each (xMin, xMax, text). A line's words
    share their foot (yMax) within two points, whatever their fonts."""
    words = []
    for page, text in enumerate(bbox.split("<page ")[1:]):
        words += [(page, float(y1), float(x0), float(x1), unescape(w)) for x0, x1, y1, w in re.findall(
            r'<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>', text)]
    lines, foot = [], None
    for page, y1, x0, x1, w in sorted(words):
        if foot is None or (page, y1) > (foot[0], foot[1] + 2):
            lines.append([])
            foot = (page, y1)
        lines[-1].append((x0, x1, w))
    return [sorted(line) for line in lines]


def bbox_lines(bbox):
    """The lines of the pages as text: pdftotext's own lines put a mark that
    it places apart (a Tamil virama) on a line of its own, these keep it with
    its letter."""
    return [" ".join(w for _, _, w in line) for line in bbox_words(bbox)]


def break_places(source, engine, lines, hyphens):
    """Every line of running text that goes on to the next line ends where the
    source has a blank (or, with HYPHENS, in a word it hyphenates): the lines
    read back, squeezed, are laid over each paragraph's words."""
    flat, ends = "", []
    for line in lines:
        flat += squeeze(line, engine)
        ends.append((len(flat), line))
    problems = []
    for kind, text in expectations(source, engine):
        words = [squeeze(w, engine) for w in text.split()]
        start = flat.find("".join(words))
        if kind != "text" or len(words) < 2:
            continue
        if start < 0:
            problems.append("paragraph not read back: %r" % text[:40])
            continue
        bounds, k = set(), start
        for w in words:
            k += len(w)
            bounds.add(k)
        for end, line in ends:
            if start < end < k and end not in bounds and not (hyphens and line.endswith("-")):
                problems.append("a line breaks inside a word: %s|%s" % (
                    unicodedata.normalize("NFC", flat[end - 6:end]), unicodedata.normalize("NFC", flat[end:end + 6])))
    return problems


def unbroken(words, engine, lines):
    """None of WORDS is split between two lines, wherever it stands."""
    flat, ends = "", []
    for line in lines:
        flat += squeeze(line, engine)
        ends.append(len(flat))
    problems = []
    for word in words:
        w = squeeze(word, engine)
        starts = [m.start() for m in re.finditer(re.escape(w), flat)]
        if not starts:
            problems.append("%r is not read back" % word)
        problems += ["%r is broken: %s|%s" % (word, flat[e - len(w):e], flat[e:e + len(w)])
                     for e in ends if any(k < e < k + len(w) for k in starts)]
    return problems


def kinsoku(lines):
    """No line starts with a small kana or closing punctuation, nor ends with
    opening punctuation."""
    problems = []
    for line, after in zip(lines, lines[1:]):
        if after[0] in NO_START:
            problems.append("a line starts with %r: %s|%s" % (after[0], line[-6:], after[:6]))
        if line[-1] in NO_END:
            problems.append("a line ends with %r: %s|%s" % (line[-1], line[-6:], after[:6]))
    return problems


def kana_gaps(bbox):
    """A Latin letter or digit beside kana or an ideograph stands apart from it:
    pdftotext -bbox gives them as two words, at least a point apart."""
    problems, gaps = [], []
    for line in bbox_words(bbox):
        for x0, x1, w in line:
            for a, b in zip(w, w[1:]):
                if (WESTERN.match(a) and KANA_OR_HAN.match(b)) or (KANA_OR_HAN.match(a) and WESTERN.match(b)):
                    problems.append("no gap in %r" % w)
                    break
        for (x0, x1, w), (u0, u1, v) in zip(line, line[1:]):
            if (WESTERN.match(w[-1]) and KANA_OR_HAN.match(v[0])) or (KANA_OR_HAN.match(w[-1]) and WESTERN.match(v[0])):
                gaps.append(u0 - x1)
    if not gaps:
        problems.append("no Latin word beside kana was found apart")
    elif min(gaps) < 1:
        problems.append("a gap of %.2f pt beside kana" % min(gaps))
    return problems[:5]


def unescape(text):
    return text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"').replace("&amp;", "&")


def blanks(text):
    return " ".join(text.split())


# --- Copied back as written --------------------------------------------------

# The scripts whose words a copy from the PDF must give back letter for letter,
# and their code points.
SCRIPT_RANGES = [
    ("Latin", [(0x41, 0x5A), (0x61, 0x7A), (0xC0, 0x24F)]),
    ("Greek", [(0x370, 0x3FF), (0x1F00, 0x1FFF)]),
    ("Cyrillic", [(0x400, 0x52F)]),
    ("Hebrew", [(0x590, 0x5FF), (0xFB1D, 0xFB4F)]),
    ("Arabic", [(0x600, 0x6FF), (0x750, 0x77F), (0xFB50, 0xFDFF), (0xFE70, 0xFEFF)]),
    ("Devanagari", [(0x900, 0x97F)]),
    ("Bengali", [(0x980, 0x9FF)]),
    ("Tamil", [(0xB80, 0xBFF)]),
    ("Thai", [(0xE00, 0xE7F)]),
    ("Han", [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF)]),
    ("Kana", [(0x3040, 0x30FF)]),
    ("Hangul", [(0x1100, 0x11FF), (0xAC00, 0xD7AF)]),
]


def script_of(c):
    code = ord(c)
    for name, ranges in SCRIPT_RANGES:
        if any(low <= code <= high for low, high in ranges):
            return name
    return None


def script_words(text):
    """(script, word) for each run of one script's letters and marks in TEXT,
    with the joiners (ZWNJ, ZWJ) inside it: its digits and punctuation stand
    apart, as a reader's order of them around a word is its own."""
    words, word, script = [], "", None
    for c in text + " ":
        s = script_of(c) if unicodedata.category(c)[0] in "LM" else None
        if c in "\u200C\u200D" and word:
            word += c
        elif s and s == script:
            word += c
        else:
            if word.rstrip("\u200C\u200D"):
                words.append((script, word.rstrip("\u200C\u200D")))
            word, script = (c, s) if s else ("", None)
    return words


def as_copied(text):
    """What pdftotext gives, without what it adds: blanks and line ends, the
    direction marks it puts around right-to-left runs, and the hyphen of a
    word that TeX broke at a line end."""
    return re.sub(r"[\s\u202A-\u202E]", "", re.sub(r"-\n", "", text))


def flow_lines(flow):
    """The lines of plain pdftotext's reading without what it adds: the
    direction marks around right-to-left runs, blanks squeezed."""
    return [" ".join(re.sub("[\u202A-\u202E]", "", line).split()) for line in flow.splitlines()]


def broken_over(part, lines):
    """Whether PART is some lines of LINES one after the other, joined by
    blanks: a paragraph that TeX broke."""
    for i, line in enumerate(lines):
        if line and part.startswith(line + " "):
            joined = line
            for after in lines[i + 1:]:
                joined += " " + after
                if joined == part:
                    return True
                if not part.startswith(joined + " "):
                    break
    return False


def flow_problems(source, flow):
    """Every line of SOURCE that holds right-to-left text is one line of plain
    pdftotext's reading, exactly, blanks and all (a table cell within one; a
    paragraph that TeX broke, its lines one after the other): for the lines
    whose order that reading can give at all (see the fixture
    tests/typeset/unicode/flow_order*.txt for which those are)."""
    lines, problems = flow_lines(flow), []
    for kind, text in expectations(source, "lualatex"):
        if not RTL.search(text):
            continue
        parts = [" ".join(c.split()) for c in text.split("&")] if kind == "row" else [" ".join(text.split())]
        for part in parts:
            if part and not any((part in line) if kind == "row" else (part == line) for line in lines) \
                    and not (kind != "row" and broken_over(part, lines)):
                near = max(lines, key=lambda line: len(set(part.split()) & set(line.split())), default="")
                problems.append("pdftotext: %s not read in order: %r, read %r" % (kind, part, near[:80]))
    return problems


def copy_problems(source, flow, raw):
    """Each script's words of SOURCE, exactly as written (no folding of forms),
    in the text of both readings of the PDF, and in the source's order in the
    raw one (the order of drawing). The flow reading has an order of its own:
    a table or the blank-separated parts of verbatim lines column after
    column, a line that mixes directions by the places of its words, moved
    around the punctuation between; the line-by-line comparison above holds
    it to the source where it can."""
    problems = []
    for mode, text in (("pdftotext", flow), ("pdftotext -raw", raw)):
        have, at, ordered = as_copied(text), 0, mode.endswith("-raw")
        for kind, line in expectations(source, "lualatex"):
            lost = []
            for script, word in script_words(line):
                found = have.find(word, at)
                if found < 0:
                    lost.append("%s %r%s" % (script, word, " (out of order)" if word in have else ""))
                elif ordered:
                    at = found + len(word)
            if lost:
                problems.append("%s: %s %r: %s" % (mode, kind, line.strip()[:40], ", ".join(lost[:4])))
    return problems


# --- Random sources ------------------------------------------------------------

LATIN = ["tide", "harbour", "station", "Ellen", "naïve", "façade", "Øresund", "Łódź", "über",
         "straße", "Ærø", "cañón", "Žižkov", "fjörð", "Ħamrun", "Þórður", "œuvre", "x", "42"]
SCRIPTS = ["Ελληνικά", "γράμματα", "Русский", "текст", "中文文本", "漢字", "日本語", "ひらがな",
           "한국어", "한글", "العربية", "النص", "עברית", "שלום", "हिन्दी", "क्षत्रिय", "বাংলা",
           "ভাষা", "தமிழ்", "மொழி", "ภาษาไทย", "😀"]
MARKS = ["#", "$", "%", "&", "_", "{", "}", "<", ">", "|", "\\", "^", "~", "\"", "`", "!", "?",
         ",", ".", ";", ":", "(", ")", "[", "]", "'", "*", "@", "-", "--", "+", "="]
CODE = ["\\end{verbatim}", "\\begin{verbatim}", "\\end{document}", "{", "}", "%", "\\", "#", "$",
        "'q'", "`cmd`", "\"s\"", "~/.x", "^", "\t", "&", "int main(void)", "x = y;"]


def random_source(rng, scripts):
    words = LATIN + (SCRIPTS if scripts else [])
    def phrase(pool, n):
        return " ".join(rng.choice(pool) for _ in range(n))
    out = []
    for _ in range(rng.randint(15, 40)):
        kind = rng.random()
        if kind < 0.35:
            text = b" " + phrase(words + MARKS, rng.randint(1, 14)).encode("utf-8")
            if rng.random() < 0.15:  # a byte that is not UTF-8
                text += b" caf\xe9"
            out.append(text)
        elif kind < 0.55:
            out.append(b"  " + phrase(words + CODE, rng.choice([0, 1, 4, 8, 30])).encode("utf-8"))  # 0: a line of blanks
        elif kind < 0.65:
            title = phrase(words + MARKS[:14], rng.randint(0, 5))
            out.append(("%d %s" % (rng.choice([0, 1, 2, 3, 4, 5, 12]), title)).encode("utf-8"))
        elif kind < 0.72:
            rows = [("#" + " & ".join(phrase(words, rng.randint(1, 3)) for _ in range(3)) + " \\\\").encode("utf-8")
                    for _ in range(rng.randint(0, 4))]
            out += [b"@"] + rows + [b"@"]
        elif kind < 0.82:
            out.append(b"")
        elif kind < 0.9:
            out.append(b"% " + phrase(words, 3).encode("utf-8"))
        else:
            out.append(b"x rejected " + phrase(LATIN, 2).encode("utf-8"))
    return b"\n".join(out) + b"\n"


# --- Typesetting ---------------------------------------------------------------

class Runner:
    def __init__(self, program, src, build):
        self.program, self.src, self.build = program, src, build
        self.work = tempfile.mkdtemp(prefix="linetex-typeset-")
        self.env = dict(os.environ, TEXMFVAR=os.path.join(self.work, "texmf-var"))
        self.emulator = os.environ.get("LINETEX_EMULATOR", "").split()

    def typeset(self, name, source, engine, cfg=None, preamble="beside", expect_title=None, tex_env=None,
                read_back=True, checks=(), runs=1):
        """Converts SOURCE (bytes), typesets it (RUNS times), reads it back;
        returns a list of problems (empty when the PDF holds everything).
        Comment lines of the source, and CHECKS, may ask for more: "% check: no
        overfull" (every line within the margin), "% check: pdf TEXT", "% check:
        log TEXT", "% check: log without TEXT", "% check: terminal once TEXT" (TeX
        says TEXT once), "% check: copies TEXT" (both readings give TEXT back
        as it stands, no form folded), "% check: right A B" (on a line of the first page the
        word A stands right of B: right to left), "% check: left A" (A begins a
        line at the left margin), "% check: font NAME" (a font of the PDF); where
        lines broke, from the places of the words: "% check: breaks at spaces"
        (every paragraph's lines end at its blanks), "% check: breaks at spaces
        or hyphens", "% check: unbroken WORD..." (no line ends inside one of
        them), "% check: kinsoku" (no line starts with a small kana or closing
        punctuation nor ends with opening punctuation), "% check: gap beside
        kana" (Latin words stand apart from kana and ideographs); "% check:
        copied as written" (every script's words read back letter for
        letter); "% check: read in order" (each line with right-to-left text is
        a line of plain pdftotext's reading, exactly); "% check: drawn as without
        spans" (the pages look as they do with linetex-tounicode.lua doing
        nothing)."""
        checks = [c.decode("utf-8") for c in re.findall(rb"^% check: (.*)$", source, re.M)] + list(checks)
        for check in checks:  # "% check: needs FILE": a TeX file this source needs
            if check.startswith("needs ") and subprocess.run(
                    ["kpsewhich", check[6:]], capture_output=True).returncode != 0:
                return ["SKIP: %s is not installed" % check[6:]]
        folder = tempfile.mkdtemp(prefix=name + "-", dir=self.work)
        with open(os.path.join(folder, name + ".txt"), "wb") as f:
            f.write(source)
        if preamble == "beside":
            copy_preamble(self.src, folder)
        if cfg:
            shutil.copy(cfg, os.path.join(folder, name + ".cfg"))
        env = dict(self.env, **(tex_env or {}))
        if preamble != "beside":
            env["TEXMFHOME"] = preamble
        run = subprocess.run(self.emulator + [self.program, name + ".txt", name + ".tex"],
                             cwd=folder, capture_output=True)
        if run.returncode != 0:
            return ["linetex failed: %s" % run.stderr.decode(errors="replace")]
        for _ in range(runs):
            tex = subprocess.run([engine, "-interaction=nonstopmode", "-halt-on-error", name + ".tex"],
                                 cwd=folder, env=env, capture_output=True)
            if tex.returncode != 0:
                break
        log = open(os.path.join(folder, name + ".log"), "rb").read().decode("utf-8", "replace")
        if tex.returncode != 0:
            errors = [line for line in log.splitlines() if line.startswith("!")]
            return ["TeX stopped: %s" % (errors[:3] or tex.stdout.decode(errors="replace")[-500:])]
        problems = ["lost: " + line for line in log.splitlines() if line.startswith("Missing character")][:5]
        if preamble != "beside" and os.path.join(preamble, "tex/latex/linetex/titlepag.tex") not in log.replace("\n", ""):
            problems.append("the installed titlepag.tex was not the one read")
        pdf = os.path.join(folder, name + ".pdf")
        # The text area of every page, without its number (A4, 25 mm margins).
        area = ["-r", "72", "-x", "0", "-y", "0", "-W", "595", "-H", "785"]
        flow = subprocess.run(["pdftotext"] + area + [pdf, "-"], capture_output=True).stdout.decode()
        raw = subprocess.run(["pdftotext", "-raw"] + area + [pdf, "-"], capture_output=True).stdout.decode()
        # pdftotext reads a page in two ways: by the flow of the text (which
        # gives table columns one after the other) and in the order of drawing
        # (which gives right-to-left text letter by letter). Each line must be
        # found, in order, in one of them.
        have = [[squeeze(flow, engine), 0], [squeeze(raw, engine), 0]]
        if expect_title and squeeze(expect_title, engine) not in have[0][0]:
            problems.append("the title is not %r" % expect_title)
        def bbox():  # the words of the pages and their places
            return subprocess.run(["pdftotext", "-bbox"] + area + [pdf, "-"], capture_output=True).stdout.decode()
        raw_lines = {blanks(line) for line in raw.splitlines()}
        raw_flat = squeeze(raw, engine)
        for check in checks:
            if check == "no overfull" and "Overfull \\hbox" in log:
                problems.append("a line runs past the margin: " + log[log.index("Overfull \\hbox"):][:80])
            elif check.startswith("pdf ") and squeeze(check[4:], engine) not in have[0][0]:
                problems.append("the PDF lacks %r" % check[4:])
            elif check.startswith("copies "):
                for mode, text in (("pdftotext", flow), ("pdftotext -raw", raw)):
                    if check[7:] not in text:
                        problems.append("%s does not give back %r as written" % (mode, check[7:]))
            elif check == "copied as written":
                problems += copy_problems(source, flow, raw)
            elif check == "read in order":
                problems += flow_problems(source, flow)
            elif check == "drawn as without spans":
                problems += self.drawn_without_spans(folder, name, pdf, env)
            elif check == "log no page overfull":
                if "Overfull \\vbox" in log:
                    problems.append("a page runs past its foot: " + log[log.index("Overfull \\vbox"):][:80])
            elif check.startswith("log without "):
                if check[12:] in log:
                    problems.append("the log says %r" % check[12:])
            elif check.startswith("log once "):
                if log.count(check[9:]) != 1:
                    problems.append("the log says %r %d times, not once" % (check[9:], log.count(check[9:])))
            elif check.startswith("right "):
                right, left = check[6:].split()
                if not stands_right(page_words(pdf, 1), right, left):
                    problems.append("no %r stands right of %r on a line of page 1" % (right, left))
            elif check.startswith("left "):
                starts = [w[0] for w in page_words(pdf, 1) if w[4] == check[5:]]
                if not starts or min(starts) > 150:
                    problems.append("%r does not begin a line at the left: %s" % (check[5:], starts))
            elif check.startswith("font "):
                fonts = subprocess.run(["pdffonts", pdf], capture_output=True).stdout.decode()
                if check[5:] not in fonts:
                    problems.append("the PDF has no font %r" % check[5:])
            elif check.startswith("log ") and check[4:] not in log:
                problems.append("the log lacks %r" % check[4:])
            elif check in ("breaks at spaces", "breaks at spaces or hyphens"):
                problems += break_places(source, engine, bbox_lines(bbox()), check.endswith("hyphens"))[:5]
            elif check.startswith("unbroken "):
                problems += unbroken(check.split()[1:], engine, bbox_lines(bbox()))[:5]
            elif check == "kinsoku":
                problems += kinsoku(bbox_lines(bbox()))[:5]
            elif check == "gap beside kana":
                problems += kana_gaps(bbox())
            elif check.startswith("terminal once "):
                said = tex.stdout.decode("utf-8", "replace").count(check[14:])
                if said != 1:
                    problems.append("TeX said %r %d times, not once" % (check[14:], said))
        language = re.search(r"\\linetexlanguage\{(\w+)\}", open(cfg, encoding="utf-8").read()) if cfg else None
        quotes = QUOTES.get(language.group(1), ENGLISH_QUOTES) if language else ENGLISH_QUOTES
        for kind, text in expectations(source, engine, quotes) if read_back else []:
            if kind == "row" or RTL.search(text):
                # Table cells, and the words of a line that holds right-to-left
                # text (pdftotext moves the marks and numbers around it), are
                # each looked for anywhere.
                parts = text.replace("&", " ").split()
                lost = [p for p in parts if squeeze(p, engine)
                        and not any(squeeze(p, engine) in r[0] for r in have)]
                if lost:
                    problems.append("%s lost or changed: %r (%s)" % (kind, text.strip(), " ".join(lost)))
                continue
            want = squeeze(text, engine)
            for reading in have:
                found = reading[0].find(want, reading[1])
                if found >= 0:
                    reading[1] = found + len(want)
                    break
            else:
                if not (engine == "pdflatex" and letters(text) in letters(flow)):
                    problems.append("%s lost or changed: %r" % (kind, text.strip()))
                continue
            # pdflatex's T1 fonts build some letters of Latin Extended-A from a
            # letter and an accent, which pdftotext gives back apart.
            exact = engine == "lualatex" or all(ord(c) < 0x100 for c in text)
            # (A line wider than the page wraps at its blanks, so it is looked for
            # in the lines read back, one after the other.)
            if kind == "verbatim" and exact and not RTL.search(text):
                if blanks(text) not in raw_lines and squeeze(text, engine) not in raw_flat:
                    problems.append("verbatim line not given back exactly: %r" % text.strip())
        if problems:
            self.keep(pdf, name, engine)
        return problems

    def drawn_without_spans(self, folder, name, pdf, env):
        """The pages of PDF drawn as those of the same document typeset again
        with no span for copying (linetex-tounicode.lua set up to do nothing):
        a span changes what a reader copies, never what it sees. A glyph drawn
        from the other end of its word or run may stand a few thousandths of a
        point away (the PDF's rounding of places), which turns a pixel or two of
        its edge at 80 dpi, a few dozen on a page of such words; a word drawn on
        another line or in another order changes thousands."""
        plain = tempfile.mkdtemp(prefix=name + "-plain-", dir=self.work)
        for f in os.listdir(folder):
            if f.endswith((".tex", ".sty", ".lua", ".cfg")):
                shutil.copy(os.path.join(folder, f), plain)
        with open(os.path.join(plain, "linetex-tounicode.lua"), "w") as f:
            f.write("return {setup = function() end}\n")
        run = subprocess.run(["lualatex", "-interaction=nonstopmode", "-halt-on-error", name + ".tex"],
                             cwd=plain, env=env, capture_output=True)
        if run.returncode != 0:
            return ["TeX stopped without spans"]
        pages = [page_pixels(path) for path in (pdf, os.path.join(plain, name + ".pdf"))]
        if len(pages[0]) != len(pages[1]):
            return ["%d pages with spans, %d without" % (len(pages[0]), len(pages[1]))]
        problems = []
        for number, (a, b) in enumerate(zip(*pages), 1):
            apart = sum(x != y for x, y in zip(a, b)) if len(a) == len(b) else len(a)
            if apart > 200:
                problems.append("page %d is drawn otherwise than without spans (%d pixels apart at 80 dpi)"
                                % (number, apart))
        return problems

    def keep(self, pdf, name, engine):
        if os.path.exists(pdf):
            keep = os.path.join(self.work, "failed")
            os.makedirs(keep, exist_ok=True)
            shutil.copy(pdf, os.path.join(keep, "%s-%s.pdf" % (name, engine)))

    def switch_engines(self, source, engines):
        """One document typeset again and again by both engines in one folder,
        with a table of contents: each reads the .aux and .toc the other wrote."""
        folder = self.folder_of("doc", source, "\\AtBeginDocument{\\tableofcontents}\n")
        for engine in engines + engines:
            tex = self.tex(engine, folder, "doc.tex")
            if tex.returncode != 0:
                return ["%s stopped on the files the other engine wrote: %s" % (
                    engine, tex.stdout.decode(errors="replace")[-300:])]
        text = subprocess.run(["pdftotext", os.path.join(folder, "doc.pdf"), "-"],
                              capture_output=True).stdout.decode()
        if text.count("Stray bytes: caf\u00e9") < 2:
            return ["the table of contents lacks the heading"]
        return []

    def pairs(self, name, lines, engine):
        """Typesets LINES (shapes, see shapes.py); when they fail, halves them
        (the halves share a line) until the two neighbours that fail are named."""
        checks = ["no overfull"] + (["copied as written"] if engine == "lualatex" else [])
        problems = self.typeset(name, shapes.source(lines), engine, checks=checks)
        if not problems or problems[0].startswith("SKIP:"):
            return problems
        if len(lines) <= 2:
            return ["%s, then %s: %s" % (lines[0][0], lines[-1][0], problems[0])] + problems[1:]
        mid = len(lines) // 2
        for part in (lines[:mid + 1], lines[mid:]):
            found = self.pairs(name, part, engine)
            if found:
                return found
        return ["only together, from %s to %s:" % (lines[0][0], lines[-1][0])] + problems

    def folder_of(self, name, source, cfg_text=None):
        folder = tempfile.mkdtemp(prefix=name + "-", dir=self.work)
        with open(os.path.join(folder, name + ".txt"), "wb") as f:
            f.write(source)
        if cfg_text is not None:
            with open(os.path.join(folder, name + ".cfg"), "w", encoding="utf-8") as f:
                f.write(cfg_text)
        copy_preamble(self.src, folder)
        subprocess.run(self.emulator + [self.program, name + ".txt", name + ".tex"], cwd=folder,
                       capture_output=True, check=True)
        return folder

    def tex(self, engine, folder, document, runs=1):
        for _ in range(runs):
            run = subprocess.run([engine, "-interaction=nonstopmode", "-halt-on-error", document],
                                 cwd=folder, env=self.env, capture_output=True)
            if run.returncode != 0:
                return run
        return run

    def table_break(self, engine):
        """A table one row longer than a page holds: after the second run the
        last page of it has two rows, and a rule closes the table at the foot of
        the first page and opens it at the head of the next."""
        def table(rows):
            return ("1 A table at a page break\n Text before it.\n@\n" + "".join(
                "# r%03d & centred & text of row %d \\\\\n" % (i, i) for i in range(1, rows + 1)) +
                "@\n After the table.\n").encode()
        folder = self.folder_of("break", table(80))
        self.tex(engine, folder, "break.tex")
        on_first = self.page_text(folder, "break.pdf", 1).count("r0")
        folder = self.folder_of("break", table(on_first + 1))
        if self.tex(engine, folder, "break.tex", runs=2).returncode != 0:
            return ["TeX stopped on a table of %d rows" % (on_first + 1)]
        problems = []
        last = self.page_text(folder, "break.pdf", 2).count("r0")
        if last < 2:
            problems.append("%d row(s) alone on the table's last page" % last)
        for page in (1, 2):
            rules = self.rules(folder, "break.pdf", page)
            if rules < 2:
                problems.append("page %d of the table has %d rule(s), not one at each end" % (page, rules))
        return problems

    def page_text(self, folder, pdf, page):
        return subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), pdf, "-"], cwd=folder,
                              capture_output=True).stdout.decode()

    def rules(self, folder, pdf, page):
        """The horizontal rules on a page: rows of the picture with a run of dark
        pixels longer than any text makes."""
        base = os.path.join(folder, "page%d" % page)
        subprocess.run(["pdftoppm", "-f", str(page), "-l", str(page), "-r", "72", "-gray", "-aa", "no",
                        "-aaVector", "no", "-singlefile", pdf, base], cwd=folder, check=True)
        data = open(base + ".pgm", "rb").read()
        magic, width, height, _, pixels = data.split(maxsplit=4)
        width, height = int(width), int(height)
        count, before = 0, False
        for y in range(height):
            row = pixels[y * width:(y + 1) * width]
            longest = run = 0
            for value in row:
                run = run + 1 if value < 128 else 0
                longest = max(longest, run)
            ruled = longest > 150
            count += ruled and not before
            before = ruled
        return count

    def words(self, folder, pdf):
        """Every word of the first page with its box (points from the top left)."""
        html = subprocess.run(["pdftotext", "-f", "1", "-l", "1", "-bbox", pdf, "-"], cwd=folder,
                              capture_output=True).stdout.decode()
        return [(html_unescape(w), float(x0), float(y0), float(x1), float(y1)) for x0, y0, x1, y1, w in re.findall(
            r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>', html)]

    def ink_heights(self, folder, pdf, boxes, dpi=600):
        """The height in points of the ink inside each box of the first page."""
        base = os.path.join(folder, "ink")
        subprocess.run(["pdftoppm", "-f", "1", "-l", "1", "-r", str(dpi), "-gray", "-singlefile", pdf, base],
                       cwd=folder, check=True)
        _, width, _, _, pixels = open(base + ".pgm", "rb").read().split(maxsplit=4)
        width, scale = int(width), dpi / 72.0
        heights = []
        for x0, y0, x1, y1 in boxes:
            rows = [y for y in range(int(y0 * scale), int(y1 * scale) + 1)
                    if min(pixels[y * width + int(x0 * scale):y * width + int(x1 * scale)]) < 128]
            heights.append((rows[-1] - rows[0] + 1) / scale if rows else 0)
        return heights

    def faces(self, engine):
        """Greek and Cyrillic lowercase as tall as Latin's (words of x-height
        letters alone, measured in the picture of the page); bold Chinese,
        Japanese and Korean in a bold face; the Chinese characters of Japanese text in
        the Japanese face and of Chinese text in the Chinese one; full-width
        quotes around Chinese."""
        problems = []
        folder = self.folder_of("faces", " xenon νεον окно xenon.\n Bold: `中文粗体` and `日本語の太字` and `한국어`.\n".encode())
        if self.tex(engine, folder, "faces.tex").returncode != 0:
            return ["TeX stopped on Greek and Cyrillic beside Latin"]
        boxes = {w: (x0, y0, x1, y1) for w, x0, y0, x1, y1 in self.words(folder, "faces.pdf")}
        if not all(w in boxes for w in ("xenon", "νεον", "окно")):
            return ["the words were not read back: %s" % sorted(boxes)]
        latin, greek, cyrillic = self.ink_heights(folder, "faces.pdf", [boxes[w] for w in ("xenon", "νεον", "окно")])
        for name, height in (("Greek", greek), ("Cyrillic", cyrillic)):
            if not 0.95 < height / latin < 1.05:
                problems.append("%s lowercase is %.2f pt tall, Latin %.2f pt" % (name, height, latin))
        fonts = subprocess.run(["pdffonts", "faces.pdf"], cwd=folder, capture_output=True).stdout.decode()
        for region, name in (("sc", "Chinese"), ("jp", "Japanese"), ("kr", "Korean")):
            if not re.search(r"CJK%s-Bold" % region, fonts):
                problems.append("bold %s text is not in a bold face: %s" % (
                    name, " ".join(re.findall(r"\+(\S+)", fonts))))
        # (Japanese written in Chinese characters alone is taken for Chinese.)
        for text, region, other in (("日本語の文章です。", "jp", "sc"), ('中文的句子 "中文" 中文。', "sc", "jp")):
            folder = self.folder_of("cjk", (" %s\n" % text).encode())
            if self.tex(engine, folder, "cjk.tex").returncode != 0:
                return problems + ["TeX stopped on %s" % text]
            fonts = subprocess.run(["pdffonts", "cjk.pdf"], cwd=folder, capture_output=True).stdout.decode()
            if "CJK" + region not in fonts or "CJK" + other in fonts:
                problems.append("%s is set in %s" % (text, " ".join(re.findall(r"\+(\S+)", fonts))))
            if region == "sc":
                # “中文” takes as much room as four Chinese characters (中文。 is three).
                words = self.words(folder, "cjk.pdf")
                quoted = [x1 - x0 for w, x0, _, x1, _ in words if w == "\u201c中文\u201d"]
                plain = [x1 - x0 for w, x0, _, x1, _ in words if len(w) == 3 and w.endswith("\u3002")]
                if not quoted or not plain or not 3.7 < quoted[0] / (plain[0] / 3) < 4.3:
                    problems.append("the quotes around 中文 are not full-width: %s %s %s" % (
                        quoted, plain, [w for w, *_ in words]))
        return problems

    def indents(self, engine):
        """The first line after a heading of every level starts at the margin."""
        source = b"".join(b"%d Level %d\n First words after level %d. More text.\n" % (k, k, k)
                          for k in (1, 2, 3, 4, 5, 0, 12))
        folder = self.folder_of("indents", source)
        if self.tex(engine, folder, "indents.tex").returncode != 0:
            return ["TeX stopped"]
        html = subprocess.run(["pdftotext", "-bbox", "indents.pdf", "-"], cwd=folder,
                              capture_output=True).stdout.decode()
        starts = [float(x) for x in re.findall(r'xMin="([0-9.]+)"[^>]*>First<', html)]
        if len(starts) != 7 or max(starts) - min(starts) > 0.5:
            return ["the text after the headings starts at %s" % starts]
        return []

    def rtl_layout(self, source):
        """Right-to-left text as pdftotext -bbox places it (tests/typeset/unicode/
        rtl_layout.txt): each bracket and guillemet drawn facing the text it
        encloses, copied as the source's character (the opening one at the right
        in right-to-left text: "(version 3.4)" inside Arabic, a pair around Latin
        in Hebrew, a table cell, a verbatim line); a paragraph that begins with an
        RLM set right to left, and one that begins with an LRM and Hebrew left to
        right; a right-to-left cell flush right in a left-aligned column; a
        right-to-left heading's number at the right, with a gap before the text,
        its second line under the text."""
        folder = self.folder_of("rtl_layout", source)
        if self.tex("lualatex", folder, "rtl_layout.tex").returncode != 0:
            return ["TeX stopped"]
        pdf = os.path.join(folder, "rtl_layout.pdf")
        words = page_words(pdf, 1)
        problems = []

        def line_of(anchor):
            found = [w for w in words if w[4] == anchor]
            if not found:
                problems.append("no %r on the page" % anchor)
                return []
            mid = (found[0][1] + found[0][3]) / 2
            return sorted((w for w in words if w[1] < mid < w[3]), key=lambda w: w[0])

        # Where a bracket prints as a word of its own, and where a verbatim
        # word begins with one (its characters are of one width).
        for anchor, rtl in (("version", True), ("quoted", True), ("abc", True), ("inside", True), ("verbatim", False)):
            line = line_of(anchor)
            marks = [(w, w[4]) for w in line if w[4] in BRACKETS]
            if anchor == "verbatim":
                code = [w for w in line if w[4] == "(code)"]
                for w in code:
                    step = (w[2] - w[0]) / 6
                    marks += [((w[0], w[1], w[0] + step, w[3]), "("), ((w[2] - step, w[1], w[2], w[3]), ")")]
                marks.sort(key=lambda m: m[0][0])
            if len(marks) < 2:
                problems.append("the line of %r has %d brackets as words" % (anchor, len(marks)))
                continue
            drawn = "".join(glyph_facing(pdf, 1, m[0]) for m in marks)
            typed = "".join(m[1] for m in marks)
            if any(drawn[i:i + 2] != "()" for i in range(0, len(drawn) - 1, 2)):
                problems.append("the brackets of the line of %r face %s (typed %s), not the text"
                                % (anchor, drawn, typed))
            # The source's characters, at the places the algorithm gives them.
            if rtl and not all(BRACKETS[c] == ")" for c in typed[::2]):
                problems.append("the line of %r copies its brackets as %s, left to right" % (anchor, typed))
        linux = [w for w in words if w[4] == "Linux"]
        if len(linux) != 2 or not (min(w[0] for w in linux) < 150 and max(w[2] for w in linux) > 450):
            problems.append("the paragraph that begins with an RLM is not right to left: %s" % linux)
        first = [w for w in words if w[4] == "first,"]
        if len(first) != 1 or first[0][0] > 150:
            problems.append("the paragraph that begins with an LRM is not left to right: %s" % first)
        heading = line_of("2")
        rest = [w for w in heading if w[4] != "2"]
        two = [w for w in heading if w[4] == "2"]
        if two and rest and not two[0][0] > max(w[2] for w in rest) + 5:
            problems.append("the right-to-left heading's number is not at its right, apart")
        if two and rest:
            # The heading's second line ends where its text does, not under the number.
            below = [w for w in words if two[0][3] < (w[1] + w[3]) / 2 < two[0][3] + 1.5 * (two[0][3] - two[0][1])]
            end = max(w[2] for w in rest)
            if not below or abs(max(w[2] for w in below) - end) > 1:
                problems.append("the right-to-left heading's second line ends at %s, not under its text at %.1f"
                                % (["%.1f" % w[2] for w in below][:3], end))
        latin = line_of("2.1")
        if latin and not (latin[0][4] == "2.1" and latin[1][0] > latin[0][2] + 5):
            problems.append("the left-to-right heading's number is not at its left, apart")
        # The cell in the row above the longest one of its column.
        longest = [w for w in words if w[4] == "cell"]
        hebrew = [w for w in words if longest and RTL.search(w[4])
                  and longest[0][1] - 20 < w[1] < longest[0][1] - 5]
        if not hebrew:
            problems.append("the right-to-left cell is not above the longest one")
        if hebrew and longest and abs(max(w[2] for w in hebrew) - longest[0][2]) > 1:
            problems.append("the right-to-left cell ends at %.1f, not at its column's right %.1f"
                            % (max(w[2] for w in hebrew), longest[0][2]))
        if problems:
            self.keep(pdf, "rtl_layout", "lualatex")
        return problems

    def elsewhere(self, engine):
        """TeX started in another folder (`lualatex ../doc/x.tex`): lualatex reads
        x.cfg beside x.tex; pdflatex says that it read none."""
        folder = self.folder_of("x", b" Some text.\n", "\\title{Settings beside the document}\n")
        other = tempfile.mkdtemp(prefix="elsewhere-", dir=self.work)
        env = dict(self.env, TEXINPUTS=folder + os.pathsep)
        run = subprocess.run([engine, "-interaction=nonstopmode", "-halt-on-error",
                              os.path.join(os.path.relpath(folder, other), "x.tex")],
                             cwd=other, env=env, capture_output=True)
        if run.returncode != 0:
            return ["TeX stopped: %s" % run.stdout.decode(errors="replace")[-300:]]
        if engine == "lualatex":
            text = subprocess.run(["pdftotext", "x.pdf", "-"], cwd=other, capture_output=True).stdout.decode()
            return [] if "Settings beside the document" in text else ["x.cfg beside x.tex was not read"]
        said = run.stdout.decode(errors="replace")
        return [] if "No settings were read" in said else ["pdflatex read no settings without a word"]

    def make_rule(self, texmf):
        """`make manual.pdf` with the README's rule: the PDF made, the .tex kept;
        made again when manual.cfg changes."""
        folder = tempfile.mkdtemp(prefix="make-", dir=self.work)
        with open(os.path.join(folder, "Makefile"), "w") as f:
            f.write(readme_make_rule(os.path.join(self.src, "README.md")))
        for name in ("manual.txt", "manual.cfg"):
            shutil.copy(os.path.join(self.src, "examples", name), folder)
        env = dict(self.env, TEXMFHOME=texmf,
                   PATH=os.path.dirname(self.program) + os.pathsep + os.environ["PATH"])
        problems = []
        for step in ("first", "after manual.cfg changed"):
            run = subprocess.run(["make", "manual.pdf"], cwd=folder, env=env, capture_output=True)
            if run.returncode != 0:
                return ["make failed (%s): %s" % (step, (run.stdout + run.stderr).decode(errors="replace")[-400:])]
            if step == "first":
                built = os.path.getmtime(os.path.join(folder, "manual.pdf"))
                os.utime(os.path.join(folder, "manual.cfg"), (built + 10, built + 10))
        if os.path.getmtime(os.path.join(folder, "manual.pdf")) <= built:
            problems.append("a changed manual.cfg did not make the PDF again")
        if not os.path.exists(os.path.join(folder, "manual.tex")):
            problems.append("make deleted manual.tex")
        text = subprocess.run(["pdftotext", os.path.join(folder, "manual.pdf"), "-"],
                              capture_output=True).stdout.decode()
        if "tidewatch 2.1 User Manual" not in text or "Harmonic constants" not in text:
            problems.append("the PDF that make made lacks its title or text")
        return problems


# The class of a bracket's shape: "(" opens to the right, ")" to the left.
BRACKETS = {"(": "(", "[": "(", "\u00AB": "(", ")": ")", "]": ")", "\u00BB": ")"}


def page_pixels(pdf):
    """The gray pixels of each page of PDF at 80 dpi."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["pdftoppm", "-r", "80", "-gray", pdf, os.path.join(folder, "p")], check=True)
        return [open(os.path.join(folder, f), "rb").read().split(maxsplit=4)[4]
                for f in sorted(os.listdir(folder))]


def page_words(pdf, page):
    """(xMin, yMin, xMax, yMax, text) of every word pdftotext -bbox finds on PAGE."""
    html = subprocess.run(["pdftotext", "-bbox", "-f", str(page), "-l", str(page), pdf, "-"],
                          capture_output=True).stdout.decode()
    return [(float(a), float(b), float(c), float(d), unescape(t)) for a, b, c, d, t in re.findall(
        r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>', html)]


def stands_right(words, right, left):
    """Whether a word RIGHT stands right of a word LEFT on one line."""
    for a in (w for w in words if w[4] == right):
        mid = (a[1] + a[3]) / 2
        if any(b[1] < mid < b[3] and b[2] <= a[0] for b in words if b[4] == left):
            return True
    return False


def glyph_facing(pdf, page, box, res=600):
    """Which way the glyph drawn in BOX (points) opens: "(" when the ink of its
    middle stands left of the ink of its ends (as in "(", "[" and "«"), else ")"."""
    x0, y0, x1, y1 = box[:4]
    s = res / 72.0
    data = subprocess.run(["pdftoppm", "-f", str(page), "-l", str(page), "-r", str(res), "-gray",
                           "-singlefile", "-x", str(int(x0 * s)), "-y", str(int(y0 * s)),
                           "-W", str(max(1, int((x1 - x0) * s))), "-H", str(max(1, int((y1 - y0) * s))),
                           pdf], capture_output=True, check=True).stdout
    _, width, height, _, pixels = data.split(maxsplit=4)
    width, height = int(width), int(height)
    rows = [[x for x in range(width) if pixels[y * width + x] < 128] for y in range(height)]
    inked = [y for y in range(height) if rows[y]]
    if not inked:
        return "?"
    top, span = inked[0], inked[-1] - inked[0] + 1

    def centre(ys):
        xs = [x for y in ys for x in rows[y]]
        return sum(xs) / len(xs) if xs else 0
    ends = list(range(top, top + span // 5)) + list(range(inked[-1] - span // 5 + 1, inked[-1] + 1))
    middle = range(top + 2 * span // 5, top + 3 * span // 5 + 1)
    return "(" if centre(middle) < centre(ends) else ")"


def readme_make_rule(readme):
    """The make rule the README gives (its block of make code)."""
    text = open(readme, encoding="utf-8").read()
    return re.search(r"```make\n(.*?)```", text, re.S).group(1)


def tex_runs_in_memory():
    """How many TeX runs fit in the memory free now: lualatex takes up to 3 GB
    for a document with every script (the CJK faces at every size)."""
    try:
        with open("/proc/meminfo") as f:
            free_kb = next(int(line.split()[1]) for line in f if line.startswith("MemAvailable:"))
    except (OSError, StopIteration, ValueError):
        return 8
    return max(1, free_kb // (3 * 1024 * 1024))


def engines_here():
    """pdflatex, and lualatex where it is installed; None when lualatex is missing
    and LINETEX_NEED_LUALATEX asks for it (said on standard output)."""
    if shutil.which("lualatex"):
        return ["pdflatex", "lualatex"]
    if os.environ.get("LINETEX_NEED_LUALATEX"):
        print("FAIL: lualatex is missing")
        return None
    print("NOTE: lualatex is missing, so only pdflatex runs; see the README for every script")
    return ["pdflatex"]


def main():
    program, src, build = sys.argv[1:4]
    for tool in ("pdflatex", "pdftotext"):
        if not shutil.which(tool):
            print("SKIP: %s is missing; install it with\n  apt-get install --no-install-recommends "
                  "texlive-latex-base lmodern poppler-utils" % tool)
            return 77
    engines = engines_here()
    if engines is None:
        return 1
    runner = Runner(os.path.abspath(program), os.path.abspath(src), os.path.abspath(build))
    PDFLATEX_CHARS.update(pdflatex_chars(src))

    def source_of(path):
        with open(path, "rb") as f:
            return f.read()

    def copied(engine):
        return ["copied as written"] if engine == "lualatex" else []

    jobs = []  # (label, engine, callable)
    typeset_dir = os.path.join(src, "tests", "typeset")
    for engine in engines:
        paths = sorted(os.path.join(typeset_dir, f) for f in os.listdir(typeset_dir) if f.endswith(".txt"))
        if engine == "lualatex":
            unicode_dir = os.path.join(typeset_dir, "unicode")
            paths += sorted(os.path.join(unicode_dir, f) for f in os.listdir(unicode_dir) if f.endswith(".txt"))
        examples = os.path.join(src, "examples")
        paths += sorted(os.path.join(examples, f) for f in os.listdir(examples) if f.endswith(".txt"))
        for path in paths:
            name = os.path.basename(path)[:-4]
            cfg = path[:-4] + ".cfg"
            title = name
            if os.path.exists(cfg):  # the title the settings file gives
                given = re.search(r"\\title\{(.*)\}", open(cfg, encoding="utf-8").read())
                title = given.group(1).replace("---", "\u2014").replace("--", "\u2013") if given else title
                title = re.sub(r"\\[A-Za-z]+ *|[{}]", "", title)  # what the title's commands print
            # No line of the shipped examples may run into the margin; under
            # lualatex every script's words copy back as written.
            checks = ["no overfull"] if os.path.dirname(path) == examples else []
            checks += copied(engine)
            jobs.append((name, engine, lambda e=engine, n=name, p=path, c=cfg, t=title, k=checks: runner.typeset(
                n, source_of(p), e, c if os.path.exists(c) else None, expect_title=t, checks=k)))
        seed = int(os.environ.get("LINETEX_TYPESET_SEED", "1"))
        for k in range(int(os.environ.get("LINETEX_TYPESET_RANDOM", "6"))):
            rng = random.Random("%d-%d-%s" % (seed, k, engine))
            source = random_source(rng, engine == "lualatex")
            jobs.append(("random%d" % k, engine, lambda e=engine, s=source, k=k: runner.typeset(
                "random%d" % k, s, e, checks=copied(e))))

    # Bytes of nearly every value (no tables: their rows are raw LaTeX): TeX must
    # not stop nor lose a character. Read back under pdflatex; under lualatex
    # words that mix right-to-left letters into others come back in pieces. No
    # lead bytes of three- and four-byte sequences: the fonts named in the README
    # do not cover every character beyond U+07FF (CJK Extension A, say).
    for k in range(2):
        rng = random.Random("junk-%d-%d" % (seed, k))
        lines = [bytes(rng.randrange(0xE0) for _ in range(rng.randint(0, 60))) for _ in range(60)]
        lines = [b" " + line if line[:1] in (b"#", b"@") else line for line in
                 (line.replace(b"\n", b"").replace(b"\r", b"").replace(b"\x1a", b"") for line in lines)]
        junk = b"\n".join(lines) + b"\n"
        for engine in engines:
            jobs.append(("junk%d" % k, engine, lambda e=engine, j=junk, k=k: runner.typeset(
                "junk%d" % k, j, e, read_back=(e == "pdflatex"))))

    # Lines longer than TeX's buffer, with the settings the README gives.
    rng = random.Random(seed)
    long_line = b"1 A paragraph of 300,000 bytes on one line\n " + " ".join(
        rng.choice(LATIN) for _ in range(40000)).encode("utf-8") + b"\n2 After it\n The end.\n"
    for engine in engines:
        jobs.append(("long_line", engine, lambda e=engine: runner.typeset(
            "long_line", long_line, e, tex_env={"buf_size": "5000000", "extra_mem_bot": "20000000"})))

    # The preamble as `cmake --install` puts it (share/texmf, or texmf beside
    # the Windows program), found by TeX from an empty folder.
    prefix = os.path.join(runner.work, "prefix")
    install = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True)
    texmf = next((t for t in (os.path.join(prefix, "share", "texmf"), os.path.join(prefix, "texmf"))
                  if os.path.exists(os.path.join(t, "tex/latex/linetex/titlepag.tex"))), None)
    if install.returncode != 0 or not texmf:
        print("FAIL installed: cmake --install put no titlepag.tex under share/texmf/tex/latex/linetex")
        return 1
    manual = os.path.join(src, "examples", "manual.txt")
    for engine in engines:
        jobs.append(("installed-manual", engine, lambda e=engine: runner.typeset(
            "manual", source_of(manual), e, os.path.join(src, "examples", "manual.cfg"),
            preamble=texmf, expect_title="tidewatch 2.1 User Manual")))
        jobs.append(("installed-untitled", engine, lambda e=engine: runner.typeset(
            "notes", source_of(manual), e, preamble=texmf, expect_title="notes")))

    jobs.append(("switch-engines", "+".join(engines), lambda: runner.switch_engines(
        source_of(os.path.join(typeset_dir, "stray_bytes.txt")), engines)))

    # Every pair of line shapes one after the other (tests/shapes.py), a few
    # hundred lines a document; one that fails is halved until the pair is
    # named. No line of them may run into the margin.
    for engine in engines:
        for k, (_, lines) in enumerate(shapes.pair_documents(250)):
            jobs.append(("pairs%d" % k, engine, lambda e=engine, l=lines, k=k: runner.pairs(
                "pairs%d" % k, l, e)))

    # The document's language: installed, known to babel with its package
    # missing (CI leaves texlive-lang-spanish out on purpose), unknown, and in
    # another script. Each typesets, in its language or as English with a
    # warning; the date of the title page says which.
    def installed(name):
        return subprocess.run(["kpsewhich", name], capture_output=True).returncode == 0
    languages = [  # (language, engine, what the PDF and the log must hold)
        ("ngerman", "pdflatex", ["pdf 1. März 2027", "log linetex: the language is ngerman"]),
        ("ngerman", "lualatex", ["pdf 1. März 2027", "log linetex: the language is ngerman"]),
        ("spanish", "pdflatex", ["pdf 1 de marzo de 2027"] + (
            [] if installed("hyph-es.tex") else ["log No hyphenation patterns for `spanish'"])),
        ("spanish", "lualatex", ["pdf 1 de marzo de 2027"] + (
            [] if installed("hyph-es.tex") else ["log No hyphenation patterns for `spanish'"])),
        ("klingon", "pdflatex", ["pdf March 1, 2027", "log No language `klingon' is installed"]),
        ("klingon", "lualatex", ["pdf March 1, 2027", "log No language `klingon' is installed"]),
        ("greek", "pdflatex", ["pdf March 1, 2027", "log `greek' is written in Greek letters"]),
        ("greek", "lualatex", ["pdf 1 Μαρτίου 2027", "log linetex: the language is greek"]),
        ("russian", "pdflatex", ["pdf March 1, 2027", "log `russian' is written in Cyrillic letters"]),
        ("russian", "lualatex", ["pdf 1 марта 2027", "log linetex: the language is russian"]),
        ("arabic", "pdflatex", ["pdf March 1, 2027", "log `arabic' is written in Arabic letters"]),
        ("hebrew", "pdflatex", ["pdf March 1, 2027", "log `hebrew' is written in Hebrew letters"]),
        ("persian", "pdflatex", ["pdf March 1, 2027", "log `persian' is written in Arabic letters"]),
        ("urdu", "pdflatex", ["pdf March 1, 2027", "log `urdu' is written in Arabic letters"]),
    ]
    # Right to left: the title (chapter 1 of 2) and the date set right to left
    # in the language's words, the English paragraph of the body left to right
    # (at the left margin), Urdu's letters in Nastaliq, and
    # no warning about hyphenation that TeX has for none of these scripts.
    rtl_titles = {"arabic": "\u0627\u0644\u0641\u0635\u0644 1 \u0645\u0646 2",
                  "hebrew": "\u05E4\u05E8\u05E7 1 \u05DE\u05EA\u05D5\u05DA 2",
                  "persian": "\u0641\u0635\u0644 1 \u0627\u0632 2",
                  "urdu": "\u0628\u0627\u0628 1 \u0627\u0648\u0631 2"}
    for language, month, day, year, more in (
            ("arabic", "\u0645\u0627\u0631\u0633", "1", "2027", []),
            ("hebrew", "\u05D1\u05DE\u05E8\u05E5", "1", "2027", []),
            ("persian", "\u0627\u0633\u0641\u0646\u062F", "10", "1405", []),  # the Persian calendar
            ("urdu", "\u0645\u0627\u0631\u0686", "1", "2027", ["font NotoNastaliqUrdu"])):
        languages.append((language, "lualatex", [
            "log linetex: the language is " + language, "pdf " + month, "right %s %s" % (day, year),
            "pdf " + rtl_titles[language].split()[0], "right 1 2", "left Some",
            "log without No hyphenation patterns"] + more))
    for language, engine, checks in languages:
        if engine in engines:
            cfg = os.path.join(runner.work, "%s.cfg" % language)
            with open(cfg, "w", encoding="utf-8") as f:
                f.write("\\linetexlanguage{%s}\n\\day=1 \\month=3 \\year=2027\n" % language)
                if language in rtl_titles:
                    f.write("\\title{%s}\n" % rtl_titles[language])
            jobs.append(("language-" + language, engine, lambda e=engine, c=cfg, k=checks: runner.typeset(
                "language", b" Some words of running text.\n", e, c, checks=k)))

    # A document in a language whose letters its text holds: babel sets a
    # locale up once, so the script the text switches to must not be the
    # document's language set up again (it stopped TeX: "\greekdate already
    # defined").
    own_script = {"greek": "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac",
                  "russian": "\u0420\u0443\u0441\u0441\u043a\u0438\u0439",
                  "hindi": "\u0939\u093f\u0928\u094d\u0926\u0940",
                  "bengali": "\u09ac\u09be\u0982\u09b2\u09be",
                  "tamil": "\u0ba4\u0bae\u0bbf\u0bb4\u0bcd",
                  "thai": "\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22",
                  "chinese": "\u4e2d\u6587", "japanese": "\u65e5\u672c\u8a9e\u306e\u6587",
                  "korean": "\ud55c\uad6d\uc5b4"}
    if "lualatex" in engines:
        for language, words in own_script.items():
            cfg = os.path.join(runner.work, "own-%s.cfg" % language)
            with open(cfg, "w", encoding="utf-8") as f:
                f.write("\\linetexlanguage{%s}\n" % language)
            jobs.append(("language-own-script-" + language, "lualatex",
                         lambda c=cfg, l=language, w=words: runner.typeset(
                             "own", (" %s\n" % w).encode(), "lualatex", c,
                             checks=["log linetex: the language is " + l])))

    # A source's double quotes in the document's language (under pdflatex
    # too): in text, in a heading, as a table row's LaTeX quotes; a language
    # whose description names no quotes keeps TeX's. Apostrophes stay
    # apostrophes, verbatim quotes upright.
    quoted = (b'1 Quotes "in" a heading\n Text "neu" and "alt", it\'s an apostrophe, two \'\' of them.\n'
              b"@\n# ``cell'' & b & c \\\\\n@\n  verbatim \"stays\" 'upright'\n")
    for language, needs in (("ngerman", ["needs ngerman.ldf"]), ("french", []), ("latin", [])):
        opening, closing = QUOTES.get(language, ENGLISH_QUOTES)
        cfg = os.path.join(runner.work, "quotes-%s.cfg" % language)
        with open(cfg, "w", encoding="utf-8") as f:
            f.write("\\linetexlanguage{%s}\n" % language)
        for engine in engines:
            jobs.append(("quotes-" + language, engine, lambda e=engine, c=cfg, k=needs + [
                "pdf %sneu%s and %salt%s" % (opening, closing, opening, closing)]: runner.typeset(
                    "quotes", quoted, e, c, checks=k)))

    # What lualatex sets up for a document is what its text holds: the log
    # says which scripts, whether right to left, and each fallback font it
    # took (the first of the list that has a character no chosen face has).
    loads = [  # (name, source, what the log must and must not say)
        ("english", " Plain English, caf\u00e9 and na\u00efve.\n",
         ["log linetex: scripts set up: none but Latin; right to left: no", "log without fallback font",
          "log linetex: copied text: no word of a shaped script"]),
        # Where no word is a span, a glyph whose font maps it to other
        # characters (Latin Modern's IJ to I J, its ff to f f) still copies as
        # the character typed; a ligature the font made copies as its letters.
        ("own-characters", " \u0132ssel, \u0133s, o\ufb00 and off.\n",
         ["log copied text: no word of a shaped script", "copies \u0132ssel", "copies \u0133s",
          "copies o\ufb00", "copies off"]),
        # A check mark: DejaVu Serif lacks it, DejaVu Sans (next) has it, and
        # so has Symbola (last): only DejaVu Sans is taken.
        ("check-mark", " Done \u2713.\n",
         ["log fallback font DejaVuSans.ttf for U+2713 in the rm family", "log without Symbola",
          "log without DejaVuSerif"]),
        ("emoji", " A wave \U0001F30A.\n", ["log fallback font Symbola_hint.ttf", "log without DejaVu"]),
        ("cjk-comma", " a\u3001b\n", ["log fallback font wqy-microhei.ttc for U+3001"]),
        ("greek-verbatim", "  \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac\n",
         ["log linetex: scripts set up: greek (also tt); right to left: no", "log without fallback font"]),
        ("hebrew", " \u05e9\u05dc\u05d5\u05dd\n", ["log scripts set up: hebrew; right to left: yes",
                                                    "log copied text: words of the shaped scripts as spans"]),
        ("rlm", " \u200fLinux\n", ["log right to left: yes"]),
        ("bytes", " caf\u00e9 \x81\n", ["log fallback font DejaVuSerif.ttf for U+FFFD"]),
    ]
    # A script's faces are loaded at a size and series only where its text is
    # set so: Chinese body text, an English heading, no bold Chinese.
    loads.append(("lazy-faces", "1 A heading\n Text \u4e2d\u6587\u3002 and \u03bb\u03af\u03b3\u03b1.\n",
                  ["log linetex: face for text: NotoSerifCJKSC at 9.18pt",
                   "log linetex: face for text: CMUSerif at 10.95pt",
                   "log without face for text: NotoSerifCJKSC/B", "log without face for text: CMUSerif/B",
                   "log without face for text: NotoSerifCJKSC at 1",
                   # fontspec's look at the bold face reads none of its glyphs, and
                   # the body's face keeps in Lua only the characters asked of it.
                   "log linetex: face looked at without its glyphs: NotoSerifCJK-Bold.ttc",
                   "log linetex: characters as asked for: NotoSerifCJKSC (",
                   "copied as written"]))
    # Kana and Hangul in a verbatim block: the Japanese and the Korean
    # typewriter face are one font, made for Korean from the Japanese one,
    # whose characters Lua holds only as asked for: TeX still gets every one.
    loads.append(("cjk-verbatim", "  \u3072\u3089\u304c\u306a \ud55c\uad6d\uc5b4\n",
                  ["log linetex: characters as asked for: WenQuanYiMicroHeiMono", "copied as written"]))
    if "lualatex" in engines:
        # The title sets Greek in a font of the very name and size of one that
        # fontspec looked at the face through (which keeps no characters), and
        # in the face the body's Greek is then set in, defined before the body.
        cfg = os.path.join(runner.work, "probe-name.cfg")
        with open(cfg, "w", encoding="utf-8") as f:
            f.write('\\font\\same="CMUSerif:mode=harf;script=grek;language=dflt;+tlig;" at 10.95pt\n'
                    '\\title{{\\font\\probe="CMUSerif:mode=harf;" at 717617sp \\probe \u03bb\u03b9\u03bc\u03ac\u03bd\u03b9}'
                    '{\\same \u03bd\u03b5\u03bf\u03bd}}\n')
        jobs.append(("loads-probe-name", "lualatex", lambda c=cfg: runner.typeset(
            "probe-name", " \u03bb\u03b9\u03bc\u03ac\u03bd\u03b9\n".encode(), "lualatex", c,
            checks=["pdf \u03bb\u03b9\u03bc\u03ac\u03bd\u03b9"])))
        for name, text, checks in loads:
            data = text.encode("latin-1") if name == "bytes" else text.encode()
            jobs.append(("loads-" + name, "lualatex", lambda d=data, n=name, k=checks: runner.typeset(
                "loads-" + n, d, "lualatex", checks=k)))

    # Cases whose sources are made here rather than kept: a run of a thousand
    # headings of every level with no text between them, and fifty of one
    # level (every heading read back, no page overfull); a table one row longer
    # than a page; the indent after each level's heading; settings read from
    # another folder; characters pdflatex cannot print, named once.
    rng = random.Random("headings-%d" % seed)
    headings = "".join("%d Heading %d\n" % (rng.choice([0, 1, 2, 3, 4, 5, 12]), i) for i in range(1000))
    fifty = "".join("3 Subsection %d\n" % i for i in range(50))
    scripts = " Ελληνικά and Русский and العربية and 中文.\n" * 20
    for engine in engines:
        jobs.append(("headings", engine, lambda e=engine: runner.typeset(
            "headings", headings.encode(), e, checks=["no overfull", "log no page overfull"])))
        jobs.append(("fifty-headings", engine, lambda e=engine: runner.typeset(
            "fifty", fifty.encode(), e, checks=["log no page overfull"])))
        jobs.append(("table-break", engine, lambda e=engine: runner.table_break(e)))
        jobs.append(("indents", engine, lambda e=engine: runner.indents(e)))
        if engine == "lualatex":
            jobs.append(("faces", engine, lambda e=engine: runner.faces(e)))
        jobs.append(("elsewhere", engine, lambda e=engine: runner.elsewhere(e)))
    if "lualatex" in engines:
        jobs.append(("rtl-layout", "lualatex", lambda: runner.rtl_layout(
            source_of(os.path.join(typeset_dir, "unicode", "rtl_layout.txt")))))
    # Thai without libthai's dictionary (its folder named empty): a warning, and
    # TeX's patterns break the lines.
    if "lualatex" in engines:
        jobs.append(("no-thai-dictionary", "lualatex", lambda: runner.typeset(
            "nothai", ("1 ภาษาไทย\n " + "ภาษาไทยเขียนติดกัน" * 40 + "\n").encode(), "lualatex",
            tex_env={"LIBTHAI_DICTDIR": runner.work},
            checks=["no overfull", "terminal once No Thai dictionary is installed"])))
    jobs.append(("no-glyph", "pdflatex", lambda: runner.typeset(
        "noglyph", scripts.encode(), "pdflatex",
        checks=["terminal once characters have no glyph under", "log once U+0395 has no glyph"])))

    # The README's make rule, as a user copies it, with the installed preamble.
    if shutil.which("make") and not runner.emulator:
        jobs.append(("readme-make", "pdflatex", lambda: runner.make_rule(texmf)))

    # lualatex builds its font cache on its first run: one run first, alone.
    if "lualatex" in engines:
        runner.typeset("warmup", b" Warm up.\n", "lualatex")
    passed = failed = 0
    # LINETEX_TYPESET_ONLY: a regular expression; only the cases whose label
    # it finds run. LINETEX_TYPESET_JOBS: how many TeX runs at a time.
    only = os.environ.get("LINETEX_TYPESET_ONLY")
    if only:
        jobs = [job for job in jobs if re.search(only, job[0])]
    workers = int(os.environ.get("LINETEX_TYPESET_JOBS", "0")) or min(8, os.cpu_count() or 2, tex_runs_in_memory())
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        futures = [(label, engine, pool.submit(job)) for label, engine, job in jobs]
        for label, engine, future in futures:
            problems = future.result()
            if problems and problems[0].startswith("SKIP:"):
                print("skip %s (%s): %s" % (label, engine, problems[0][6:]))
            elif problems:
                failed += 1
                print("FAIL %s (%s):" % (label, engine))
                for p in problems[:10]:
                    print("    " + (p if len(p) < 160 else p[:150] + "..."))
            else:
                passed += 1
                print("ok   %s (%s)" % (label, engine))
    if failed:
        print("the failed PDFs are kept in %s/failed" % runner.work)
    else:
        shutil.rmtree(runner.work, ignore_errors=True)
    print("typeset: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
