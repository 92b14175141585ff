#!/usr/bin/env python3
"""Figures of the real program in a pseudo-terminal: what it costs at rest,
how soon a key shows, and how many bytes it writes to the terminal.

    process_bench.py PROGRAM

Prints a small table, then one line per figure:
    bench: NAME VALUE UNIT

  idle_cpu            CPU seconds per wall second over 20 s on the about page
                      (from /proc/PID/schedstat: nanoseconds on a CPU)
  stream_cpu          CPU seconds per wall second over 10 s with four COM
                      windows on two null-modem pairs, open at 38400 8N1,
                      each streaming the ASCII run
  stream_cpu_16       the same with sixteen COM windows on eight null-modem
                      pairs, each opened at 38400 from its keys
  stream_lag_ms       the most the simulated PC fell behind the wall clock
                      in that run once every stream had started (after the
                      last key; its --pacing-report at exit)
  stream_lag_start_ms the same over the whole run, start-up included
  peer_cpu_picocom    CPU seconds per wall second of four picocom, each in
                      its own 80 x 25 terminal on a socat pty pair and fed
                      the ASCII run at 3840 B/s in 96-byte chunks every
                      25 ms, measured over the same 10 s as stream_cpu
                      (skipped with a line saying so without picocom/socat)
  stream_cpu_per_peer stream_cpu / peer_cpu_picocom
  key_latency_ms      writing a key to the first bytes of the screen update
                      it causes, median over 50 keys typed on a COM window's
                      OUT field
  term_bytes_per_key  bytes written for one of those keys (median); the OUT
                      pane and, once the loopback plug returns the
                      character, the IN pane change
  term_bytes_per_key_floor
                      the escape sequences and glyphs of the cells that
                      changed, at the least: for each run of them a cursor
                      move and, where the colour differs from the one in
                      effect, a colour change, then their glyphs (the
                      cursor's move back to its place is not counted)
  term_bytes_per_key_ratio
                      the first over the second, key by key (median)
  term_bytes_full     bytes of the first full screen of a plain start, up to
                      the first 0.5 s without output
"""

import codecs
import fcntl
import glob
import os
import shutil
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLUMNS = 25, 80

# Keys as an xterm sends them (Alt as an ESC prefix).
ALT_1 = b"\x1b1"
ALT_X = b"\x1bx"
DOWN, LEFT, END, PGUP = b"\x1b[B", b"\x1b[D", b"\x1b[F", b"\x1b[5~"
UP, PGDN = b"\x1b[A", b"\x1b[6~"


class Screen:
    """What an ANSI terminal shows, as far as the program's output goes:
    cursor moves, colours (kept as the SGR text), erasing, glyphs, cursor
    visibility. Autowrap is off, as the program sets it."""

    def __init__(self):
        self.cells = [[(" ", "0")] * COLUMNS for _ in range(ROWS)]
        self.row = self.col = 0
        self.sgr = "0"
        self.cursor_shown = True
        self._decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self._state = "text"
        self._sequence = ""

    def snapshot(self):
        return [list(r) for r in self.cells], self.sgr

    def shows(self, text):
        return any(text in "".join(ch for ch, _ in row) for row in self.cells)

    def feed(self, data):
        for ch in self._decoder.decode(data):
            if self._state == "esc":
                self._state, self._sequence = ("csi", "") if ch == "[" else ("text", "")
            elif self._state == "csi":
                if "\x40" <= ch <= "\x7e":
                    self._csi(self._sequence, ch)
                    self._state = "text"
                else:
                    self._sequence += ch
            elif ch == "\x1b":
                self._state = "esc"
            elif ch == "\r":
                self.col = 0
            elif ch == "\n":
                self.row = min(self.row + 1, ROWS - 1)
            elif ch == "\b":
                self.col = max(self.col - 1, 0)
            elif ch >= " ":
                self.cells[self.row][self.col] = (ch, self.sgr)
                self.col = min(self.col + 1, COLUMNS - 1)

    def _csi(self, params, final):
        private = params.startswith("?")
        fields = [int(p) if p.isdigit() else 0 for p in params.lstrip("?").split(";")]
        first = fields[0] or 1
        if final in "Hf" and not private:
            row = fields[0] or 1
            col = (fields[1] if len(fields) > 1 else 0) or 1
            self.row, self.col = min(row, ROWS) - 1, min(col, COLUMNS) - 1
        elif final == "m":
            self.sgr = params or "0"
        elif final == "J" and fields[0] == 2:
            self.cells = [[(" ", self.sgr)] * COLUMNS for _ in range(ROWS)]
        elif final == "K":
            for c in range(self.col, COLUMNS):
                self.cells[self.row][c] = (" ", self.sgr)
        elif final == "A":
            self.row = max(self.row - first, 0)
        elif final == "B":
            self.row = min(self.row + first, ROWS - 1)
        elif final == "C":
            self.col = min(self.col + first, COLUMNS - 1)
        elif final == "D":
            self.col = max(self.col - first, 0)
        elif final in "hl" and private and 25 in fields:
            self.cursor_shown = final == "h"


def floor_bytes(before, after):
    """The least the cells that differ between `before` and `after` take to
    write: cursor moves, colour changes and glyphs."""
    cells_before, sgr = before
    total = changed = 0
    for r in range(ROWS):
        c = 0
        while c < COLUMNS:
            if cells_before[r][c] == after[r][c]:
                c += 1
                continue
            attr = after[r][c][1]
            total += len(f"\x1b[{r + 1};{c + 1}H")
            if attr != sgr:
                total += len(f"\x1b[{attr}m")
                sgr = attr
            while c < COLUMNS and cells_before[r][c] != after[r][c] and after[r][c][1] == attr:
                total += len(after[r][c][0].encode())
                changed += 1
                c += 1
    return total, changed


def cpu_seconds(pid):
    """CPU time of every thread of `pid` so far, in seconds, to the
    nanosecond: the first field of each thread's schedstat (utime and stime
    in /proc/PID/stat count whole clock ticks, 10 ms)."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that ended meanwhile
    return total / 1e9


class Session:
    """The program on the slave side of a new pseudo-terminal of 80 x 25."""

    def __init__(self, program, arguments, directory):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        env = dict(os.environ, TERM="xterm-256color", PATH="/usr/bin:/bin")

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen([program] + arguments, stdin=slave, stdout=slave,
                                     stderr=slave, cwd=directory, env=env,
                                     preexec_fn=controlling_terminal, close_fds=True)
        os.close(slave)
        self.screen = Screen()
        self.log = b""  # everything the program wrote

    def read(self, timeout):
        """Bytes that arrive within `timeout` seconds (b"" if none)."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return b""
        try:
            data = os.read(self.master, 65536)
        except OSError:  # the program has gone and closed the terminal
            return b""
        self.screen.feed(data)
        self.log += data
        return data

    def read_until_quiet(self, quiet, limit=10.0):
        """Everything written until `quiet` seconds pass without output."""
        total = 0
        end = time.monotonic() + limit
        while time.monotonic() < end:
            data = self.read(quiet)
            if not data:
                break
            total += len(data)
        return total

    def send(self, keys, settle=0.2):
        os.write(self.master, keys)
        self.read_until_quiet(settle)

    def cpu_seconds(self):
        return cpu_seconds(self.proc.pid)

    def close(self):
        if self.proc.poll() is None:
            # Alt+X and the answer to the quit question.
            try:
                os.write(self.master, ALT_X)
                self.read_until_quiet(0.2, 2)
                os.write(self.master, b"O")
                self.read_until_quiet(0.2, 2)
            except OSError:
                pass
        try:
            self.proc.wait(timeout=3)
        except subprocess.TimeoutExpired:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(timeout=3)
        os.close(self.master)


def plain_start(program, directory):
    """term_bytes_full and idle_cpu: no options, the about page."""
    s = Session(program, [], directory)
    try:
        first = s.read(5.0)
        full = len(first) + s.read_until_quiet(0.5)
        wall0, cpu0 = time.monotonic(), s.cpu_seconds()
        end = wall0 + IDLE_SECONDS
        while time.monotonic() < end:
            s.read(max(0.0, end - time.monotonic()))
        wall1, cpu1 = time.monotonic(), s.cpu_seconds()
    finally:
        s.close()
    return full, (cpu1 - cpu0) / (wall1 - wall0)


def typing(program, directory, keys=50):
    """key_latency_ms and the bytes per key: COM1 with a loopback plug and
    8-bit words, characters typed on its OUT field."""
    s = Session(program, ["--uart", "3F8,4=loop", "/COM=1,3F8H,4"], directory)
    latencies, sizes, floors = [], [], []
    try:
        s.read(5.0)
        s.read_until_quiet(0.5)
        # Activate COM1 (its cursor on IRQ), Down three times to DATA, PgUp
        # until the words have 8 bits; End goes to LOOP, Left to OUT. The
        # speed stays the one the port has.
        for k in (ALT_1, DOWN, DOWN, DOWN):
            s.send(k)
        for _ in range(4):
            if s.screen.shows("DATA: 8"):
                break
            s.send(PGUP)
        else:
            raise RuntimeError("COM1's window does not show 8-bit words")
        for k in (END, LEFT):
            s.send(k)
        # Distinct neighbours: every cell of both panes changes each time.
        text = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
        for i in range(keys):
            before = s.screen.snapshot()
            t0 = time.monotonic()
            os.write(s.master, text[i % len(text):][:1])
            first = s.read(2.0)
            t1 = time.monotonic()
            if not first:
                raise RuntimeError("a typed character changed nothing on the terminal")
            total = len(first) + s.read_until_quiet(0.15)
            floor, _ = floor_bytes(before, s.screen.cells)
            latencies.append((t1 - t0) * 1000.0)
            sizes.append(total)
            floors.append(floor)
    finally:
        s.close()
    ratio = statistics.median(size / floor for size, floor in zip(sizes, floors))
    return (statistics.median(latencies), statistics.median(sizes), statistics.median(floors),
            ratio)


# Two null-modem pairs, COM1-COM3 on IRQ 4 and COM2-COM4 on IRQ 3: every
# window streams into its peer's, as the tester is used between two ports.
NULL_MODEM_PAIRS = ["--uart", "3F8,4=null:3E8", "--uart", "2F8,3=null:2E8",
                    "--uart", "3E8,4=null:3F8", "--uart", "2E8,3=null:2F8"]
WINDOWS = ["/COM=1,3F8H,4", "/COM=2,2F8H,3", "/COM=3,3E8H,4", "/COM=4,2E8H,3"]
STREAM_SECONDS = 10.0
IDLE_SECONDS = 20.0
# The ASCII run a window streams, and what a USB adapter's latency timer
# makes of 38400 8N1 (3840 B/s): 96 bytes every 25 ms.
ASCII_RUN = bytes(range(0x20, 0x7F))
CHUNK, CHUNK_INTERVAL = 96, 0.025


# Sixteen UARTs in eight null-modem pairs, wired as the in-process
# whole-tester benchmark wires them: COM n at 200h + 8 (n - 1) and its
# partner COM n + 8 share the n-th of eight IRQ lines.
SIXTEEN_LINES = [3, 4, 5, 7, 10, 11, 12, 15]


def sixteen_windows():
    """The --uart options and /COM parameters of the sixteen windows."""
    uarts, windows = [], []
    for n in range(1, 17):
        base = 0x200 + 8 * (n - 1)
        peer = base + 0x40 if n <= 8 else base - 0x40
        irq = SIXTEEN_LINES[(n - 1) % 8]
        uarts += ["--uart", f"{base:X},{irq}=null:{peer:X}"]
        windows.append(f"/COM={n},{base:X}H,{irq}")
    return uarts + windows


def alt_window(n):
    """Alt with window n's key: the digits 1 to 9, then the letters from A."""
    return b"\x1b" + (str(n) if n <= 9 else chr(ord("a") + n - 10)).encode()


def start_streams(s, windows=4):
    """Opens the windows at 38400 8N1 and starts each one's stream."""
    s.read(5.0)
    s.read_until_quiet(0.5)
    for n in range(1, windows + 1):
        # From IRQ: BAUD two steps up from 9600, DATA one step back to 8
        # bits, then OUT; open; back to OUT; start the stream.
        for k in (alt_window(n), DOWN, PGDN, PGDN, DOWN, DOWN, PGUP, END, LEFT,
                  UP, PGDN, END, LEFT, PGDN):
            # The screen never goes quiet once a stream runs: a fixed
            # pause per key, read meanwhile.
            os.write(s.master, k)
            end = time.monotonic() + 0.1
            while time.monotonic() < end:
                s.read(end - time.monotonic())
    if not s.screen.shows("38400"):
        raise RuntimeError("the windows do not show 38400 baud")
    s.read(1.0)


class Peer:
    """One picocom in an 80 x 25 terminal of its own, on one end of a socat
    pty pair; the bench writes to the other end."""

    def __init__(self, directory, n):
        link = os.path.join(directory, f"peer{n}")
        self.socat = subprocess.Popen(
            ["socat", f"pty,raw,echo=0,link={link}a", f"pty,raw,echo=0,link={link}b"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.monotonic() + 5.0
        while not (os.path.exists(link + "a") and os.path.exists(link + "b")):
            if time.monotonic() > end or self.socat.poll() is not None:
                raise RuntimeError("socat made no pty pair")
            time.sleep(0.01)
        self.feed = os.open(link + "b", os.O_WRONLY | os.O_NOCTTY | os.O_NONBLOCK)
        self.session = Session("/usr/bin/picocom",
                               ["--quiet", "--nolock", "--noreset", "-b", "38400", link + "a"],
                               directory)
        self.offset = 0

    def write_chunk(self):
        run = ASCII_RUN * (CHUNK // len(ASCII_RUN) + 2)
        chunk = run[self.offset:self.offset + CHUNK]
        self.offset = (self.offset + CHUNK) % len(ASCII_RUN)
        try:
            os.write(self.feed, chunk)
        except BlockingIOError:
            pass  # picocom fell behind: the bench does not wait for it

    def close(self):
        if self.session.proc.poll() is None:
            self.session.proc.send_signal(signal.SIGTERM)
        try:
            self.session.proc.wait(timeout=3)
        except subprocess.TimeoutExpired:
            self.session.proc.kill()
            self.session.proc.wait()
        os.close(self.session.master)
        os.close(self.feed)
        self.socat.terminate()
        self.socat.wait()


def peers_available():
    return shutil.which("picocom") is not None and shutil.which("socat") is not None


def streaming(program, directory):
    """stream_cpu, stream_lag_ms, stream_lag_start_ms and, when picocom and
    socat are installed, peer_cpu_picocom over the same seconds (None
    otherwise)."""
    s = Session(program, ["--pacing-report"] + NULL_MODEM_PAIRS + WINDOWS, directory)
    peers = []
    try:
        start_streams(s)
        if peers_available():
            # The tester's terminal is read meanwhile: a program whose
            # output nobody reads stops in write() and falls behind.
            for n in range(4):
                peers.append(Peer(directory, n))
                s.read(0)
            end = time.monotonic() + 1.0
            while time.monotonic() < end:
                fds = [s.master] + [p.session.master for p in peers]
                ready, _, _ = select.select(fds, [], [], max(0.0, end - time.monotonic()))
                for session in [s] + [p.session for p in peers]:
                    if session.master in ready:
                        session.read(0)
        wall0, cpu0 = time.monotonic(), s.cpu_seconds()
        peer0 = sum(p.session.cpu_seconds() for p in peers)
        end = wall0 + STREAM_SECONDS
        next_chunk = wall0
        while True:
            now = time.monotonic()
            if now >= end:
                break
            if peers and now >= next_chunk:
                for p in peers:
                    p.write_chunk()
                next_chunk += CHUNK_INTERVAL
            wait = min(end, next_chunk if peers else end) - time.monotonic()
            fds = [s.master] + [p.session.master for p in peers]
            ready, _, _ = select.select(fds, [], [], max(0.0, wait))
            if s.master in ready:
                s.read(0)
            for p in peers:
                if p.session.master in ready:
                    try:
                        os.read(p.session.master, 65536)
                    except OSError:
                        pass
        wall1, cpu1 = time.monotonic(), s.cpu_seconds()
        peer1 = sum(p.session.cpu_seconds() for p in peers)
    finally:
        for p in peers:
            p.close()
        s.close()
    text = s.log.decode("utf-8", "replace")
    at = text.find("fell up to ")
    if at < 0:
        raise RuntimeError("no pacing report at exit")
    lag_start = float(text[at:].split()[3])
    at = text.find("since the last key", at)
    if at < 0:
        raise RuntimeError("no steady-state lag in the pacing report")
    lag = float(text[at:].split("fell up to ")[1].split()[0])
    wall = wall1 - wall0
    peer = (peer1 - peer0) / wall if peers else None
    return (cpu1 - cpu0) / wall, lag, lag_start, peer


def streaming_16(program, directory):
    """stream_cpu_16: sixteen windows streaming, the CPU over 10 s."""
    s = Session(program, sixteen_windows(), directory)
    try:
        start_streams(s, 16)
        wall0, cpu0 = time.monotonic(), s.cpu_seconds()
        end = wall0 + STREAM_SECONDS
        while time.monotonic() < end:
            s.read(max(0.0, end - time.monotonic()))
        wall1, cpu1 = time.monotonic(), s.cpu_seconds()
    finally:
        s.close()
    return (cpu1 - cpu0) / (wall1 - wall0)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    # No configuration file in the current directory.
    with tempfile.TemporaryDirectory(prefix="korvalis-process-bench-") as directory:
        full, idle = plain_start(program, directory)
        latency, per_key, floor, ratio = typing(program, directory)
        stream, lag, lag_start, peer = streaming(program, directory)
        stream_16 = streaming_16(program, directory)
    figures = [
        ("idle_cpu", idle, "cpu_s/wall_s", "about page, 20 s"),
        ("stream_cpu", stream, "cpu_s/wall_s", "4 null-modem windows streaming at 38400, 10 s"),
        ("stream_cpu_16", stream_16, "cpu_s/wall_s", "16 windows the same, 10 s"),
    ]
    if peer is not None:
        figures += [
            ("peer_cpu_picocom", peer, "cpu_s/wall_s", "4 picocom, 96 B every 25 ms, same 10 s"),
            ("stream_cpu_per_peer", stream / peer if peer > 0 else float("inf"), "ratio",
             "stream_cpu / peer_cpu_picocom"),
        ]
    figures += [
        ("stream_lag_ms", lag, "ms", "largest lag after every stream started"),
        ("stream_lag_start_ms", lag_start, "ms", "largest lag over the run, start-up too"),
        ("key_latency_ms", latency, "ms", "median of 50 keys"),
        ("term_bytes_per_key", per_key, "bytes", "median of 50 keys"),
        ("term_bytes_per_key_floor", floor, "bytes", "changed cells' sequences, glyphs"),
        ("term_bytes_per_key_ratio", ratio, "ratio", "of the two, median of 50 keys"),
        ("term_bytes_full", full, "bytes", "first screen of a plain start"),
    ]
    print("-" * 72)
    print(f"{'Process figure':<28}{'Value':>12}  {'Unit':<14}Measured")
    print("-" * 72)
    for name, value, unit, what in figures:
        print(f"{name:<28}{value:>12.6g}  {unit:<14}{what}")
    if peer is None:
        print("peer_cpu_picocom skipped: picocom or socat is not installed")
    for name, value, unit, _ in figures:
        print(f"bench: {name} {value:.6g} {unit}")


if __name__ == "__main__":
    main()
