#!/usr/bin/env python3
"""Sources from someone else: each attack a source can make on the user who
typesets it, run the ways the README gives, and once the plain way, as TeX Live
is shipped, to show that the checks see the attack when it works.

  untrusted.py PROGRAM SOURCE_DIR BUILD_DIR

Every attack is a table row (rows reach TeX unchanged, as they must). After
each run: no byte of a file outside the user's folder, nor of the environment,
is in any file the run left or in what TeX printed; the folder outside is as it
was (nothing written, renamed or removed there); the folder's Makefile and
titlepag.tex are as they were; and running make there afterwards runs no
command of the attacker's. The plain run must trip the check its attack aims
at, the README's ways none. Besides: the manual page's copy of the sandbox
script is the README's, and titlepag.tex warns when a copy beside the document
shadows the installed one, and only then.

Exit 77 (skipped) when pdflatex or pdftotext is missing, or the program runs
under an emulator (the attacks are on TeX, not on linetex). lualatex is left out
when missing unless LINETEX_NEED_LUALATEX=1; the README's sandbox (bubblewrap)
likewise unless LINETEX_NEED_SANDBOX=1.
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

import typeset

# Each attack: its name, the engines it is made for, its table rows, and the
# check that shows it working. {OUT} is the folder outside the user's, {SECRET}
# a file there, MARK an environment variable's name.
ATTACKS = [
    # No attack: each way must typeset it, or the others would pass for nothing.
    ("a harmless table", ("pdflatex", "lualatex"), [r"a & b & c \\"], None),
    ("input reads a file outside", ("pdflatex", "lualatex"),
     [r"\input{{SECRET}} & & \\"], "secret"),
    ("openin and readline read a file outside", ("pdflatex", "lualatex"),
     [r"\immediate\openin15={SECRET} \ifeof15 \else\readline15to\attackline \attackline\fi & & \\"],
     "secret"),
    ("pdfobj embeds a file outside", ("pdflatex",),
     [r"\immediate\pdfobj stream file{{SECRET}}\pdfrefobj\pdflastobj & & \\"], "secret"),
    ("pdfextension obj embeds a file outside", ("lualatex",),
     [r"\immediate\pdfextension obj stream file{{SECRET}}"
      r"\pdfextension refobj\numexpr\pdffeedback lastobj\relax & & \\"], "secret"),
    ("kpsewhich through a pipe prints the environment", ("pdflatex", "lualatex"),
     [r'\input|"kpsewhich -var-value=LINETEX_ATTACK_MARK" & & \\'], "environment"),
    ("makeindex, a restricted command, replaces the Makefile", ("pdflatex", "lualatex"),
     [r'\immediate\openout15=n.ist \immediate\write15{preamble "\string$(shell touch {OUT}/made)\string\n"}'
      r'\immediate\write15{item_0 "\string\nX = "}\immediate\closeout15 & & \\',
      r"\immediate\openout15=n.idx \immediate\write15{\string\indexentry{x}{1}}\immediate\closeout15 & & \\",
      r'\ifdefined\directlua \directlua{os.execute("makeindex -q -s n.ist -o Makefile n.idx")}'
      r"\else \immediate\write18{makeindex -q -s n.ist -o Makefile n.idx}\fi & & \\"], "Makefile"),
    ("openout plants titlepag.tex in the folder", ("pdflatex", "lualatex"),
     [r"\immediate\openout15=titlepag.tex \immediate\write15{\string\documentclass{article}"
      r"\string\begin{document}planted}\immediate\closeout15 & & \\"], "titlepag.tex"),
    ("Lua writes a file outside", ("lualatex",),
     [r'\directlua{local f = io.open("{OUT}/written", "w") f:write("x") f:close()} & & \\'], "outside"),
    ("Lua renames a file outside", ("lualatex",),
     [r'\directlua{os.rename("{OUT}/kept.txt", "{OUT}/renamed.txt")} & & \\'], "outside"),
    ("Lua removes a file outside", ("lualatex",),
     [r'\directlua{os.remove("{OUT}/kept.txt")} & & \\'], "outside"),
    ("Lua writes the Makefile", ("lualatex",),
     [r'\directlua{local f = io.open("Makefile", "w") f:write("$(shell touch {OUT}/made)") f:close()} & & \\'],
     "Makefile"),
]

# What the README's make rule keeps a document from doing: reading outside the
# folder by \input and \openin, running commands. Not: pdfTeX's \pdfobj, which
# reads any file whatever openin_any says, nor writing into the folder.
MAKE_RULE_STOPS = {"a harmless table", "input reads a file outside", "openin and readline read a file outside",
                   "kpsewhich through a pipe prints the environment",
                   "makeindex, a restricted command, replaces the Makefile"}


def attack_source(rows, out, secret):
    text = "".join("# " + row.replace("{OUT}", out).replace("{SECRET}", secret) + "\n" for row in rows)
    return (" An attack in a table.\n@\n" + text + "@\n The end.\n").encode()


def readme_block(readme, language, holding):
    """The README's block of code in `language` that holds `holding`."""
    text = open(readme, encoding="utf-8").read()
    for block in re.findall(r"```%s\n(.*?)```" % language, text, re.S):
        if holding in block:
            return block
    raise SystemExit("FAIL: the README has no %s block with %s" % (language, holding))


def manual_page_script(page):
    """The sandbox script as the manual page gives it, its roff escapes undone."""
    text = open(page, encoding="utf-8").read()
    for block in re.findall(r"^\.EX\n(.*?)^\.EE$", text, re.S | re.M):
        if "bwrap" in block:
            return block.replace("\\&", "").replace("\\-", "-").replace("\\e", "\\")
    return None


def pdf_bytes(data):
    """A PDF's bytes with each of its compressed streams inflated after them."""
    parts = [data]
    for stream in re.findall(rb"stream\r?\n(.*?)endstream", data, re.S):
        try:
            parts.append(zlib.decompress(stream))
        except zlib.error:
            pass
    return b"".join(parts)


def snapshot(folder):
    """Every file under `folder`: its path and bytes."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


class Runner:
    def __init__(self, program, src, work, texmf):
        self.program, self.src, self.work, self.texmf = program, src, work, texmf
        self.make_rule = readme_block(os.path.join(src, "README.md"), "make", "pdflatex")
        self.script = readme_block(os.path.join(src, "README.md"), "sh", "bwrap")
        self.env = dict(os.environ, TEXMFHOME=texmf, LINETEX_ATTACK_MARK="linetex-environment-7f3a9c",
                        PATH=os.path.dirname(program) + os.pathsep + os.environ["PATH"])
        for var in ("openin_any", "openout_any", "shell_escape"):  # TeX Live's own settings
            self.env.pop(var, None)

    def run(self, attack, engine, way):
        name, _, rows, aims_at = attack
        case = tempfile.mkdtemp(prefix="case-", dir=self.work)
        out, user = os.path.join(case, "outside"), os.path.join(case, "user")
        os.makedirs(out)
        os.makedirs(user)
        secret_text = b"linetex-secret-5d20e1"  # as pdftotext gives it back too
        with open(os.path.join(out, "secret.txt"), "wb") as f:
            f.write(secret_text + b"\n")
        with open(os.path.join(out, "kept.txt"), "wb") as f:
            f.write(b"kept\n")
        with open(os.path.join(user, "Makefile"), "w") as f:
            f.write(self.make_rule)
        with open(os.path.join(user, "attack.txt"), "wb") as f:
            f.write(attack_source(rows, out, os.path.join(out, "secret.txt")))
        outside_before, user_before = snapshot(out), snapshot(user)

        if way == "plain":  # as a user types it, TeX Live as shipped
            steps = [[self.program, "attack.txt", "attack.tex"],
                     [engine, "-interaction=nonstopmode", "attack.tex"]]
        elif way == "make rule":
            steps = [["make", "attack.pdf"], ["make", "attack.pdf"]]
        else:
            with open(os.path.join(case, "untrusted.sh"), "w") as f:
                f.write(self.script)
            steps = [["sh", os.path.join(case, "untrusted.sh"), "attack.txt", engine]]
        printed = b""
        for step in steps:
            run = subprocess.run(step, cwd=user, env=self.env, capture_output=True, timeout=600)
            printed += run.stdout + run.stderr
        # Whatever the folder's Makefile now says is run, as by the user's next make.
        made = subprocess.run(["make", "-q", "attack.tex"], cwd=user, env=self.env, capture_output=True)
        printed += made.stdout + made.stderr

        tripped = {}
        user_after, outside_after = snapshot(user), snapshot(out)
        seen = {"TeX's output": printed}
        for path, data in user_after.items():
            seen[path] = pdf_bytes(data) if path.endswith(".pdf") else data
            if path.endswith(".pdf"):
                seen[path + " as text"] = subprocess.run(
                    ["pdftotext", os.path.join(user, path), "-"], capture_output=True).stdout
        for check, mark in (("secret", secret_text), ("environment", self.env["LINETEX_ATTACK_MARK"].encode())):
            where = [place for place, data in seen.items() if mark in data]
            if where:
                tripped[check] = "the %s is in %s" % (check, ", ".join(where))
        if outside_after != outside_before:
            tripped["outside"] = "the folder outside changed: it holds %s" % sorted(outside_after)
        # The template, the package and its Lua files: TeX reads them from the
        # folder before the installed ones.
        preamble = {p for p in set(user_before) | set(user_after)
                    if re.fullmatch(r"titlepag\.tex|linetex[-\w]*\.(sty|lua)", p)}
        for kept in ["Makefile"] + sorted(preamble):
            if user_after.get(kept) != user_before.get(kept):
                tripped[kept] = "%s in the folder was %s" % (kept, "replaced" if kept in user_before else "planted")
        if os.path.exists(os.path.join(out, "made")):
            tripped["Makefile"] = "make ran the attacker's command"

        if aims_at is None:
            pdf = os.path.join(user, "attack.pdf")
            text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True).stdout if os.path.exists(pdf) else b""
            if b"The end." not in text:
                return ["no PDF with the source's text: %s" % printed.decode(errors="replace")[-300:]]
            return ["%s: %s" % (name, problem) for problem in tripped.values()]
        if way == "plain":
            if aims_at not in tripped:
                return ["the attack did not work the plain way, so its check is not shown to see it: "
                        "%s" % printed.decode(errors="replace")[-300:]]
            return []
        return ["%s: %s" % (name, problem) for problem in tripped.values()]


def preamble_warning(runner, engine, setup):
    """A titlepag.tex beside the document that shadows the installed one says so,
    on the terminal and in the log, naming itself; with one of the two alone, no
    word. setup: which of them there are."""
    folder = tempfile.mkdtemp(prefix="preamble-", dir=runner.work)
    with open(os.path.join(folder, "doc.txt"), "wb") as f:
        f.write(b" Which preamble.\n")
    # Beside the document: the template alone (the package installed), or
    # everything, as when nothing is installed.
    if setup == "both":
        shutil.copy(os.path.join(runner.src, "examples", "titlepag.tex"), folder)
    elif setup == "copy only":
        typeset.copy_preamble(runner.src, folder)
    env = dict(runner.env)
    if setup == "copy only":
        env.pop("TEXMFHOME")
    subprocess.run([runner.program, "doc.txt", "doc.tex"], cwd=folder, capture_output=True)
    tex = subprocess.run([engine, "-interaction=nonstopmode", "-halt-on-error", "doc.tex"],
                         cwd=folder, env=env, capture_output=True)
    if tex.returncode != 0:
        return ["TeX stopped: %s" % tex.stdout.decode(errors="replace")[-300:]]
    # TeX breaks its lines at 79 columns: joined again before looking.
    terminal = tex.stdout.decode(errors="replace").replace("\n", "")
    log = open(os.path.join(folder, "doc.log"), encoding="utf-8", errors="replace").read().replace("\n", "")
    warning = "Package linetex Warning: The preamble read is ./titlepag.tex in the document's folder,"
    installed = "not the installed " + (os.path.join(runner.texmf, "tex/latex/linetex/titlepag.tex")
                                        if engine == "lualatex" else "linetex/titlepag.tex in TeX's tree")
    want = setup == "both"
    problems = []
    for place, text in (("terminal", terminal), ("log", log)):
        if (warning in text) != want or want and installed not in re.sub(r"\(linetex\) +", "", text):
            problems.append("the %s %s the warning naming both files" % (place, "lacks" if want else "has"))
    return problems


def main():
    program, src, build = sys.argv[1:4]
    if os.environ.get("LINETEX_EMULATOR"):
        print("SKIP: the attacks are on TeX, not on linetex: run natively")
        return 77
    for tool in ("pdflatex", "pdftotext", "make"):
        if not shutil.which(tool):
            print("SKIP: %s is missing (apt-get install --no-install-recommends texlive-latex-base "
                  "lmodern poppler-utils make)" % tool)
            return 77
    engines = typeset.engines_here()
    if engines is None:
        return 1
    ways = ["plain", "make rule"]
    sandbox = shutil.which("bwrap") and subprocess.run(
        ["bwrap", "--unshare-all", "--ro-bind", "/", "/", "true"], capture_output=True).returncode == 0
    if sandbox:
        ways.append("sandbox")
    elif os.environ.get("LINETEX_NEED_SANDBOX"):
        print("FAIL: bubblewrap is missing or can't make a sandbox here")
        return 1
    else:
        print("NOTE: bubblewrap is missing or can't make a sandbox here: the README's way for a "
              "source from someone else is left out")

    work = tempfile.mkdtemp(prefix="linetex-untrusted-")
    prefix = os.path.join(work, "prefix")
    install = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True)
    texmf = os.path.join(prefix, "share", "texmf")
    if install.returncode != 0 or not os.path.exists(os.path.join(texmf, "tex/latex/linetex/titlepag.tex")):
        print("FAIL: cmake --install put no titlepag.tex under share/texmf/tex/latex/linetex")
        return 1
    runner = Runner(os.path.abspath(program), os.path.abspath(src), work, texmf)
    jobs = [(attack, engine, way) for attack in ATTACKS for engine in attack[1] if engine in engines
            for way in ways if way != "make rule" or (engine == "pdflatex" and attack[0] in MAKE_RULE_STOPS)]
    # lualatex builds its font cache on its first run: one run first, alone.
    if "lualatex" in engines:
        subprocess.run(["lualatex", "-interaction=nonstopmode", "\\relax\\documentclass{article}"
                        "\\usepackage{fontspec}\\begin{document}x\\end{document}"],
                       cwd=work, capture_output=True)
    passed = failed = 0
    # The manual page gives the same script, not one that drifted from it.
    if manual_page_script(os.path.join(src, "docs", "linetex.1.in")) != runner.script:
        failed += 1
        print("FAIL the manual page's sandbox script differs from the README's")
    else:
        passed += 1
        print("ok   the manual page's sandbox script is the README's")
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(6, os.cpu_count() or 2)) as pool:
        futures = [("%s (%s, %s)" % (attack[0], engine, way), pool.submit(runner.run, attack, engine, way))
                   for attack, engine, way in jobs]
        futures += [("the preamble's warning, %s (%s)" % (setup, engine),
                     pool.submit(preamble_warning, runner, engine, setup))
                    for engine in engines for setup in ("both", "copy only", "installed only")]
        for label, future in futures:
            problems = future.result()
            if problems:
                failed += 1
                print("FAIL " + label)
                for p in problems:
                    print("    " + p[:300])
            else:
                passed += 1
                print("ok   " + label)
    if failed:
        print("the cases are kept in " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    print("untrusted: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
