#!/usr/bin/env python3
"""Makes the control-panel applet's settings trees from their list (Source/controlpanel/SettingsTrees.txt):

    cpl-trees.py LIST OUT_DIR

writes OUT_DIR/SettingsTrees.h and .cpp (the SettingNode arrays) and OUT_DIR/SettingsTreeStrings.rc (their labels,
choice labels and units as string resources). The format of the list is described at its top.
"""
import re
import shlex
import sys

# Labels whose string ids the engine looks for (the 5250 virtual-device pair).
PINNED = {"Virtual Dev Session Letter": 16695, "Virtual Dev Name": 16698}
FIRST_ID = 20480

# kind: (dialog id, editor)
KINDS = {
    "group": (0, "nullptr"),
    "yesno": (0, "YesNoEditor"),
    "text": (4352, "TextEditorProc"),
    "unitext": (4352, "UniTextEditorProc"),
    "number": (4353, "NumberEditorProc"),
    "choice": (4354, "ChoiceEditorProc"),
    "choicegroup": (4354, "ChoiceEditorProc"),
    "font": (4354, "FontEditorProc"),
    "hexbytes": (4355, "ByteRowEditorProc"),
    "ebcdicbytes": (4359, "ByteRowEditorProc"),
    "colour": (4356, "ColourEditorProc"),
    "rowscols": (4358, "RowsColumnsEditorProc"),
    "unichar": (4360, "UniCharEditorProc"),
}
# Predicates of the device (no arguments), wrapped for the tree.
PROBES = {"IsBeeperPresent", "IsBeeperAbsent", "IsWaveAudio", "IsBeeperAudio", "IsVibratorPresent",
          "IsSecurityServiceAbsent", "IsVoiceAddOnPresent", "ShowAlways", "ShowNever"}
CHOICE_RE = re.compile(r'"([^"]*)"\s+(0x[0-9A-Fa-f]+|\d+)')


class Fail(Exception):
    pass


class Strings:
    def __init__(self):
        self.ids = {}
        self.next = FIRST_ID

    def id(self, text):
        if text not in self.ids:
            if text in PINNED:
                self.ids[text] = PINNED[text]
            else:
                self.ids[text] = self.next
                self.next += 1
        return self.ids[text]


class Node:
    def __init__(self, kind, label, key):
        self.kind, self.label, self.key = kind, label, key
        self.limit = 0
        self.unit = None
        self.pred = None
        self.as_name = None
        self.like = None
        self.choices = None  # list name
        self.children = []


def parse_choices(text):
    pairs = CHOICE_RE.findall(text)
    if not pairs:
        raise Fail("no choices in: " + text)
    return [(label, int(value, 0)) for label, value in pairs]


def parse(lines):
    lists, trees, inline = {}, [], 0
    stack = []  # (indent, node list)
    for number, raw in enumerate(lines, 1):
        line = raw.rstrip()
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        try:
            if line.startswith("list "):
                name, rest = line[5:].split(":", 1)
                lists[name.strip()] = parse_choices(rest)
                continue
            if line.startswith("tree "):
                top = []
                trees.append((line[5:].strip(), top))
                stack = [(-1, top)]
                continue
            indent = (len(line) - len(line.lstrip())) // 2 - 1
            body = line.strip()
            choice_text = None
            if " choices:" in body:
                body, choice_text = body.split(" choices:", 1)
            repeat = None
            m = re.search(r"\s+for n=(\d+)\.\.(\d+)", body)
            if m:
                repeat = (int(m.group(1)), int(m.group(2)))
                body = body[:m.start()] + body[m.end():]
            tokens = shlex.split(body)
            kind, label = tokens[0], tokens[1]
            if kind not in KINDS:
                raise Fail("unknown kind " + kind)
            rest = tokens[2:]
            key = None
            if kind != "group":
                key, rest = rest[0], rest[1:]
            template = Node(kind, label, key)
            i = 0
            while i < len(rest):
                t = rest[i]
                if t.isdigit():
                    template.limit = int(t)
                elif t in ("unit", "if", "as", "like"):
                    value = rest[i + 1]
                    i += 1
                    if t == "unit":
                        template.unit = value
                    elif t == "if":
                        template.pred = value
                    elif t == "as":
                        template.as_name = value
                    else:
                        template.like = value
                elif t.startswith("choices="):
                    template.choices = t[len("choices="):]
                    if template.choices not in lists:
                        raise Fail("unknown list " + template.choices)
                else:
                    raise Fail("unknown word " + t)
                i += 1
            if choice_text is not None:
                inline += 1
                template.choices = "Inline%d" % inline
                lists[template.choices] = parse_choices(choice_text)
            while stack and stack[-1][0] >= indent:
                stack.pop()
            if not stack:
                raise Fail("node outside a tree")
            parent_list = stack[-1][1]
            numbers = range(repeat[0], repeat[1] + 1) if repeat else [None]
            for n in numbers:
                node = Node(kind, label, key)
                node.__dict__.update({k: v for k, v in template.__dict__.items()
                                      if k not in ("label", "key", "children")})
                if n is not None:
                    node.label = label.replace("{n}", str(n))
                    node.key = key.replace("{n}", str(n)) if key else None
                parent_list.append(node)
            stack.append((indent, parent_list[-1].children))
        except (Fail, IndexError, ValueError) as e:
            raise SystemExit("%s:%d: %s" % (sys.argv[1], number, e))
    return lists, trees


def c_text(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    source, out = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        lists, trees = parse(f.read().splitlines())
    strings = Strings()
    arrays = []  # (name, exported, [node initialisers])
    named = {}
    used_lists = {}
    counter = [0]

    def list_arrays(name):
        if name not in used_lists:
            labels = ", ".join(str(strings.id(l)) for l, _ in lists[name])
            values = ", ".join("0x%Xu" % v for _, v in lists[name])
            used_lists[name] = (labels, values, len(lists[name]))
        return "kChoiceLabels_" + name, "kChoiceValues_" + name, used_lists[name][2]

    def emit(nodes, name, exported):
        inits = []
        for node in nodes:
            dialog, editor = KINDS[node.kind]
            children, count = "nullptr", 0
            if node.like:
                if node.like not in named:
                    raise SystemExit("%s: 'like %s' before its 'as'" % (source, node.like))
                children, count = named[node.like]
            elif node.children:
                counter[0] += 1
                child_name = node.as_name or "s_nodes%d" % counter[0]
                emit(node.children, child_name, node.as_name is not None)
                children, count = child_name, len(node.children)
                if node.as_name:
                    named[node.as_name] = (child_name, count)
            pred = "nullptr"
            if node.pred:
                pred = "TreeProbe<%s>" % node.pred if node.pred in PROBES else node.pred
            limit = node.limit
            if node.unit:
                limit = strings.id(node.unit)
            labels = values = "nullptr"
            if node.choices:
                labels, values, limit = list_arrays(node.choices)
            key = c_text(node.key) if node.key else "nullptr"
            inits.append("    {nullptr, %d, nullptr, %s, %d, %s, {}, 0, %s, %d, %s, %d, %s, %s}, // %s" %
                         (dialog, editor, strings.id(node.label), key, pred, count, children, limit, labels,
                          values, node.label))
        arrays.append((name, exported, inits))

    for name, nodes in trees:
        emit(nodes, name, True)

    header = ["// Made by tools/cpl-trees.py from SettingsTrees.txt; edit the list, not this file.",
              "#pragma once", "", '#include "controlpanel/SettingsTree.h"', ""]
    body = ["// Made by tools/cpl-trees.py from SettingsTrees.txt; edit the list, not this file.",
            '#include "controlpanel/SettingsTrees.h"', "", '#include "controlpanel/DeviceProbes.h"',
            '#include "controlpanel/ValueEditors.h"', "", "namespace {", ""]
    for name, (labels, values, _) in used_lists.items():
        body.append("const uint32_t kChoiceLabels_%s[] = {%s};" % (name, labels))
        body.append("const uint32_t kChoiceValues_%s[] = {%s};" % (name, values))
    body += ["", "} // namespace", ""]
    for name, exported, inits in arrays:
        if exported:
            header.append("extern SettingNode %s[];" % name)
            header.append("extern const int %sCount;" % name)
            body.append("SettingNode %s[] = {" % name)
        else:
            body.append("static SettingNode %s[] = {" % name)
        body += inits
        body.append("};")
        if exported:
            body.append("const int %sCount = %d;" % (name, len(inits)))
        body.append("")
    with open(out + "/SettingsTrees.h", "w") as f:
        f.write("\n".join(header) + "\n")
    with open(out + "/SettingsTrees.cpp", "w") as f:
        f.write("\n".join(body))
    rc = ["// Made by tools/cpl-trees.py from SettingsTrees.txt; edit the list, not this file.", "STRINGTABLE",
          "BEGIN"]
    for text, sid in sorted(strings.ids.items(), key=lambda kv: kv[1]):
        rc.append('    %d "%s"' % (sid, text.replace('"', '""')))
    rc.append("END")
    with open(out + "/SettingsTreeStrings.rc", "w") as f:
        f.write("\n".join(rc) + "\n")


if __name__ == "__main__":
    main()
