#!/usr/bin/env python3
"""The include rules of the source tree, checked file by file.

  check_includes.py SRC_DIR      checks the tree; prints every violation, exits 1 when there is one
  check_includes.py --self-test  shows on small made-up trees that each kind of violation is found

Rules:
  1. Layers. A file may include files of its own folder and of the folders below its own:
       core < platform < workbook < xlsx, xls < document < app < gui, win32, cli
     Folders on one level (xlsx and xls; gui, win32 and cli) do not include each other.
  2. Every project include is written "folder/File.h" and names a file that exists (or a
     File.h.in that the build configures into it). Includes in angle brackets (<windows.h>,
     <QtWidgets>, <zlib.h>) are system and library headers.
  3. No include cycle, counting a header and its source file (A.h and A.cpp) as one: no file
     includes a file that includes it back, directly or round about.
  4. A header whose opening comment says "Internal to" is for its own folder only.
"""

import os
import re
import sys
import tempfile

LAYERS = {
    "core": 0, "platform": 1, "workbook": 2, "xlsx": 3, "xls": 3,
    "document": 4, "app": 5, "gui": 6, "win32": 6, "cli": 6,
}
SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc")
TEMPLATE_EXTENSION = ".in"   # File.h.in: made into File.h by the build
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
INTERNAL = re.compile(r"\bInternal to\b")


def opening_comment(text):
    """The // lines at the top of a file (after #pragma once)."""
    lines = []
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("#pragma") or not stripped and not lines:
            continue
        if not stripped.startswith("//"):
            break
        lines.append(stripped)
    return "\n".join(lines)


def read_tree(src):
    """{relative path: text} of every source file below src; a header template under the name of
    the header the build makes from it."""
    files = {}
    for root, _, names in os.walk(src):
        for name in names:
            made = name[: -len(TEMPLATE_EXTENSION)] if name.endswith(TEMPLATE_EXTENSION) else name
            if made.endswith(SOURCE_EXTENSIONS):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    files[os.path.relpath(os.path.join(root, made), src).replace(os.sep, "/")] = f.read()
    return files


def unit(path):
    """A header and its source file are one unit: the path without its extension."""
    return os.path.splitext(path)[0]


def find_cycles(graph):
    """The groups of nodes that reach each other in the graph {node: set of nodes} (Tarjan's
    strongly connected components of more than one node), each sorted."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = len(index)
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))
    return sorted(groups)


def check(files):
    """The violations found in {relative path: text}."""
    problems = []
    graph = {}
    for path, text in sorted(files.items()):
        folder = path.split("/")[0]
        if "/" not in path or folder not in LAYERS:
            problems.append(f"{path}: lies in no known layer folder")
            continue
        graph.setdefault(unit(path), set())
        for included in INCLUDE.findall(text):
            where = f"{path}: includes \"{included}\""
            target = included.split("/")[0]
            if "/" not in included or target not in LAYERS:
                problems.append(f"{where}, which is not written as a layer folder and file")
                continue
            if included not in files:
                problems.append(f"{where}, which does not exist")
                continue
            if unit(included) != unit(path):
                graph[unit(path)].add(unit(included))
            if target != folder and LAYERS[target] >= LAYERS[folder]:
                problems.append(f"{where}: {folder} may not include {target}")
            if target != folder and INTERNAL.search(opening_comment(files[included])):
                problems.append(f"{where}, which is internal to {target}")
    for group in find_cycles(graph):
        problems.append("include cycle between " + ", ".join(group))
    return problems


def self_test():
    """Each rule catches its violation, and a clean tree passes."""
    header = "#pragma once\n// A header.\n"
    clean = {
        "core/A.h": header,
        "workbook/B.h": header + '#include "core/A.h"\n',
        "xlsx/C.h": header + '#include "workbook/B.h"\n#include <zlib.h>\n',
        "xlsx/D.h": "#pragma once\n// Parsing helpers. Internal to the XLSX reader.\n",
        "xlsx/C.cpp": '#include "xlsx/C.h"\n#include "xlsx/D.h"\n',
        "win32/W.cpp": '#include <windows.h>\n#include "xlsx/C.h"\n#include "core/V.h"\n',
        "core/V.h": header,   # written to disk as a template, core/V.h.in
    }
    cases = {
        "upward": {"workbook/E.cpp": '#include "document/X.h"\n', "document/X.h": header},
        "sideways": {"xls/E.cpp": '#include "xlsx/C.h"\n'},
        "between windows": {"gui/E.cpp": '#include "win32/W.h"\n', "win32/W.h": header},
        "missing file": {"xlsx/E.cpp": '#include "xlsx/Gone.h"\n'},
        "bare name": {"xlsx/E.cpp": '#include "C.h"\n'},
        "unknown folder": {"misc/E.cpp": header},
        "internal header": {"document/E.cpp": '#include "xlsx/D.h"\n'},
        "cycle": {"core/A.h": header + '#include "core/Z.h"\n', "core/Z.h": header + '#include "core/A.h"\n'},
        "cycle through a source file": {"core/A.cpp": '#include "core/Z.h"\n', "core/Z.h": header + '#include "core/A.h"\n'},
    }
    failures = []
    if check(clean):
        failures.append("clean tree: " + "; ".join(check(clean)))
    for name, change in cases.items():
        if not check({**clean, **change}):
            failures.append(f"{name}: not found")
    # The real reading from disk as well (a template stands for the header made from it).
    with tempfile.TemporaryDirectory() as src:
        for path, text in {**clean, **cases["cycle"]}.items():
            os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
            if path == "core/V.h":
                path += TEMPLATE_EXTENSION
            with open(os.path.join(src, path), "w", encoding="utf-8") as f:
                f.write(text)
        found = check(read_tree(src))
        if not any("cycle" in p for p in found) or len(found) != 1:
            failures.append("on disk: " + ("; ".join(found) or "the cycle not found"))
    for failure in failures:
        print("self-test:", failure)
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    problems = check(read_tree(argv[1]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
