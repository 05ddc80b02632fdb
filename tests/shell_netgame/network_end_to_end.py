#!/usr/bin/env python3
"""Three copies of the game on one machine over the sockets provider: one hosts a picture cut 4x3
with rotated pieces, a second joins it before it starts, a third joins the running game and is
synchronised. Each guest must download the picture byte for byte, and all three must build the
same puzzle: the same piece order, cut, places and turns, all playing.

usage: network_end_to_end.py QUILVESK WORKDIR
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import time


def write_bmp(path, width, height, seed):
    rng = random.Random(seed)
    row = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height):
        line = bytearray()
        for x in range(width):
            line += bytes(((x * 3 + rng.randrange(8)) & 255, (y * 5) & 255, ((x + y) * 2) & 255))
        pixels += line + b"\0" * (row - width * 3)
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def main():
    quilvesk, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    picture = os.path.join(work, "picture.bmp")
    write_bmp(picture, 320, 240, 11)

    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    # Only this machine is searched, on a port range of this run's own.
    env["QUILFEN_DPLAY_BROADCAST"] = "0"
    env["QUILFEN_DPLAY_PORT"] = str(31000 + os.getpid() % 4000 * 8)
    common = ["--test-hook-size", "800x600", "--test-hook-no-sound"]

    def start(role, extra):
        folder = os.path.join(work, role)
        os.makedirs(folder)
        e = dict(env)
        e["QUILFEN_INSTALL_DIR"] = folder
        e["XDG_DATA_HOME"] = os.path.join(work, role + "-data")
        log = open(os.path.join(work, role + ".log"), "w")
        report = os.path.join(work, role + ".txt")
        proc = subprocess.Popen([quilvesk] + common + extra + ["--test-hook-report", report],
                                env=e, stdout=log, stderr=subprocess.STDOUT)
        return proc, report, log

    host, host_report, host_log = start("host", ["--test-hook-host", picture, "4x3", "--test-hook-players", "3"])
    # The guest searches for a while, so it may start at once.
    guest, guest_report, guest_log = start("guest", ["--test-hook-join", "127.0.0.1"])
    failures = []
    # The late guest comes once the game runs (the first guest has reported its puzzle).
    deadline = time.time() + 90
    while not os.path.exists(guest_report) and time.time() < deadline and host.poll() is None:
        time.sleep(0.2)
    late, late_report, late_log = start("late", ["--test-hook-join", "127.0.0.1"])
    for name, proc in (("guest", guest), ("late", late), ("host", host)):
        try:
            code = proc.wait(timeout=150)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            code = "timed out"
        if code != 0:
            failures.append("%s ended with %s" % (name, code))
    for log in (host_log, guest_log, late_log):
        log.close()

    def read(path):
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    original = read(picture)
    hosted = read(host_report)
    if hosted is None:
        failures.append("the host wrote no report")
    else:
        text = hosted.decode()
        if "pieces 12\n" not in text or "phase 4\n" not in text:
            failures.append("unexpected report:\n" + text)
    for role, report in (("guest", guest_report), ("late", late_report)):
        downloaded = read(report + ".picture")
        if downloaded is None:
            failures.append("the %s kept no downloaded picture" % role)
        elif downloaded != original:
            failures.append("the %s's download differs from the host's picture (%d bytes, %d expected)"
                            % (role, len(downloaded), len(original)))
        joined = read(report)
        if joined is None:
            failures.append("the %s wrote no report" % role)
        elif hosted is not None and joined != hosted:
            failures.append("the %s's puzzle differs:\n--- host\n%s\n--- %s\n%s"
                            % (role, hosted.decode(), role, joined.decode()))
    for role in ("host", "guest", "late"):
        log = read(os.path.join(work, role + ".log")).decode(errors="replace")
        boxes = [line for line in log.splitlines() if "message box" in line]
        if boxes:
            failures.append("%s showed messages: %s" % (role, boxes))
        if "ERROR: AddressSanitizer" in log or "runtime error" in log:
            failures.append("%s reported a fault:\n%s" % (role, log[-4000:]))
    if failures:
        print("\n".join(failures))
        for role in ("host", "guest", "late"):
            print("==== %s log (tail)" % role)
            print(read(os.path.join(work, role + ".log")).decode(errors="replace")[-3000:])
        return 1
    print("host, guest and late guest built the same puzzle from a byte-identical picture")
    return 0


if __name__ == "__main__":
    sys.exit(main())
