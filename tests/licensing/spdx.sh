#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/spdx on a small tree of its own: each kind of source file gets exactly
# one licence line in the right place (after a "#!" line, above code or a
# comment), executables stay executable, other files are left alone, a second
# run changes nothing, and --check lists what lacks the line and fails.
# Usage: spdx.sh <scripts/spdx>
set -uo pipefail
SPDX="$(realpath "${1:?path of scripts/spdx}")"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/vek-spdx.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
LINE_CPP='// SPDX-License-Identifier: GPL-3.0-or-later'
LINE_HASH='# SPDX-License-Identifier: GPL-3.0-or-later'

tree="$WORK/tree"
mkdir -p "$tree/src/app" "$tree/cmake" "$tree/scripts" "$tree/share" "$tree/build/src"
cd "$tree" || exit 1
git init -q . && printf '/build/\n' >.gitignore
printf '#include <QString>\nint f();\n' >src/app/code.cpp
printf '// Why this header exists.\n#pragma once\n' >src/app/code.h
printf '// SPDX-License-Identifier: MIT\n// Kept under its own licence.\nint g();\n' >src/app/other.cpp
printf 'add_library(x STATIC a.cpp)\n' >src/app/CMakeLists.txt
printf '# What this module does.\nset(X 1)\n' >cmake/Thing.cmake
printf '#!/usr/bin/env bash\nset -e\necho hi\n' >scripts/run
printf '#!/bin/sh\n# A finder.\nexit 0\n' >share/finder.sh
printf '#!/usr/bin/env python3\nprint(1)\n' >scripts/tool
printf '<menu/>\n' >share/menu.xml
printf 'int ignored();\n' >build/src/generated.cpp
: >src/app/empty.h
chmod 755 scripts/run share/finder.sh scripts/tool
git add -A # one file left untracked on purpose: new files count too
printf 'int h();\n' >src/app/new.cpp
cp -a "$tree" "$WORK/before"

# --check before: every source file without the line is listed, the rest is not.
out="$(bash "$SPDX" --check "$tree" 2>&1)" && fail "--check passed on a tree without licence lines"
for f in src/app/code.cpp src/app/code.h src/app/CMakeLists.txt cmake/Thing.cmake scripts/run share/finder.sh \
    src/app/new.cpp src/app/empty.h; do
    grep -q -x "  $f" <<<"$out" || fail "--check does not list $f: $out"
done
for f in src/app/other.cpp scripts/tool share/menu.xml build/src/generated.cpp .gitignore; do
    grep -q -F "$f" <<<"$out" && fail "--check lists $f, which needs no line: $out"
done
diff -r -q --exclude=.git "$WORK/before" "$tree" >/dev/null || fail "--check changed the tree"

bash "$SPDX" "$tree" >/dev/null || fail "scripts/spdx failed"
expect() { # <file> <expected content, printf format>
    local want
    want="$(printf "$2")"
    [ "$(cat "$1")" = "$want" ] || fail "$1 is"$'\n'"$(cat "$1")"$'\n'"instead of"$'\n'"$want"
}
expect src/app/code.cpp "$LINE_CPP\n\n#include <QString>\nint f();"
expect src/app/code.h "$LINE_CPP\n// Why this header exists.\n#pragma once"
expect src/app/other.cpp '// SPDX-License-Identifier: MIT\n// Kept under its own licence.\nint g();'
expect src/app/CMakeLists.txt "$LINE_HASH\n\nadd_library(x STATIC a.cpp)"
expect cmake/Thing.cmake "$LINE_HASH\n# What this module does.\nset(X 1)"
expect scripts/run "#!/usr/bin/env bash\n$LINE_HASH\n\nset -e\necho hi"
expect share/finder.sh "#!/bin/sh\n$LINE_HASH\n# A finder.\nexit 0"
expect src/app/new.cpp "$LINE_CPP\n\nint h();"
expect src/app/empty.h "$LINE_CPP"
expect scripts/tool '#!/usr/bin/env python3\nprint(1)'
expect share/menu.xml '<menu/>'
expect build/src/generated.cpp 'int ignored();'
[ -x scripts/run ] && [ -x share/finder.sh ] || fail "a script lost its executable bit"
bash scripts/run >/dev/null || fail "scripts/run no longer runs"

# Again: nothing changes, and the check passes.
cp -a "$tree" "$WORK/after"
out="$(bash "$SPDX" "$tree")" || fail "second run failed"
[ -z "$out" ] || fail "second run changed files: $out"
diff -r -q --exclude=.git "$WORK/after" "$tree" || fail "second run changed the tree"
bash "$SPDX" --check "$tree" || fail "--check fails after the run"

# Outside Git (a release tarball): the same files by walking the tree, build trees left out.
rm -rf "$tree/.git"
printf 'int k();\n' >src/app/late.cpp
out="$(bash "$SPDX" --check "$tree" 2>&1)" && fail "--check passed outside Git with a file lacking the line"
[ "$(grep -c '^  ' <<<"$out")" = 1 ] && grep -q -x '  src/app/late.cpp' <<<"$out" || fail "--check outside Git: $out"
echo PASS
