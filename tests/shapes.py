"""The shapes a source line can take, and sources that hold every pair of them.

Each shape is one source line: a line kind (text, verbatim, heading of a level,
table boundary, row, comment, rejected line, blank line) with one content from a
table (nothing, blanks only, trailing blanks, one character, a long word,
specials only, each group character, each script). A source that has every
ordered pair of shapes one after the other (a de Bruijn sequence over the
shapes) meets each shape after every other: the faults that only one line's
neighbour brings out.
"""

# Running text and headings: what their text may be.
CONTENTS = [
    ("empty", ""),
    ("blanks", "   "),
    ("trailing-blanks", "word   "),
    ("one-char", "a"),
    ("one-digit", "7"),
    ("long-word", "internationalization/localization_configuration-directory"),
    ("path", "~/.local/share/man/man1/tidewatch.1"),
    ("specials", "#$%&_{}<>|\\^~\""),
    ("open-brace", "{"),
    ("close-brace", "}"),
    ("backslash", "\\"),
    ("backquote", "`"),
    ("bold-word", "`bold` word"),
    ("quotes", "\"quoted\" and \"(\""),
    ("latin1", "naïve façade Øresund Łódź straße"),
    ("greek", "Ελληνικά γράμματα"),
    ("cyrillic", "Русский текст"),
    ("chinese", "中文文本"),
    ("japanese", "ひらがなカタカナ"),
    ("korean", "한국어 한글"),
    ("arabic", "العربية"),
    ("hebrew", "עברית"),
    ("arabic-brackets", "نسخة (version 3.4) «نص» [x]"),
    ("rlm-latin", "\u200fLinux هو نظام"),
    ("devanagari", "हिन्दी"),
    ("thai", "ภาษาไทย"),
]

# Verbatim lines: what follows the two blanks that make one.
VERBATIM = [
    ("empty", ""),
    ("blanks", "   "),
    ("one-char", "x"),
    ("tabs", "a\tb\t\tc"),
    ("wide", "x" * 150 + " " + "y" * 150),
    ("end-verbatim", "\\end{verbatim}"),
    ("specials", "#$%&_{}<>|\\^~\"`'"),
    ("greek", "Ελληνικά"),
    ("chinese", "中文"),
    ("arabic-brackets", "نص (في) سطر"),
]

def shapes():
    """[(name, line)] for every shape."""
    out = [("blank", "")]
    for name, text in CONTENTS:
        out.append(("text:" + name, " " + text))
        out.append(("heading1:" + name, "1 " + text))
    for name, text in VERBATIM:
        out.append(("verbatim:" + name, "  " + text))
    out += [
        ("table", "@"),
        ("row", "#one & two & three \\\\"),
        ("row:empty", "#"),
        ("row:hebrew", "#שלום (א) & b & עברית \\\\"),
        ("row:rule", "#\\hline"),
        ("comment", "% a comment"),
        ("query", "? a comment"),
        ("rejected", "x rejected line"),
    ]
    # Every other level, with plain text and with none.
    for level in ("0", "2", "3", "4", "5", "12"):
        out += [("heading%s:text" % level, level + " Level " + level), ("heading%s:empty" % level, level)]
    return out


def de_bruijn(n):
    """A sequence of 0..n-1 in which every ordered pair (a, b) stands once as
    two neighbours: an Euler circuit of the complete graph with loops."""
    # Each node's edges taken in turn from the highest down (Hierholzer, with
    # a stack), which visits all n*n pairs.
    next_edge = [n - 1] * n
    stack, path = [0], []
    while stack:
        v = stack[-1]
        if next_edge[v] >= 0:
            stack.append(next_edge[v])
            next_edge[v] -= 1
        else:
            path.append(stack.pop())
    return path[::-1]


def pair_documents(lines_per_document):
    """Sources that together hold every ordered pair of shapes as neighbours:
    [(first_index, [(shape_name, line)])], consecutive documents sharing one
    line so that no pair is lost at a cut."""
    table = shapes()
    order = [table[i] for i in de_bruijn(len(table))]
    docs, start = [], 0
    while start < len(order) - 1:
        docs.append((start, order[start:start + lines_per_document]))
        start += lines_per_document - 1
    return docs


def source(lines):
    return "".join(line + "\n" for _, line in lines).encode("utf-8")
