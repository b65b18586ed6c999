"""Pictures of the real murex and skyquill for the documentation
(scripts/screenshots runs this under a virtual display): murex's tray menu
open on trayer's panel, and its report window with an account page listing
the mails a first check found; skyquill's compose window filled from a
mailto: URL, its message view of an HTML mail with an attachment, and its
mailbox window listing the mails UPDATEMAILBOX imported.

    /usr/bin/python3 screenshots.py --murex BIN --server BIN --mails DIR --out DIR [--skyquill BIN]
    /usr/bin/python3 screenshots.py --only-skyquill --skyquill BIN --mails DIR --out DIR

No StatusNotifierWatcher is on the bus, so murex's icon goes into trayer's
XEmbed tray like on a classic panel; xdotool right-clicks it; ImageMagick's
`import -window root` grabs the screen and the picture is cropped.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

import e2e_support as e2e
from e2e_support import Failure, wait_for

MAIL_FILES = ["plain.eml", "attachment.eml", "encoded-words.eml", "spam.eml", "received-date.eml"]

# What the compose window is started with: a link as a web page would have it.
# The mailbox window's title goes on with the program's own name for it.
MAILBOX_TITLE = "Quillbox"

MAILTO = ("mailto:Carol%20Marsh%20%3Ccarol@example.org%3E?subject=Minutes%20of%20Tuesday%27s%20meeting"
          "&body=Hello%20Carol%2C%0D%0A%0D%0Athe%20minutes%20are%20below.%20The%20next%20meeting%20is%20"
          "on%20Friday%20at%2010%3A00%20in%20room%202.%0D%0A%0D%0A1.%20The%20report%20is%20done.%0D%0A"
          "2.%20The%20budget%20waits%20for%20the%20figures%20of%20March.%0D%0A%0D%0ABob")

# The mail the message view shows: an HTML body and a PDF attachment.
SAMPLE_HTML_MAIL = """From: "Alice Example" <alice@example.org>\r
To: Bob <bob@example.org>\r
Subject: Plans for the spring outing\r
Date: Tue, 5 Mar 2024 14:07:09 +0000\r
MIME-Version: 1.0\r
Content-Type: multipart/mixed; boundary="outer"\r
\r
--outer\r
Content-Type: text/html; charset=utf-8\r
\r
<html><body>\r
<h2>Spring outing</h2>\r
<p>Hello Bob,</p>\r
<p>here is the plan for <b>Saturday, 23 March</b>:</p>\r
<ul><li>09:00 meet at the station</li><li>10:30 walk along the river</li>\r
<li>13:00 lunch at <i>The Old Mill</i></li></ul>\r
<p>The map is attached. Reply by Friday if you come.</p>\r
<p>Alice</p>\r
</body></html>\r
--outer\r
Content-Type: application/pdf; name="outing-map.pdf"\r
Content-Disposition: attachment; filename="outing-map.pdf"\r
Content-Transfer-Encoding: base64\r
\r
JVBERi0xLjQKJcfsj6IKMSAwIG9iago8PC9UeXBlL0NhdGFsb2c+PgplbmRvYmoKdHJhaWxlcgo8\r
PC9Sb290IDEgMCBSPj4KJSVFT0YK\r
--outer--\r
"""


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


def skyquill_window(session, proc, name, title, timeout=20):
    """The visible window of a skyquill process whose title starts with `title`."""
    def probe():
        if proc.poll() is not None:
            raise Failure(f"skyquill ({name}) ended with status {proc.returncode}: {session.log(name)}")
        for w in windows_of(proc.pid):
            got = subprocess.run(["xdotool", "getwindowname", str(w)], capture_output=True,
                                 text=True).stdout.strip()
            if got.startswith(title):
                return w
        return None

    return wait_for(f"skyquill's {title} window", probe, timeout)


def skyquill_shot(session, argv, env, name, title, path):
    """Starts skyquill, grabs its window once drawn, and ends it by its id."""
    proc = session.start(name, argv, env)
    try:
        window = skyquill_window(session, proc, name, title)
        time.sleep(1.5)  # laid out and drawn
        grab(path, geometry(window))
        print(f"wrote {path}")
    finally:
        session.stop(proc)


def skyquill_shots(session, skyquill, mails, out):
    # Each picture has its own program folder, so that no window finds the
    # place or the files another one left.
    # Each is given a place large enough to show a whole window's worth
    # (left, top, right, bottom), as skyquill keeps it in its settings.
    def env_for(name):
        home = session.private_dir(name + "-home")
        with open(os.path.join(home, "skyquill.ini"), "w", encoding="utf-8") as f:
            f.write("[SETTING]\nWINPOS=0,0,720,480\nWINPOSVIEW=0,0,760,640\nWINPOSMAILBOX=0,0,760,420\n")
        env = e2e.murex_env(session, home, name)
        env["TZ"] = "UTC"
        return home, env

    _home, env = env_for("skyquill-compose")
    skyquill_shot(session, [skyquill, MAILTO], env, "skyquill-compose", "Send Mail",
                  os.path.join(out, "skyquill-compose.png"))

    _home, env = env_for("skyquill-view")
    sample = session.path("spring-outing.eml")
    with open(sample, "w", encoding="utf-8", newline="") as f:
        f.write(SAMPLE_HTML_MAIL)
    skyquill_shot(session, [skyquill, sample], env, "skyquill-view", "Mail View",
                  os.path.join(out, "skyquill-view.png"))

    # The downloads a check leaves in the program folder, imported into the
    # Inbox the way murex has skyquill do it.
    home, env = env_for("skyquill-mailbox")
    for i, name in enumerate(MAIL_FILES, 1):
        shutil.copyfile(os.path.join(mails, name), os.path.join(home, f"dwnld{i}.eml"))
    update = subprocess.run([skyquill, "UPDATEMAILBOX"], env=env, capture_output=True, text=True, timeout=60)
    if update.returncode != 0:
        raise Failure(f"skyquill UPDATEMAILBOX ended with status {update.returncode}: {update.stderr}")
    inbox = os.path.join(home, "hinbox.hdx")
    if not os.path.exists(inbox):
        raise Failure("UPDATEMAILBOX made no Inbox")
    skyquill_shot(session, [skyquill, inbox], env, "skyquill-mailbox", MAILBOX_TITLE,
                  os.path.join(out, "skyquill-mailbox.png"))


def main():
    parser = argparse.ArgumentParser()
    for option in ("--mails", "--out"):
        parser.add_argument(option, required=True)
    parser.add_argument("--murex")
    parser.add_argument("--server")
    parser.add_argument("--skyquill")
    # Only skyquill's pictures: murex's stay as they are.
    parser.add_argument("--only-skyquill", action="store_true")
    args = parser.parse_args()
    if args.only_skyquill and not args.skyquill:
        parser.error("--only-skyquill needs --skyquill")
    if not args.only_skyquill and not (args.murex and args.server):
        parser.error("--murex and --server are needed")
    args.mails, args.out = os.path.abspath(args.mails), os.path.abspath(args.out)
    os.makedirs(args.out, exist_ok=True)
    session = e2e.Session(prefix="viv-shots-")
    try:
        if args.only_skyquill:
            skyquill_shots(session, os.path.abspath(args.skyquill), args.mails, args.out)
            return 0
        args.murex, args.server = os.path.abspath(args.murex), os.path.abspath(args.server)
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
        session.stop(murex)

        if args.skyquill:
            skyquill_shots(session, os.path.abspath(args.skyquill), args.mails, args.out)
        return 0
    except Failure as e:
        print(f"screenshots failed: {e}", file=sys.stderr)
        return 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
