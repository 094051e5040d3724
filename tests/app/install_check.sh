#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that a desktop finds everything it
# needs: both programs, the help page where the installed program looks for it, the menu
# entry that opens table files, the icon, and a well-formed type for ".quor" files.
# Usage: install_check.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for f in bin/ornel bin/ornel-cli bin/ornel-cli-render share/ornel/help.htm share/applications/ornel.desktop \
    share/icons/hicolor/scalable/apps/ornel.svg share/mime/packages/ornel.xml; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/ornel" ] || fail "bin/ornel is not executable"
grep -q '^Exec=ornel %f$' "$prefix/share/applications/ornel.desktop" || fail "no Exec line"
grep -q '^MimeType=application/x-ornel-table;$' "$prefix/share/applications/ornel.desktop" ||
    fail "the menu entry does not open table files"
python3 - "$prefix/share/mime/packages/ornel.xml" "$prefix/share/icons/hicolor/scalable/apps/ornel.svg" <<'PY' || fail "the type or the icon is not well-formed XML"
import sys, xml.etree.ElementTree as ET
ns = {"m": "http://www.freedesktop.org/standards/shared-mime-info"}
mime = ET.parse(sys.argv[1]).getroot().find("m:mime-type", ns)
assert mime.get("type") == "application/x-ornel-table"
assert mime.find("m:glob", ns).get("pattern") == "*.quor"
assert mime.find("m:magic/m:match", ns).get("value") == "KVEL"
ET.parse(sys.argv[2])
PY
"$prefix/bin/ornel-cli" --help >/dev/null || fail "the installed ornel-cli does not run"
# render runs in the helper beside ornel-cli: an unknown option comes back from it.
render=$("$prefix/bin/ornel-cli" render --bogus 2>&1 || true)
[[ $render == *"render: unknown option '--bogus'"* ]] ||
    fail "the installed ornel-cli does not reach its render helper: $render"
echo "installed as a desktop program"
