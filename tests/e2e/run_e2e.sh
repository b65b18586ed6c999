#!/bin/bash
# Runs one end-to-end scenario of murex under a fresh virtual display and a
# private session bus:  run_e2e.sh SCENARIO MUREX E2E_MAIL_SERVER MAILS_DIR
# Exits 77 (ctest: skipped) when the display or the Python side is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 4 ] || { echo "usage: run_e2e.sh flow|hang MUREX E2E_MAIL_SERVER MAILS_DIR" >&2; exit 2; }

skip() { echo "SKIPPED: $*"; exit 77; }
command -v xvfb-run >/dev/null || skip "xvfb-run is not installed (package xvfb)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (package dbus)"
# Debian's own Python: another python3 first on PATH may lack these modules.
[ -x /usr/bin/python3 ] || skip "/usr/bin/python3 is missing"
/usr/bin/python3 -c 'import pyatspi; from gi.repository import Gio, GLib' 2>/dev/null ||
  skip "/usr/bin/python3 cannot import pyatspi and gi (packages python3-pyatspi python3-gi)"

# The helpers are imported from the source tree: leave no __pycache__ there.
export PYTHONDONTWRITEBYTECODE=1
exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
  dbus-run-session -- /usr/bin/python3 "$here/murex_e2e.py" --scenario "$1" --murex "$2" --server "$3" --mails "$4"
