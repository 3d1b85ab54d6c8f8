#!/usr/bin/env bash
# Checks that the source folders point one way.
#
#   scripts/check-layers.sh [SRC_DIR]     check SRC_DIR (default: src/ beside this script)
#   scripts/check-layers.sh --self-test   prove the checker catches what it should
#
# Layers, lowest first:
#   platform -> image -> processing -> depth -> stereo -> video
#     -> workflows, display, batch -> app, cli
# A folder may include its own headers and those of any lower layer; app and
# cli sit side by side and never include each other. The libraries loaded by
# name (src/ravelin, src/steadyview, and webm/ beside src/) stand apart and may
# include platform at most. The lower layers (platform up to video) take the
# state they touch as parameters, so the program-wide accessors Main(),
# Filters(), Pool(), VideoPlayer(...) and Vidtools() must not appear there.
#
# Exit status: 0 clean, 1 a rule is broken (each break listed as file:line),
# 2 usage error. Needs only bash and python3; no build.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

usage() {
  echo "usage: $0 [SRC_DIR] | --self-test" >&2
  exit 2
}

check() {
  python3 - "$1" <<'PY'
import os
import re
import sys

# Rank of each folder; a file may include a folder of the same or lower rank.
RANKS = {
    "platform": 0, "image": 1, "processing": 2, "depth": 3, "stereo": 4,
    "video": 5, "workflows": 6, "display": 6, "batch": 6, "app": 7, "cli": 7,
}
# The two faces of the program are peers that must stay independent.
PEERS_APART = {("app", "cli"), ("cli", "app")}
# Separate shared libraries: themselves plus platform, nothing else.
LIBRARIES = {"ravelin", "steadyview", "webm"}
LIBRARY_MAY_USE = {"platform"}
# Folders whose code must receive its state instead of reaching for it.
NO_ACCESSORS = {"platform", "image", "processing", "depth", "stereo", "video"}
ACCESSOR_RE = re.compile(
    r"(?<![\w.>:])(?:::)?\b(?:(Main|Filters|Pool|Vidtools)\s*\(\s*\)|(VideoPlayer)\s*\()")
INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"\n]+)"|<([^>\n]+)>)', re.M)
SOURCE_EXT = (".h", ".hh", ".hpp", ".hxx", ".c", ".cc", ".cpp", ".cxx", ".inl", ".ipp")


def strip_code(text, keep_strings):
    """Blanks comments (and, unless keep_strings, the insides of string and
    character literals), keeping every newline so line numbers survive."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        nxt = text[i + 1] if i + 1 < n else ""
        if c == "/" and nxt == "/":
            while i < n and text[i] != "\n":
                # A backslash at the end continues a // comment onto the next line.
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
        elif c == "/" and nxt == "*":
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and nxt == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^()\\ \t\n]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            close = ")" + m.group(1) + '"'
            end = text.find(close, i + m.end())
            end = n if end < 0 else end + len(close)
            body = text[i:end]
            out.append(body if keep_strings else re.sub(r"[^\n]", " ", body))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            body = text[i:j]
            out.append(body if keep_strings else c + " " * max(0, len(body) - 2) + (c if len(body) > 1 else ""))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def folder_of(path, roots):
    """The layer folder a file belongs to: its first folder under src/, or
    'webm' for the top-level library."""
    for root, fixed in roots:
        rel = os.path.relpath(path, root)
        if rel.startswith(".."):
            continue
        if fixed:
            return fixed
        parts = rel.split(os.sep)
        return parts[0] if len(parts) > 1 else None
    return None


def resolve(include, including_file, src, roots):
    """Where the compiler would find a quoted include: beside the including
    file first, then under src/. Returns the folder, or None when the header
    is not one of ours (a system or third-party header)."""
    here = os.path.dirname(including_file)
    beside = os.path.normpath(os.path.join(here, include))
    if os.path.exists(beside):
        return folder_of(beside, roots)
    first = include.split("/", 1)[0]
    if "/" in include and (first in RANKS or first in LIBRARIES):
        return first
    return None


def rule_broken(src_folder, dst_folder):
    if dst_folder is None or dst_folder == src_folder:
        return None
    if src_folder in LIBRARIES:
        if dst_folder not in LIBRARY_MAY_USE:
            return f"library {src_folder} may include platform at most, not {dst_folder}"
        return None
    if dst_folder in LIBRARIES:
        return None
    if (src_folder, dst_folder) in PEERS_APART:
        return f"{src_folder} and {dst_folder} must not include each other"
    if dst_folder not in RANKS:
        return f"{dst_folder} is not a known layer"
    if RANKS[dst_folder] > RANKS[src_folder]:
        return f"{src_folder} includes the higher layer {dst_folder}"
    return None


def main():
    src = os.path.abspath(sys.argv[1])
    if not os.path.isdir(src):
        print(f"check-layers: no such folder: {sys.argv[1]}", file=sys.stderr)
        return 2
    top = os.path.dirname(src)
    roots = [(src, None)]
    webm = os.path.join(top, "webm")
    if os.path.isdir(webm):
        roots.insert(0, (webm, "webm"))

    files = []
    for root, _ in roots:
        for d, subdirs, names in os.walk(root):
            subdirs.sort()
            files += [os.path.join(d, f) for f in sorted(names) if f.endswith(SOURCE_EXT)]

    problems = []
    for path in files:
        shown = os.path.relpath(path, top)
        folder = folder_of(path, roots)
        if folder is None:
            problems.append(f"{shown}:1: file directly in {os.path.relpath(src, top)}/; put it in a layer folder")
            continue
        if folder not in RANKS and folder not in LIBRARIES:
            problems.append(f"{shown}:1: folder {folder} has no place in the layer table; add it to check-layers.sh")
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        code = strip_code(text, keep_strings=True)
        for m in INCLUDE_RE.finditer(code):
            include = m.group(1) or m.group(2)
            target = resolve(include, path, src, roots) if m.group(1) else (
                include.split("/", 1)[0] if "/" in include and include.split("/", 1)[0] in RANKS else None)
            why = rule_broken(folder, target)
            if why:
                line = code.count("\n", 0, m.start()) + 1
                problems.append(f'{shown}:{line}: #include "{include}": {why}')
        if folder in NO_ACCESSORS:
            bare = strip_code(text, keep_strings=False)
            for m in ACCESSOR_RE.finditer(bare):
                line = bare.count("\n", 0, m.start()) + 1
                name = m.group(1) + "()" if m.group(1) else m.group(2) + "(...)"
                problems.append(f"{shown}:{line}: {name} in {folder}: program-wide state "
                                "belongs to the workflows level and above; pass it in")

    problems = list(dict.fromkeys(problems))  # one line per break, even if a line repeats it
    for p in problems:
        print(p)
    sys.stdout.flush()
    if problems:
        print(f"check-layers: {len(problems)} rule(s) broken in {len(files)} files", file=sys.stderr)
        return 1
    print(f"check-layers: {len(files)} files, layers point one way")
    return 0


sys.exit(main())
PY
}

# Builds a small tree with one case of every rule, each known to be right or
# wrong, and requires the checker to report exactly the wrong ones; then a
# clean tree must pass. A checker that passes everything fails here.
self_test() {
  local tmp
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' RETURN
  local s="$tmp/src"
  mkdir -p "$s"/{platform,image,processing/alignment,stereo,video,app,cli,ravelin} "$tmp/webm"
  printf '#pragma once\n' > "$s/platform/log.h"
  printf '#pragma once\n' > "$s/image/image.h"
  printf '#pragma once\n' > "$s/video/vplayer.h"
  printf '#pragma once\n' > "$s/app/window.h"
  printf '#pragma once\n' > "$s/cli/cli.h"
  printf '#pragma once\n' > "$s/processing/alignment/align.h"
  # Good: downward, same folder, relative subfolder, system header.
  printf '#include "image/image.h"\n#include "platform/log.h"\n#include <vector>\n' > "$s/stereo/good.cpp"
  printf '#include "alignment/align.h"\n#include "image/image.h"\n' > "$s/processing/good.cpp"
  printf '#pragma once\n' > "$s/processing/filter.h"
  printf '#include "../filter.h"\n' > "$s/processing/alignment/up_one.cpp"
  # Bad: upward include on line 2.
  printf '#include "platform/log.h"\n#include "video/vplayer.h"\n' > "$s/image/bad.cpp"
  # Bad: the same climb spelled as a relative path.
  printf '#include "../video/vplayer.h"\n' > "$s/image/relative.cpp"
  # Bad: app and cli are peers apart.
  printf '#include "cli/cli.h"\n' > "$s/app/bad.cpp"
  # Bad: a library reaching past platform; good: the library using platform.
  printf '#include "platform/log.h"\n#include "image/image.h"\n' > "$s/ravelin/bad.cpp"
  printf '#include "platform/log.h"\n\n#include "stereo/x.h"\n' > "$tmp/webm/bad.c"
  # Accessors: flagged in code, ignored in comments, strings and member calls.
  cat > "$s/video/state.cpp" <<'EOF'
// Main() is mentioned in a comment only.
/* Filters() too,
   and Pool() */
const char* text = "Vidtools()";
int a = session.Filters().Size() + host->Pool().Cursor();
int b = Vidtools().sequenceMode;
vPlayer& p = VideoPlayer (0);
vPlayer& q = VideoPlayer(1);
int MainSize() { return Main().left.width; }
EOF
  # Accessors are fine at the top.
  printf 'int x = Main().left.width;\n' > "$s/app/window.cpp"
  # Upward include hidden in a comment must not count.
  printf '// #include "app/window.h"\n#include "platform/log.h"\n' > "$s/platform/quiet.cpp"

  local expected
  expected="$(cat <<'EOF'
src/app/bad.cpp:1: #include "cli/cli.h": app and cli must not include each other
src/image/bad.cpp:2: #include "video/vplayer.h": image includes the higher layer video
src/image/relative.cpp:1: #include "../video/vplayer.h": image includes the higher layer video
src/ravelin/bad.cpp:2: #include "image/image.h": library ravelin may include platform at most, not image
src/video/state.cpp:6: Vidtools() in video: program-wide state belongs to the workflows level and above; pass it in
src/video/state.cpp:7: VideoPlayer(...) in video: program-wide state belongs to the workflows level and above; pass it in
src/video/state.cpp:8: VideoPlayer(...) in video: program-wide state belongs to the workflows level and above; pass it in
src/video/state.cpp:9: Main() in video: program-wide state belongs to the workflows level and above; pass it in
webm/bad.c:3: #include "stereo/x.h": library webm may include platform at most, not stereo
EOF
)"
  local got status=0
  got="$(check "$s" 2>/dev/null | sort)" || status=$?
  local failed=0
  if [ "$status" -ne 1 ]; then
    echo "self-test: a tree with broken rules gave exit $status, expected 1" >&2
    failed=1
  fi
  if [ "$got" != "$(sort <<<"$expected")" ]; then
    echo "self-test: reports differ from what the tree breaks" >&2
    diff <(sort <<<"$expected") <(echo "$got") >&2 || true
    failed=1
  fi
  # Now remove every break: the same tree must pass.
  rm "$s/image/bad.cpp" "$s/image/relative.cpp" "$s/app/bad.cpp" "$s/ravelin/bad.cpp" "$tmp/webm/bad.c" "$s/video/state.cpp"
  status=0
  check "$s" >/dev/null 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "self-test: a clean tree gave exit $status, expected 0" >&2
    check "$s" >&2 || true
    failed=1
  fi
  # A folder nobody placed in the table must not slip through unchecked.
  mkdir "$s/newthing"
  printf '#include "app/window.h"\n' > "$s/newthing/x.cpp"
  status=0
  check "$s" >/dev/null 2>&1 || status=$?
  if [ "$status" -ne 1 ]; then
    echo "self-test: an unplaced folder gave exit $status, expected 1" >&2
    failed=1
  fi
  if [ "$failed" -eq 0 ]; then
    echo "check-layers self-test: passed"
  fi
  return "$failed"
}

case "${1:-}" in
  --self-test) [ $# -eq 1 ] || usage; self_test ;;
  -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  -*) usage ;;
  *) [ $# -le 1 ] || usage; check "${1:-$here/../src}" ;;
esac
