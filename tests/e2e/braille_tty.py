#!/usr/bin/python3
"""A braille display a test can read: BRLTTY on its terminal driver, drawing on a pseudo-terminal
that this script reads as a terminal would (pyte). Every time the display's text row changes, the
row (right-trimmed) and the cursor's cell (the cell showing dots 7 and 8, or -1) go to the log as
"cursor<TAB>text". Runs until SIGTERM, then ends BRLTTY.

    braille_tty.py HOST CELLS LOG [AUTH]      (HOST as BrlAPI names it, ":57"; AUTH default "none")
"""
import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import termios

import pyte

host, cells, log_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
auth = sys.argv[4] if len(sys.argv) > 4 else "none"
# Computer braille: small letters have no dots 7 and 8, so the cursor shows on them.
text_table = "en_US"

master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
daemon = subprocess.Popen(
    ["brltty", "--no-daemon", "--quiet", "--braille-driver=tt", "--braille-device=" + os.ttyname(slave),
     "--braille-parameters=lines=1,columns=%d" % cells, "--screen-driver=no", "--speech-driver=no",
     "--api-parameters=auth=%s,host=%s" % (auth, host), "--configuration-file=/dev/null",
     "--text-table=" + text_table, "--pid-file=/dev/null", "--log-file=" + log_path + ".daemon"],
    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)

ending = False


def stop(*_):
    global ending
    ending = True


signal.signal(signal.SIGTERM, stop)
signal.signal(signal.SIGINT, stop)

screen = pyte.Screen(80, 24)
stream = pyte.ByteStream(screen)
last = None
with open(log_path, "w", encoding="utf-8", buffering=1) as log:
    while not ending and daemon.poll() is None:
        try:
            ready, _, _ = select.select([master], [], [], 0.2)
        except InterruptedError:
            continue
        if not ready:
            continue
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        stream.feed(data)
        text = "".join(screen.buffer[0][x].data for x in range(cells)).rstrip()
        dots = [screen.buffer[1][x].data for x in range(cells)]
        cursor = next((x for x, c in enumerate(dots) if len(c) == 1 and 0x2800 <= ord(c) <= 0x28FF
                       and (ord(c) - 0x2800) & 0xC0 == 0xC0), -1)
        if (cursor, text) != last:
            last = (cursor, text)
            log.write("%d\t%s\n" % last)
daemon.terminate()
daemon.wait()
