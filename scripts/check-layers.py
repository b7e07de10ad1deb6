#!/usr/bin/env python3
"""Checks every quoted #include of the sources against scripts/layers.txt.

An include names its file from the repository root ("base/Ini.h"); the
folder it names must be one the including file's rule allows. Prints each
wrong include with its file and line, and exits 1 if there is one.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_map(path):
    rules = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            name, sep, allowed = line.partition(":")
            if not sep:
                sys.exit(f"{path}:{number}: expected 'folder: allowed ...'")
            rules[name.strip().rstrip("/")] = allowed.split()
    return rules


def rule_for(rules, path):
    best = None
    for name in rules:
        if path == name or path.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def allows(entry, target):
    return entry == "*" or target == entry or target.startswith(entry + "/")


def sources():
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "--cached", "--others", "--exclude-standard"],
                            capture_output=True, text=True, check=True).stdout.split()
    return [p for p in listed if p.endswith((".h", ".cpp", ".c", ".rc")) and os.path.exists(os.path.join(ROOT, p))]


def main():
    rules = read_map(os.path.join(ROOT, "scripts", "layers.txt"))
    faults = []
    for path in sources():
        rule = rule_for(rules, path)
        if rule is None:
            faults.append(f"{path}: no rule in scripts/layers.txt covers this folder")
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                where = f"{path}:{number}: #include \"{target}\""
                if not os.path.isfile(os.path.join(ROOT, target)):
                    faults.append(f"{where}: not a file named from the repository root")
                elif not (allows(rule, target) or any(allows(entry, target) for entry in rules[rule])):
                    faults.append(f"{where}: {rule}/ may not include from {os.path.dirname(target)}/")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} include(s) against the layers in scripts/layers.txt")
        return 1
    print(f"check-layers: the includes of {len(sources())} files keep to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
