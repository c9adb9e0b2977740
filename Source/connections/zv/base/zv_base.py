#!/usr/bin/env python3
"""The project's own 802.ZV base station for the tests: beacons, link acknowledgements and repeats, address
assignment, session open and close, segmented data both ways. What the terminal sends on a session comes back
on it (an echo host), so a conversation needs no second party. It can drop, repeat and reorder frames, restart
with a new start-up identity, send damaged frames, answer FM_AINIT at the radio address it holds instead of
address 0 and send a link initialisation with its numbering started over, on commands that arrive as text
datagrams on its control port (127.0.0.1). Run it only inside a network namespace made for the test: it sends to a multicast group.

  zv_base.py --group 239.255.10.10 --port 8888 --base-port 9888 --control 9889 --interface-ip 10.99.0.1
"""
import argparse
import json
import os
import random
import select
import socket
import struct
import sys
import time

FLAG_MESSAGE, FLAG_BEACON, FLAG_ACK = 0x01, 0x02, 0x04
ROOM = 1478
BROADCAST = b"\xff" * 6


class Base:
    def __init__(self, args):
        self.args = args
        self.mac = bytes.fromhex(args.mac.replace(":", ""))
        self.type = args.protocol_type
        self.serial = 1
        self.identity = args.identity
        self.interval = args.interval
        self.beacons = True
        if args.ethernet:
            # The driver link: whole Ethernet frames of the protocol type on every interface of the namespace.
            self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(self.type))
        else:
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.sock.bind(("0.0.0.0", args.base_port))
            self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(args.interface_ip))
            self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
            self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 0)
        self.ctrl = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.ctrl.bind(("127.0.0.1", args.control))
        self.drop_acks = 0
        self.drop_rx = 0
        self.repeat_next = 0
        self.reorder_next = False
        self.held = None
        # Where the FM_AINIT answer goes: to address 0, where the request came from, or (as some bases do) to the
        # radio address the base holds for the terminal.
        self.ainit_to_held = False
        self.counts = {"acks_sent": 0, "frames_rx": 0, "duplicates": 0, "link_inits": 0, "opens": 0,
                       "closes": 0, "repeats": 0, "beacons": 0, "bad": 0, "messages": 0}
        self.rx_sequences = []   # link sequence numbers of the data frames received, repeats included
        self.messages = {}       # session address -> list of hex texts received
        self.reset_terminal()

    def reset_terminal(self):
        self.peer = None
        self.terminal_mac = None
        self.radio = self.args.radio
        self.sessions = {}       # address -> session number
        self.assembly = {}       # address -> bytearray
        self.ft = 0              # last terminal frame number (0-15)
        self.fb = 0              # base frame number (0-15)
        self.tx_seq = random.randrange(1, 200)
        self.last_rx_seq = None
        self.queue = []          # frames waiting to be sent (stop-and-wait)
        self.in_flight = None
        self.sent_at = 0.0

    # ---- frames
    def frame(self, flags, seq, message, dest=None):
        dest = dest or self.terminal_mac or BROADCAST
        length = len(message) if flags & FLAG_MESSAGE else 0
        return dest + self.mac + struct.pack(">HHBB", self.type, length, flags, seq) + message

    def beacon(self):
        msg = struct.pack(">HBB", 0, 0x14, 0) + bytes([10, 0, self.serial, self.identity, self.interval, 0])
        return self.frame(FLAG_MESSAGE | FLAG_BEACON, 0, msg, BROADCAST)

    def send_raw(self, data):
        if self.peer:
            self.sock.sendto(data, self.peer)

    def queue_message(self, adr, mode, data, numbered):
        if numbered:
            self.fb = (self.fb + 1) & 0x0F
        num = (self.ft << 4) | self.fb
        self.queue.append(struct.pack(">HBB", adr, mode, num) + data)

    def queue_data(self, adr, data):
        rest = len(data)
        off = 0
        if rest > ROOM:
            self.queue_message(adr, 0x09, struct.pack(">H", rest), True)
        while len(data) - off > ROOM:
            self.queue_message(adr, 0x0B, data[off:off + ROOM], True)
            off += ROOM
        self.queue_message(adr, 0x0A, data[off:], True)

    def pump(self):
        now = time.monotonic()
        if self.in_flight and now - self.sent_at > self.args.retry:
            self.counts["repeats"] += 1
            self.send_raw(self.in_flight)
            self.sent_at = now
        if not self.in_flight and self.queue and self.peer:
            self.tx_seq = (self.tx_seq + 1) & 0xFF
            f = self.frame(FLAG_MESSAGE, self.tx_seq, self.queue.pop(0))
            self.in_flight = f
            self.sent_at = now
            if self.reorder_next:
                # Held back: it goes out after the next one, which the terminal must refuse as out of sequence.
                self.reorder_next = False
                self.held = f
                return
            self.send_raw(f)
            if self.held:
                self.send_raw(self.held)
                self.held = None
            while self.repeat_next:
                self.repeat_next -= 1
                self.send_raw(f)

    # ---- the terminal's frames
    def receive(self, data, sender):
        if self.args.ethernet:
            if sender[2] == 4:  # PACKET_OUTGOING: a frame this host sent
                return
            sender = (sender[0], self.type)
            self.counts["ethertype_%04x" % struct.unpack(">H", data[12:14])[0]] = \
                self.counts.get("ethertype_%04x" % struct.unpack(">H", data[12:14])[0], 0) + 1
        if len(data) < 18 or data[6:12] == self.mac:
            return  # too short, or our own beacon looped back
        dest, src = data[0:6], data[6:12]
        length, flags, seq = struct.unpack(">HBB", data[14:18])
        if dest != self.mac:
            return
        if self.drop_rx:
            self.drop_rx -= 1
            return
        self.peer = sender
        self.terminal_mac = src
        if flags & FLAG_ACK:
            if self.in_flight and self.in_flight[17] == seq:
                self.in_flight = None
            return
        if not flags & FLAG_MESSAGE or length < 4 or 18 + length > len(data):
            self.counts["bad"] += 1
            return
        self.counts["frames_rx"] += 1
        self.rx_sequences.append(seq)
        if self.drop_acks:
            self.drop_acks -= 1
        else:
            self.counts["acks_sent"] += 1
            self.sock.sendto(data[6:12] + data[0:6] + struct.pack(">HHBB", self.type, 0, FLAG_ACK, seq), sender)
        if seq == self.last_rx_seq:
            self.counts["duplicates"] += 1
            return
        self.last_rx_seq = seq
        self.message(data[18:18 + length])

    def message(self, msg):
        adr, mm, num = struct.unpack(">HBB", msg[0:4])
        data = msg[4:]
        if mm & 0x80:
            self.link_init(adr, mm, data)
            return
        if mm & 0x08:
            n = num >> 4
            if n != (self.ft + 1) & 0x0F:
                return  # out of order: the terminal repeats it
            self.ft = n
        else:
            return  # an acknowledgement only
        if mm & 0x04:
            if data[:1] == b"\x08":
                self.counts["opens"] += 1
                tn = struct.unpack(">H", data[4:6])[0]
                number = tn if tn != 0xFFFF else 100 + (adr >> 12)
                self.sessions[adr] = number
                self.queue_message(adr, 0x0E, bytes([8, 0, data[2], data[3]]) + struct.pack(">H", number), True)
            elif data[:1] == b"\x09":
                self.counts["closes"] += 1
                self.sessions.pop(adr, None)
                self.queue_message(adr, 0x00, b"", False)
            return
        buf = self.assembly.setdefault(adr, bytearray())
        if mm == 0x29:
            pass  # the announced length; the segments follow
        else:
            buf.extend(data)
        if mm in (0x29, 0x2B):
            self.queue_message(adr, 0x00, b"", False)
            return
        whole = bytes(buf)
        self.assembly[adr] = bytearray()
        self.counts["messages"] += 1
        self.messages.setdefault("%04x" % adr, []).append(whole.hex())
        if adr in self.sessions:
            self.queue_data(adr, whole)  # the echo carries the acknowledgement
        else:
            self.queue_message(adr, 0x00, b"", False)

    def link_init(self, adr, mm, data):
        self.counts["link_inits"] += 1
        fmid = data[0] if data else 0
        cold = bool(mm & 0x40)
        if cold:
            self.ft = 0
            self.fb = 0
            self.sessions.clear()
            self.assembly.clear()
            self.queue = []
            self.in_flight = None
        if fmid == 0x11:
            reply = bytes([0x11, 0, 0, 0, 0, 0]) + struct.pack(">H", self.radio)
            self.queue_message(self.radio if self.ainit_to_held else 0, 0xC4 | 0x02, reply, False)
        elif fmid == 3:
            self.radio = adr
            self.queue_message(adr, 0xC4 | 0x02, bytes([3, 0, 0, 0]), False)
        elif fmid == 0x12 and len(data) >= 8:
            # Answered on the control session of the address the terminal names.
            self.queue_message(struct.unpack(">H", data[6:8])[0], 0x94 | 0x02, bytes([0x12, 0, data[2], 0, 0, 0]) + struct.pack(">H", self.radio),
                               False)
        elif fmid == 4:
            self.queue_message(adr, 0x94 | 0x02, bytes([4, 0, data[2], 0]), False)

    # ---- commands
    def command(self, text):
        words = text.split()
        if not words:
            return "?"
        c, rest = words[0], words[1:]
        if c == "stats":
            d = dict(self.counts)
            d["rx_sequences"] = self.rx_sequences[-64:]
            d["messages_by_session"] = self.messages
            d["sessions"] = {"%04x" % a: n for a, n in self.sessions.items()}
            d["bootnum"] = "%02x%02x" % (self.serial, self.identity)
            d["radio"] = self.radio
            d["queued"] = len(self.queue) + (1 if self.in_flight else 0)
            return json.dumps(d)
        if c == "drop-ack":
            self.drop_acks = int(rest[0]) if rest else 1
        elif c == "drop-rx":
            self.drop_rx = int(rest[0]) if rest else 1
        elif c == "repeat-next":
            self.repeat_next = int(rest[0]) if rest else 1
        elif c == "reorder-next":
            self.reorder_next = True
        elif c == "ainit-reply" and rest and rest[0] in ("held", "zero"):
            self.ainit_to_held = rest[0] == "held"
        elif c == "init-frame":
            # The cold answer once more, as a base that starts its numbering over sends it: its link sequence
            # number jumps by the given amount, and the frames after it go on from there.
            jump = int(rest[0]) if rest else 1
            self.tx_seq = (self.tx_seq + jump - 1) & 0xFF
            reply = bytes([0x11, 0, 0, 0, 0, 0]) + struct.pack(">H", self.radio)
            self.queue_message(0, 0xC4 | 0x02, reply, False)
        elif c == "restart":
            self.identity = (self.identity + 1) & 0xFF or 1
            self.serial = 1
            self.reset_terminal()
        elif c == "serial":
            self.serial = (self.serial + 1) & 0xFF
        elif c == "interval":
            self.interval = int(rest[0])
        elif c == "beacons":
            self.beacons = rest[0] == "on"
        elif c == "send" and len(rest) == 2:
            self.queue_data(int(rest[0], 16), bytes.fromhex(rest[1]))
        elif c == "fill" and len(rest) == 2:
            self.queue_data(int(rest[0], 16), bytes((i * 7 + 3) & 0xFF for i in range(int(rest[1]))))
        elif c == "garbage":
            self.garbage(int(rest[0]) if rest else 100, int(rest[1]) if len(rest) > 1 else 0)
        elif c == "clear":
            self.messages = {}
            self.rx_sequences = []
            for k in list(self.counts):
                self.counts[k] = 0
        else:
            return "unknown"
        return "ok"

    def garbage(self, count, seed):
        """Random and damaged frames to the terminal: cut, lengthened, wrong lengths and flags, bit flips."""
        rnd = random.Random(seed)
        dest = self.terminal_mac or BROADCAST
        for _ in range(count):
            kind = rnd.randrange(6)
            if kind == 0:
                f = bytes(rnd.randrange(256) for _ in range(rnd.randrange(0, 1600)))
            else:
                body = bytes(rnd.randrange(256) for _ in range(rnd.randrange(0, 1500)))
                msg = struct.pack(">HBB", rnd.randrange(65536), rnd.randrange(256), rnd.randrange(256)) + body
                flags = rnd.choice([1, 2, 3, 4, 5, 7, 0, rnd.randrange(256)])
                f = bytearray(self.frame(flags, rnd.randrange(256), msg, rnd.choice([dest, BROADCAST])))
                if kind == 2:
                    f[14:16] = struct.pack(">H", rnd.randrange(65536))
                elif kind == 3:
                    f = f[:rnd.randrange(0, len(f) + 1)]
                elif kind == 4:
                    for _ in range(rnd.randrange(1, 8)):
                        i = rnd.randrange(len(f))
                        f[i] ^= 1 << rnd.randrange(8)
                f = bytes(f[:1500 + rnd.randrange(2)])
            try:
                if self.peer:
                    self.sock.sendto(f, self.peer)
                else:
                    self.broadcast(f)
            except OSError:
                pass  # too short for the link

    def broadcast(self, frame):
        if self.args.ethernet:
            for _, name in socket.if_nameindex():
                if name != "lo":
                    self.sock.sendto(frame, (name, self.type))
        else:
            self.sock.sendto(frame, (self.args.group, self.args.port))

    def run(self):
        next_beacon = 0.0
        while True:
            now = time.monotonic()
            if self.beacons and now >= next_beacon:
                self.broadcast(self.beacon())
                self.counts["beacons"] += 1
                next_beacon = now + self.args.beacon_period
            self.pump()
            r, _, _ = select.select([self.sock, self.ctrl], [], [], 0.01)
            if self.sock in r:
                data, sender = self.sock.recvfrom(4096)
                self.receive(data, sender)
            if self.ctrl in r:
                text, sender = self.ctrl.recvfrom(4096)
                self.ctrl.sendto(self.command(text.decode(errors="replace")).encode(), sender)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--group", default="239.255.10.10")
    p.add_argument("--port", type=int, default=8888)
    p.add_argument("--base-port", type=int, default=9888)
    p.add_argument("--control", type=int, default=9889)
    p.add_argument("--interface-ip", default="0.0.0.0")
    p.add_argument("--ethernet", action="store_true", help="the driver link: raw Ethernet frames")
    p.add_argument("--mac", default="02:5a:56:00:00:01")
    p.add_argument("--protocol-type", type=int, default=0)
    p.add_argument("--radio", type=int, default=0x123)
    p.add_argument("--identity", type=int, default=1)
    p.add_argument("--interval", type=int, default=1)
    p.add_argument("--beacon-period", type=float, default=0.5)
    p.add_argument("--retry", type=float, default=0.3)
    args = p.parse_args()
    base = Base(args)
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    base.run()


if __name__ == "__main__":
    main()
