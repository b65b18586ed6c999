"""Pictures of the real murex for the documentation (scripts/screenshots runs
this under a virtual display): the tray menu open on trayer's panel, and the
report window with an account page listing the mails a first check found.

    /usr/bin/python3 screenshots.py --murex BIN --server BIN --mails DIR --out DIR

No StatusNotifierWatcher is on the bus, so murex's icon goes into trayer's
XEmbed tray like on a classic panel; xdotool right-clicks it; ImageMagick's
`import -window root` grabs the screen and the picture is cropped.
"""
import argparse
import os
import re
import subprocess
import sys
import time

import e2e_support as e2e
from e2e_support import Failure, wait_for

MAIL_FILES = ["plain.eml", "attachment.eml", "encoded-words.eml", "spam.eml", "received-date.eml"]


def run(*argv):
    return subprocess.run(argv, capture_output=True, text=True, check=True).stdout


def windows_of(pid, visible=True):
    argv = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--pid", str(pid)]
    out = subprocess.run(argv, capture_output=True, text=True).stdout
    return [int(w) for w in out.split()]


def geometry(window):
    """(x, y, width, height) of a window on the screen."""
    out = run("xwininfo", "-id", str(window))
    value = {k: int(re.search(rf"{k}:\s+(-?\d+)", out).group(1))
             for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
    return (value["Absolute upper-left X"], value["Absolute upper-left Y"], value["Width"], value["Height"])


def tree_ids(window):
    out = run("xwininfo", "-tree", "-id", str(window))
    return {int(m, 16) for m in re.findall(r"^\s+(0x[0-9a-f]+) ", out, re.M)}


def grab(path, box, margin=0):
    x, y, w, h = box
    x, y = max(0, x - margin), max(0, y - margin)
    w, h = w + 2 * margin, h + 2 * margin
    run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path)


def union(a, b):
    x, y = min(a[0], b[0]), min(a[1], b[1])
    return (x, y, max(a[0] + a[2], b[0] + b[2]) - x, max(a[1] + a[3], b[1] + b[3]) - y)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--murex", "--server", "--mails", "--out"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    args.murex, args.server, args.mails, args.out = map(os.path.abspath,
                                                        (args.murex, args.server, args.mails, args.out))
    os.makedirs(args.out, exist_ok=True)
    session = e2e.Session(prefix="viv-shots-")
    try:
        trayer = session.start("trayer", ["trayer", "--expand", "true", "--widthtype", "request",
                                          "--edge", "bottom", "--align", "right", "--height", "26"])
        panels = wait_for("trayer's panel", lambda: windows_of(trayer.pid), 10)
        _server, info = e2e.start_mail_server(session, args.server,
                                              [os.path.join(args.mails, f) for f in MAIL_FILES])
        home = session.private_dir("murex-home")
        e2e.write_murex_ini(
            home, {"NoInetCheck": 1, "CHECKSTART": 1, "SHOWWND": 1, "MailCheckType": 2, "SpamFiler": 0,
                   "USESOUND": 0, "SYNCCLOCK": 0},
            [("POP3", {"MAILBOX": "Home", "SERVER": "127.0.0.1", "USER": info["user"],
                       "PASSWORD": info["password"], "INTERVAL": 60, "CHECK": 1, "USESSL": 0,
                       "PORT": info["pop3"], "WAITTIME": 30})])
        env = e2e.murex_env(session, home, "murex")
        env["TZ"] = "UTC"
        murex = session.start("murex", [args.murex], env)

        def icon():
            if murex.poll() is not None:
                raise Failure(f"murex ended with status {murex.returncode}: {session.log('murex')}")
            embedded = set().union(*(tree_ids(p) for p in panels))
            mine = [w for w in windows_of(murex.pid, visible=False) if w in embedded]
            return mine[0] if mine else None

        icon_window = wait_for("murex's icon in trayer's panel", icon, 20)
        time.sleep(0.5)

        # The tray menu first, before the check at start-up puts a balloon
        # next to the icon.
        icon_box = geometry(icon_window)
        before = set(windows_of(murex.pid))
        run("xdotool", "mousemove", str(icon_box[0] + icon_box[2] // 2), str(icon_box[1] + icon_box[3] // 2),
            "click", "3")
        menu = wait_for("the tray menu", lambda: [w for w in windows_of(murex.pid)
                                                  if w not in before and w != icon_window], 10)[0]
        time.sleep(0.5)  # drawn
        menu_path = os.path.join(args.out, "murex-tray-menu.png")
        grab(menu_path, union(geometry(menu), icon_box), margin=6)
        print(f"wrote {menu_path}")
        run("xdotool", "key", "Escape")
        wait_for("the tray menu to close", lambda: menu not in windows_of(murex.pid), 10)

        # SHOWWND=1: the report window comes up when the first check finds mail.
        def report():
            if murex.poll() is not None:
                raise Failure(f"murex ended with status {murex.returncode}: {session.log('murex')}")
            for w in windows_of(murex.pid):
                name = subprocess.run(["xdotool", "getwindowname", str(w)], capture_output=True,
                                      text=True).stdout.strip()
                if name.startswith("Vivorizud") and w != icon_window:
                    return w
            return None

        window = wait_for("the report window", report, 40)
        time.sleep(1.5)  # the list filled and drawn
        report_path = os.path.join(args.out, "murex-report.png")
        grab(report_path, geometry(window))
        print(f"wrote {report_path}")
        return 0
    except Failure as e:
        print(f"screenshots failed: {e}", file=sys.stderr)
        return 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
