#!/usr/bin/env python3
"""The native end of the link driver's stand-in: it serves the program's SubstituteNdisDevice on a loopback TCP
port and carries whole Ethernet frames of one type between it and a raw packet socket on an interface of the
test's network namespace. Messages both ways: kind (1 byte), length (2 bytes, big-endian), payload.
  L            -> L "name<TAB>mac\\n" per interface (the bindings)
  O name       -> O "1" when the interface could be opened, else "0"
  F frame      -> the frame is sent on the interface; frames of the type received there come back as F
Run it only inside a network namespace made for the test.
"""
import argparse
import fcntl
import select
import socket
import struct

ETH_P_ALL = 0x0003
PACKET_OUTGOING = 4
SIOCGIFHWADDR = 0x8927


def interfaces():
    """The namespace's own interfaces (netlink answers for the caller's namespace; /sys may show another)."""
    found = []
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for _, name in sorted(socket.if_nameindex()):
        if name == "lo":
            continue
        try:
            info = fcntl.ioctl(probe.fileno(), SIOCGIFHWADDR, struct.pack("256s", name.encode()[:15]))
        except OSError:
            continue
        found.append((name, info[18:24].hex()))
    probe.close()
    return found


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=9890)
    p.add_argument("--type", type=lambda v: int(v, 0), default=0x0999)
    args = p.parse_args()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(4)
    print("ready", flush=True)
    clients = {}   # connection -> [buffer, packet socket or None]
    while True:
        watch = [server] + list(clients) + [c[1] for c in clients.values() if c[1]]
        r, _, _ = select.select(watch, [], [], 1.0)
        for s in r:
            if s is server:
                conn, _ = server.accept()
                conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                clients[conn] = [b"", None]
                continue
            if s in clients:
                try:
                    data = s.recv(65536)
                except OSError:
                    data = b""  # the stand-in closes with a reset
                if not data:
                    if clients[s][1]:
                        clients[s][1].close()
                    del clients[s]
                    s.close()
                    continue
                state = clients[s]
                state[0] += data
                while len(state[0]) >= 3:
                    kind, length = state[0][0:1], struct.unpack(">H", state[0][1:3])[0]
                    if len(state[0]) < 3 + length:
                        break
                    payload, state[0] = state[0][3:3 + length], state[0][3 + length:]
                    if kind == b"L":
                        text = "".join("%s\t%s\n" % i for i in interfaces()).encode()
                        s.sendall(b"L" + struct.pack(">H", len(text)) + text)
                    elif kind == b"O":
                        name = payload.decode(errors="replace")
                        ok = b"0"
                        if name in [i[0] for i in interfaces()]:
                            if state[1]:
                                state[1].close()
                            try:
                                raw = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(args.type))
                                raw.bind((name, args.type))
                                state[1] = raw
                                ok = b"1"
                            except OSError:
                                state[1] = None
                        s.sendall(b"O\x00\x01" + ok)
                    elif kind == b"F" and state[1]:
                        try:
                            state[1].send(payload)
                        except OSError:
                            pass
                continue
            for conn, state in list(clients.items()):
                if state[1] is s:
                    frame, address = s.recvfrom(65536)
                    if address[2] != PACKET_OUTGOING:
                        conn.sendall(b"F" + struct.pack(">H", len(frame)) + frame)


if __name__ == "__main__":
    main()
