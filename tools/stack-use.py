#!/usr/bin/env python3
"""How deep the threads of a running Olvaren process (under Wine) have used their stacks.

usage: stack-use.py PID [PID...]

Every thread of the program gives back the stack pages below its first frame as it starts (osl_ThreadStarted),
so the pages of a stack that are present again are the ones the thread has reached since. Under Wine a thread's
stack is one mapping: the Windows stack, with the platform's own 1 MiB stack for its system calls above it. For
each such mapping this prints how far down from the top of the Windows stack a page is present; the deepest of
them is what OSL_THREAD_STACK_RESERVE must hold with room to spare. Needs root (the page map of another process).
"""
import struct
import sys

PAGE = 4096
SYSTEM_STACK = 1 << 20
WINE_TOUCHED = 940 * 1024


def present(pagemap, address):
    pagemap.seek(address // PAGE * 8)
    entry = struct.unpack("<Q", pagemap.read(8))[0]
    return bool(entry >> 63)


def stack_uses(pid):
    uses = []
    # Anonymous read-write mappings, neighbours joined: giving pages back maps them anew, which splits a stack's
    # mapping in the kernel's list.
    regions = []
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            if fields[1] != "rw-p" or len(fields) > 5 or end > 0x7FFF0000:
                continue
            if regions and regions[-1][1] == start:
                regions[-1][1] = end
            else:
                regions.append([start, end])
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for start, end in regions:
            if end - start < SYSTEM_STACK + (1 << 19):
                continue
            top = end - SYSTEM_STACK  # the Windows stack's base, where it starts to grow down from
            system = [present(pagemap, a) for a in range(top, end, PAGE)]
            # A thread's system stack is used from its top down: its last page is present, its lower half not.
            if not system[-1] or any(system[: len(system) // 2]):
                continue
            if not present(pagemap, top - PAGE):
                continue
            deepest = top - PAGE
            for a in range(top - PAGE, start - 1, -PAGE):
                if present(pagemap, a):
                    deepest = a
            uses.append(top - deepest)
    return uses


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    for pid in argv[1:]:
        found = sorted(stack_uses(pid), reverse=True)
        # What Wine touched before the entry, never given back: threads the program did not start (the main
        # thread, the platform's own).
        untouched = [u for u in found if u >= WINE_TOUCHED]
        uses = [u for u in found if u < WINE_TOUCHED]
        if not uses:
            print(f"{pid}: no thread stacks of the program's found")
            continue
        shown = ", ".join(f"{u // 1024}" for u in uses[:12])
        print(f"{pid}: {len(uses)} thread stacks; deepest {uses[0] // 1024} KiB (KiB used, deepest first: {shown}"
              f"{' ...' if len(uses) > 12 else ''}); {len(untouched)} more as the platform left them")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
