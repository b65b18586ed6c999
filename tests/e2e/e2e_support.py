"""Pieces the end-to-end test and the screenshot script share: a private
folder, processes ended by their own ids, the mail server, the desktop
services, murex's settings file and its start, the tray menu over
com.canonical.dbusmenu, and reading murex's windows through AT-SPI.

Runs under Debian's /usr/bin/python3 (python3-gi, python3-pyatspi).
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

HERE = os.path.dirname(os.path.abspath(__file__))


class Failure(Exception):
    pass


def wait_for(what, probe, timeout, interval=0.1):
    """Calls probe() until it returns something true and returns that; a
    Failure naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def scramble(password):
    """The settings file's form of a password: byte i plus i, as two hex digits."""
    return "".join("%02X" % ((b + i) & 0xFF) for i, b in enumerate(password.encode()))


class Session:
    """A private folder and the processes started in it. close() ends every
    process by its own id (SIGTERM, then SIGKILL) and removes the folder."""

    def __init__(self, prefix="viv-e2e-", keep=False):
        self.root = tempfile.mkdtemp(prefix=prefix)
        # Dovecot's unprivileged processes must pass through to the server's
        # folder; nothing is listed here for them.
        os.chmod(self.root, 0o711)
        self.keep = keep
        self.procs = []

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def private_dir(self, name):
        p = self.path(name)
        os.makedirs(p, mode=0o700, exist_ok=True)
        os.chmod(p, 0o700)
        return p

    def start(self, name, argv, env=None):
        out = open(self.path(name + ".out"), "wb")
        err = open(self.path(name + ".err"), "wb")
        proc = subprocess.Popen(argv, stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=env,
                                cwd=self.root)
        out.close()
        err.close()
        proc.log_name = name
        self.procs.append(proc)
        return proc

    def log(self, name, which="err"):
        try:
            with open(self.path(f"{name}.{which}"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    @staticmethod
    def stop(proc, grace=5):
        if proc.poll() is not None:
            return proc.returncode
        try:
            os.kill(proc.pid, signal.SIGTERM)
            return proc.wait(grace)
        except subprocess.TimeoutExpired:
            os.kill(proc.pid, signal.SIGKILL)
            return proc.wait()
        except ProcessLookupError:
            return proc.wait()

    def close(self):
        for proc in reversed(self.procs):
            self.stop(proc)
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)


def read_info(path):
    info = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.strip().partition(" ")
            info[key] = value
    for key in ("pop3", "imap"):
        info[key] = int(info[key])
    return info


def start_mail_server(session, server_bin, mail_files=(), silent=False, name="server"):
    info_path = session.path(name + ".info")
    argv = [server_bin, "--silent", info_path] if silent else [server_bin, info_path, *mail_files]
    env = dict(os.environ, TMPDIR=session.root)
    proc = session.start(name, argv, env)

    def ready():
        if proc.poll() is not None:
            raise Failure(f"{name} ended with status {proc.returncode}: {session.log(name)}")
        return os.path.exists(info_path)

    wait_for(f"{name} to listen", ready, 60)
    return proc, read_info(info_path)


class DesktopServices:
    """session_services.py: the StatusNotifierWatcher and the notification
    recorder, on the session bus of this session; their events as dicts."""

    def __init__(self, session):
        self.log_path = session.path("desktop-events.jsonl")
        ready = session.path("desktop.ready")
        self.proc = session.start("desktop", [sys.executable, os.path.join(HERE, "session_services.py"),
                                              self.log_path, ready])

        def up():
            if self.proc.poll() is not None:
                raise Failure(f"the desktop services ended: {session.log('desktop')}")
            return os.path.exists(ready)

        wait_for("the desktop services", up, 20)

    def events(self, kind=None):
        try:
            with open(self.log_path, encoding="utf-8") as f:
                all_events = [json.loads(line) for line in f if line.endswith("\n")]
        except OSError:
            return []
        return [e for e in all_events if kind is None or e["event"] == kind]


def bus_pid(bus, unique_name):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "GetConnectionUnixProcessID", GLib.Variant("(s)", (unique_name,)),
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def write_murex_ini(home, settings, accounts):
    """murex.ini in `home`: the SETTING keys given, then each account as
    (kind, fields) with fields MAILBOX, SERVER, USER, PASSWORD (plain here,
    scrambled in the file), INTERVAL, PORT, WAITTIME, ..., indexed from 0 per
    kind as murex writes them."""
    lines = ["[SETTING]"] + [f"{k}={v}" for k, v in settings.items()]
    by_kind = {}
    for kind, fields in accounts:
        by_kind.setdefault(kind, []).append(fields)
    for kind, entries in by_kind.items():
        lines.append(f"[{kind}]")
        lines.append(f"COUNT={len(entries)}")
        for i, fields in enumerate(entries):
            for key, value in fields.items():
                if key == "PASSWORD":
                    value = scramble(value)
                lines.append(f"{key}{i}={value}")
    with open(os.path.join(home, "murex.ini"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def murex_env(session, home, name):
    """The environment murex runs in: its data in `home`, every per-user
    folder private to this run, the X display and session bus of the caller,
    accessibility on."""
    env = dict(os.environ)
    for key in ("QT_QPA_PLATFORM", "QT_ACCESSIBILITY", "SESSION_MANAGER"):
        env.pop(key, None)
    user = session.private_dir(name + "-user")
    env.update(VIVORIZUD_HOME=home, HOME=user, XDG_RUNTIME_DIR=session.private_dir(name + "-runtime"),
               XDG_CONFIG_HOME=os.path.join(user, "config"), XDG_CACHE_HOME=os.path.join(user, "cache"),
               XDG_DATA_HOME=os.path.join(user, "data"), QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QPA_PLATFORM="xcb", TMPDIR=session.private_dir(name + "-tmp"), LC_ALL="C.UTF-8")
    return env


class TrayItem:
    """A StatusNotifierItem and its menu, driven over the session bus."""

    def __init__(self, bus, service, path="/StatusNotifierItem"):
        self.bus = bus
        self.service = service
        self.path = path
        self.menu_path = self.prop("Menu")

    def prop(self, name):
        reply = self.bus.call_sync(self.service, self.path, "org.freedesktop.DBus.Properties", "Get",
                                   GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)),
                                   GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def layout(self):
        """The menu's items as dicts {id, label, type, visible, enabled}, in order,
        after AboutToShow, as a desktop's tray would read them before showing it."""
        try:
            self.bus.call_sync(self.service, self.menu_path, "com.canonical.dbusmenu", "AboutToShow",
                               GLib.Variant("(i)", (0,)), None, Gio.DBusCallFlags.NONE, 5000, None)
        except GLib.Error:
            pass  # optional in the protocol
        reply = self.bus.call_sync(self.service, self.menu_path, "com.canonical.dbusmenu", "GetLayout",
                                   GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000,
                                   None)
        _revision, (_root, _props, children) = reply.unpack()
        items = []
        for child in children:
            cid, props, _sub = child
            items.append({"id": cid, "label": props.get("label", ""), "type": props.get("type", "standard"),
                          "visible": props.get("visible", True), "enabled": props.get("enabled", True)})
        return items

    def labels(self):
        return [i["label"] for i in self.layout() if i["type"] != "separator" and i["visible"]]

    def click(self, label):
        """Sends "clicked" for the visible item with this label. The call's
        reply is not waited for: the item may end the program."""
        for item in self.layout():
            if item["label"] == label and item["visible"] and item["type"] != "separator":
                self.bus.call(self.service, self.menu_path, "com.canonical.dbusmenu", "Event",
                              GLib.Variant("(isvu)", (item["id"], "clicked", GLib.Variant("i", 0), 0)), None,
                              Gio.DBusCallFlags.NONE, 5000, None, None, None)
                self.bus.flush_sync(None)
                return
        raise Failure(f"no menu item {label!r}; the menu holds {self.labels()}")


# --- AT-SPI -----------------------------------------------------------------

def atspi():
    import pyatspi  # imported late: the screenshot script may run without it
    return pyatspi


def find_app(pid, timeout=20):
    pyatspi = atspi()

    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        return None

    return wait_for(f"process {pid} on the accessibility bus", probe, timeout, 0.2)


def walk(acc, depth=0, limit=40):
    """acc and everything below it, depth first."""
    if acc is None or depth > limit:
        return
    yield acc
    try:
        count = acc.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, limit)


def children(acc):
    out = []
    try:
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is not None:
                out.append(child)
    except Exception:
        pass
    return out


def fresh(acc):
    """Forgets what the accessibility client cached below acc, so that texts
    that changed (a status line) are read anew."""
    try:
        acc.clear_cache()
    except Exception:
        pass
    return acc


def role_name(acc):
    try:
        return acc.getRoleName()
    except Exception:
        return "?"


def find_all(root, role=None, name=None):
    pyatspi = atspi()
    found = []
    for acc in walk(fresh(root)):
        try:
            if role is not None and acc.getRole() != getattr(pyatspi, role):
                continue
            if name is not None and not (name(acc.name) if callable(name) else acc.name == name):
                continue
        except Exception:
            continue
        found.append(acc)
    return found


def is_showing(acc):
    pyatspi = atspi()
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def read_table(table):
    """(column headers, rows of cell texts) of a table or tree table."""
    t = table.queryTable()
    headers = []
    for c in range(t.nColumns):
        h = t.getColumnHeader(c)
        headers.append(h.name if h is not None else t.getColumnDescription(c))
    rows = []
    for r in range(t.nRows):
        row = []
        for c in range(t.nColumns):
            cell = t.getAccessibleAt(r, c)
            row.append(cell.name if cell is not None else None)
        rows.append(row)
    return headers, rows


def dump_tree(root, limit=8):
    lines = []

    def go(acc, depth):
        if acc is None or depth > limit:
            return
        try:
            lines.append("  " * depth + f"[{role_name(acc)}] {acc.name!r}")
            for i in range(acc.childCount):
                go(acc.getChildAtIndex(i), depth + 1)
        except Exception as e:
            lines.append("  " * depth + f"<{e}>")

    go(fresh(root), 0)
    return "\n".join(lines)


STATUS_TIME = r"\((1[0-2]|[0-9]):[0-5][0-9] (am|pm)\)"


def status_re(count_text):
    return re.compile("^" + count_text + " " + STATUS_TIME + "$")
