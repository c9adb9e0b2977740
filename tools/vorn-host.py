#!/usr/bin/env python3
"""A small scripted Vorn host for `make run`: a TCP-direct controller on a loopback port.

It accepts one terminal at a time. Each message is a TCP-direct frame: the terminal number in ASCII digits,
the type letter, the payload with 0xFF doubled, then 0xFF 0xEF. After the terminal's 'I' frame the host sends
its first screen; every reply ('R' frame) is answered with a screen that shows what the reply held. The
terminal's acknowledgements ('H' frames without data) are read and dropped.

Usage: vorn-host.py PORT TERMINAL [LOGFILE [PORTFILE]]
PORT 0 takes a free port that the system chooses; with PORTFILE the port is written there once the host
listens (a port chosen first and passed in could be taken by another process before the host binds it).
"""
import os
import socket
import sys
import time

END = b"\xff\xef"


def length(n):
    """The Vorn length encoding: one byte below 208, else '!' and two bytes."""
    if n < 208:
        return bytes([48 + n])
    return b"!" + bytes([48 + n // 208, 48 + n % 208])


def fixed(field, row, col, text):
    data = text.encode("latin-1")
    return b"f" + bytes([48 + field, 48 + row, 48 + col]) + length(len(data)) + data


def entry(field, row, col, size):
    # S byte 0x03: an entry field (type bits 3) for any text, left-justified (no JUST=R, bit 4) and alphanumeric
    # (no NUM, bit 5, which would refuse letters); F byte 0x00: unmodified, shown, normal video.
    return b"i" + bytes([48 + field, 48 + row, 48 + col, 0x03, 0x00]) + length(size)


def screen(lines, with_entry=True):
    stream = b"lEs0"
    for i, text in enumerate(lines):
        stream += fixed(i, 1 + i, 2, text)
    if with_entry:
        stream += fixed(20, 8, 2, "Your entry:") + entry(21, 8, 14, 20)
    return stream + b"d0@/o/"


def frame(terminal, kind, payload=b""):
    body = payload.replace(b"\xff", b"\xff\xff")
    return str(terminal).encode() + kind + body + END


def frames(buffer):
    """Splits complete frames off the buffer; returns (frames, rest)."""
    out, start, i = [], 0, 0
    while i + 1 < len(buffer):
        if buffer[i] == 0xFF:
            if buffer[i + 1] == 0xEF:
                raw = buffer[start:i].replace(b"\xff\xff", b"\xff")
                out.append(raw)
                start = i + 2
            i += 2
            continue
        i += 1
    return out, buffer[start:]


def serve(conn, terminal, log):
    conn.settimeout(0.5)
    pending = b""
    replies = 0
    while True:
        try:
            data = conn.recv(4096)
        except socket.timeout:
            continue
        if not data:
            return
        got, pending = frames(pending + data)
        for raw in got:
            digits = 0
            while digits < len(raw) and 48 <= raw[digits] <= 57:
                digits += 1
            kind, payload = raw[digits:digits + 1], raw[digits + 1:]
            log.write("terminal -> host %r %r\n" % (kind, payload))
            log.flush()
            if kind == b"I":
                conn.sendall(frame(terminal, b"H", screen(
                    ["Vorn demo host on loopback", "Type into the field, then Enter."])))
            elif kind == b"R" and payload:
                replies += 1
                shown = payload.decode("latin-1").encode("ascii", "replace").decode()
                conn.sendall(frame(terminal, b"H", screen(
                    ["Reply %d received:" % replies, shown[:70]])))


def main():
    port, terminal = int(sys.argv[1]), int(sys.argv[2])
    log = open(sys.argv[3], "a") if len(sys.argv) > 3 else sys.stderr
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    if len(sys.argv) > 4:
        with open(sys.argv[4] + ".new", "w") as f:
            f.write(str(listener.getsockname()[1]))
        os.replace(sys.argv[4] + ".new", sys.argv[4])
    while True:
        conn, _ = listener.accept()
        log.write("terminal connected\n")
        log.flush()
        try:
            serve(conn, terminal, log)
        except OSError as e:
            log.write("connection ended: %s\n" % e)
        conn.close()
        time.sleep(0.1)


if __name__ == "__main__":
    main()
