#!/usr/bin/env python3
"""The real program under an X server: it must show the start-up screen as the headless
composition draws it (buttons and splash at known places), then a cut puzzle of a picture made
here, and exit by itself.

usage: end_to_end.py XVFB_RUN QUILVESK REFERENCE WORKDIR [--expect-pieces]
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib


def write_bmp(path, width, height):
    """24-bit picture: magenta with a dark grid, a colour the artwork does not use."""
    stride = (width * 3 + 3) & ~3
    rows = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            row += bytes((40, 40, 40)) if x % 40 == 0 or y % 40 == 0 else bytes((255, 0, 255))
        rows += row + b"\0" * (stride - width * 3)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + rows)


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width, height, colour = 8, b"", 0, 0, 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    pixels = [[(r[x * bpp], r[x * bpp + 1], r[x * bpp + 2]) for x in range(width)] for r in rows]
    return width, height, pixels


def close(a, b, tolerance=8):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def main():
    xvfb, program, reference, work = sys.argv[1:5]
    expect_pieces = "--expect-pieces" in sys.argv[5:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    install = os.path.join(work, "install")
    picture = os.path.join(work, "picture.bmp")
    write_bmp(picture, 320, 240)
    startup_shot = os.path.join(work, "startup.png")
    puzzle_shot = os.path.join(work, "puzzle.png")

    expected = []
    out = subprocess.run([reference, os.path.join(work, "reference")], check=True, capture_output=True, text=True)
    for line in out.stdout.split("\n"):
        if line.strip():
            x, y, rgb = line.split()
            v = int(rgb, 16)
            expected.append((int(x), int(y), ((v >> 16) & 255, (v >> 8) & 255, v & 255)))
    assert len(expected) >= 20, out.stdout

    # A home of its own: the game runs once per user, and a game the user (or another test) has
    # open would take this one's place; nor may the run touch the user's settings.
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, QUILFEN_INSTALL_DIR=install, QT_QPA_PLATFORM="xcb", HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    run = subprocess.run(
        [xvfb, "-a", "-s", "-screen 0 1024x768x24", program, "--test-hook-no-sound",
         "--test-hook-new-puzzle", picture, "8x6", "--test-hook-startup-shot", startup_shot,
         "--test-hook-puzzle-shot", puzzle_shot],
        env=env, timeout=150, capture_output=True, text=True)
    sys.stderr.write(run.stderr)
    failures = []
    if run.returncode != 0:
        failures.append("the program ended with %d" % run.returncode)
    if "message box" in run.stderr:
        failures.append("the program showed a message box")
    for path in (startup_shot, puzzle_shot):
        if not os.path.exists(path):
            failures.append("no screenshot " + path)
    if not failures:
        w, h, start = read_png(startup_shot)
        if (w, h) != (1024, 768):
            failures.append("start-up screenshot is %dx%d" % (w, h))
        else:
            for x, y, colour in expected:
                if not close(start[y][x], colour):
                    failures.append("start-up screen at (%d, %d): %s, expected %s" % (x, y, start[y][x], colour))
        w, h, puzzle = read_png(puzzle_shot)
        magenta = sum(1 for row in puzzle for p in row if close(p, (255, 0, 255), 12))
        changed = sum(1 for x, y, colour in expected if not close(puzzle[y][x], colour))
        if changed < len(expected) // 2:
            failures.append("the puzzle screen still shows the start-up screen")
        if expect_pieces and magenta < 320 * 240 // 2:
            failures.append("only %d pixels of the picture's colour on the puzzle screen" % magenta)
        print("start-up places checked: %d; picture pixels on the puzzle screen: %d" % (len(expected), magenta))
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
