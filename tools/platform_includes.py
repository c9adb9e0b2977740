#!/usr/bin/env python3
"""Fails when a source outside the platform files includes windows.h or the Winsock headers.

usage: platform_includes.py SOURCE_ROOT [PLATFORM_LIST]
The list (tools/platform-files.txt by default) holds one pattern a line, relative to SOURCE_ROOT; a line
starting with '!' takes files out again, and the last matching line decides.
"""
import os
import re
import sys

PLATFORM_HEADERS = ("windows.h", "winsock2.h", "winsock.h", "ws2tcpip.h")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")


def pattern_to_regex(pattern):
    out = []
    i = 0
    while i < len(pattern):
        if pattern.startswith("**/", i):
            out.append("(?:.*/)?")
            i += 3
        elif pattern.startswith("**", i):
            out.append(".*")
            i += 2
        elif pattern[i] == "*":
            out.append("[^/]*")
            i += 1
        elif pattern[i] == "?":
            out.append("[^/]")
            i += 1
        else:
            out.append(re.escape(pattern[i]))
            i += 1
    return re.compile("".join(out) + r"\Z")


def read_rules(path):
    rules = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            negated = line.startswith("!")
            rules.append((not negated, pattern_to_regex(line[1:] if negated else line), number))
    return rules


def is_platform(rel, rules):
    verdict = False
    for allowed, regex, _ in rules:
        if regex.match(rel):
            verdict = allowed
    return verdict


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = argv[1]
    list_path = argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                            "platform-files.txt")
    rules = read_rules(list_path)
    if not os.path.isdir(root) or not rules:
        print(f"platform includes: no sources at {root} or no rules in {list_path}", file=sys.stderr)
        return 2
    offences = []
    checked = 0
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            checked += 1
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                header = match.group(1).lower().rsplit("/", 1)[-1]
                if header in PLATFORM_HEADERS and not is_platform(rel, rules):
                    line = text.count("\n", 0, match.start()) + 1
                    offences.append(f"{rel}:{line}: includes {match.group(1)} outside the platform files")
    for offence in sorted(offences):
        print(offence)
    if offences:
        print(f"platform includes: {len(offences)} include(s) outside the platform files listed in {list_path};"
              " move the platform call behind a seam in one of them", file=sys.stderr)
        return 1
    print(f"platform includes: {checked} sources checked, platform headers only in platform files")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
