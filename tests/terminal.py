#!/usr/bin/env python3
"""Runs linetex on a pseudo-terminal, as a user at a keyboard meets it.

    terminal.py [EMULATOR...] PROGRAM

1. A source that ends inside a table, converted to the terminal: the message at
   the end of the input stands after the output of every line before it.
2. Typed input: " hi", the end-of-file key, the end-of-file key again. The second
   one ends the input; the program must end without waiting for a third.
3. Typed input with the output to a file: each bad line's message shows while
   the program waits for the next line.
Prints one line per failure; exits 1 if there was any.
"""
import os
import pty
import select
import sys
import tempfile
import termios
import time

command = sys.argv[1:]
failures = []


def quiet(attrs):
    """Terminal settings that neither echo input nor change output."""
    attrs[1] &= ~termios.OPOST               # bytes reach the screen as written
    attrs[3] &= ~(termios.ECHO | termios.ECHOCTL)
    return attrs


def spawn(args):
    """Starts the program with its three standard streams on a new quiet terminal;
    returns (pid, master) once the terminal is set."""
    pid, master = pty.fork()
    if pid == 0:
        termios.tcsetattr(0, termios.TCSANOW, quiet(termios.tcgetattr(0)))
        os.execvp(command[0], command + args)
    deadline = time.monotonic() + 5
    while termios.tcgetattr(master)[3] & termios.ECHO and time.monotonic() < deadline:
        time.sleep(0.01)
    return pid, master


def read_until(master, want, seconds):
    """What the terminal showed until it showed `want`, or the time was up."""
    shown = b""
    deadline = time.monotonic() + seconds
    while want not in shown and time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                shown += os.read(master, 4096)
            except OSError:
                break
    return shown


def read_until_exit(pid, master, seconds):
    """What the terminal showed, and the exit status (None if still running)."""
    shown = b""
    status = None
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.05)
        chunk = b""
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:      # the other side is gone
                pass
            shown += chunk
        if status is None:
            done, code = os.waitpid(pid, os.WNOHANG)
            if done:
                status = os.waitstatus_to_exitcode(code)
        if status is not None and not chunk:
            break
    return shown, status


with tempfile.TemporaryDirectory() as work:
    source = os.path.join(work, "open_table.txt")
    with open(source, "wb") as f:
        f.write(b" first\n@\n# a & b & c \\\\\n")
    pid, master = spawn([source])
    shown, status = read_until_exit(pid, master, 10)
    want = (b"\\input{titlepag.tex}\r\nfirst\r\n\r\n\\begin{center}\r\n"
            b"\\begin{tabular}{|ccl|} \\hline\r\n a & b & c \\\\\r\n"
            b"error: table not closed at end of input\r\n"
            b"\\hline\r\n\\end{tabular}\r\n\\end{center}\r\n\\end{document}\r\n")
    if status != 0 or shown != want:
        failures.append(f"a message at the end of the input: status {status}, shown {shown!r}")

pid, master = spawn([])
eof = termios.tcgetattr(master)[6][termios.VEOF]   # the end-of-file key, ^D
os.write(master, b" hi" + eof)            # the first end of file hands over " hi"
time.sleep(0.3)
os.write(master, eof)                     # the second, at the start, ends the input
shown, status = read_until_exit(pid, master, 10)
if status is None:
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    failures.append("typed input: still waiting after the second end-of-file key")
elif status != 0 or shown != b"\\input{titlepag.tex}\r\nhi\r\n\\end{document}\r\n":
    failures.append(f"typed input: status {status}, shown {shown!r}")

with tempfile.TemporaryDirectory() as work:
    output = os.path.join(work, "typed.tex")
    pid, master = spawn(["/dev/stdin", output])
    eof = termios.tcgetattr(master)[6][termios.VEOF]
    message = b"unknown control code '%c' in column 1\r\n"
    # Two lines at once: the first three bytes are read before any line is handled.
    os.write(master, b"x\n a\n")
    shown = read_until(master, message % b"x", 5)
    if shown != message % b"x":
        failures.append(f"typed bad lines: before the second line, shown {shown!r}")
    os.write(master, b"y\n")
    shown = read_until(master, message % b"y", 5)
    if shown != message % b"y":
        failures.append(f"typed bad lines: before the third line, shown {shown!r}")
    os.write(master, b" b\n" + eof)
    shown, status = read_until_exit(pid, master, 10)
    if status is None:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    with open(output, "rb") as f:
        written = f.read()
    if status != 0 or shown or written != b"\\input{titlepag.tex}\r\na\r\nb\r\n\\end{document}\r\n":
        failures.append(f"typed bad lines: status {status}, then shown {shown!r}, written {written!r}")

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
