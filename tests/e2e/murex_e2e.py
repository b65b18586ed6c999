"""murex as the user meets it: the real tray program under a virtual display,
seen through the desktop's interfaces only (its tray item and menu over the
session bus, its notifications, its windows over AT-SPI).

    /usr/bin/python3 murex_e2e.py --scenario flow|hang --murex BIN --server BIN --mails DIR [--keep]

Run inside `xvfb-run -a dbus-run-session --` (run_e2e.sh does that).

flow: a Dovecot with five mails and one POP3 account (SHOWWND=1), checked at
      start-up; the tray item registers with the full menu; the first check
      brings the report window up by itself with the five mails on the
      account's page, and one notification names the account and the count;
      Check Now finds nothing new,
      empties the list and sends one notification saying so; Sleep and Resume
      flip the menu item; Exit ends the program with status 0.
hang: the account points at a server that accepts and never answers; Check
      Now starts a check that hangs on it; Exit still ends the program with
      status 0 within 6 s.
"""
import argparse
import os
import sys
import time
import traceback

from gi.repository import Gio

import e2e_support as e2e
from e2e_support import Failure, wait_for

ACCOUNT = "Home"
MAIL_FILES = ["plain.eml", "attachment.eml", "encoded-words.eml", "spam.eml", "received-date.eml"]
# The five mails as the page lists them: newest first (the one without a Date
# header is dated by its Received line), dates in UTC, sizes as the server
# counts them.
ROWS = [
    ["Carol <carol@example.org>", "No date header", "2024.03.09", "238"],
    ["Deals <deals@example.net>", "Big SALE today only", "2024.03.08", "171"],
    ["J\u00f6rg M\u00fcller <joerg@example.org>", "Gr\u00fc\u00dfe aus K\u00f6ln", "2024.03.07", "272"],
    ["Bob <bob@example.org>", "The report", "2024.03.06", "491"],
    ['"Alice Example" <alice@example.org>', "Lunch on Friday", "2024.03.05", "254"],
]
COLUMNS = ["From", "Subject", "Date", "Size"]
MENU = ["_About Vivorizud...", "_Open Homepage", "Check for _Upgrade...", "_Help", "_Time Synchronize",
        "Time Sync. _Setting...", "A_larm Setting...", "_Configuration...", "Inbox", "Send _Mail",
        "Show _Window", "Check _Now", "Slee_p", "E_xit"]
# The bound on Exit is a hang guard, not a speed goal: a program that does
# not end while a check is stuck would stay in the user's session for good.
EXIT_BOUND = 6.0


def step(text):
    print(f"ok - {text}", flush=True)


def expect(condition, text):
    if not condition:
        raise Failure(text)


class Murex:
    def __init__(self, session, binary, name, settings, accounts):
        self.session = session
        self.name = name
        self.home = session.private_dir(name + "-home")
        e2e.write_murex_ini(self.home, settings, accounts)
        env = e2e.murex_env(session, self.home, name)
        env["TZ"] = "UTC"
        self.started = time.monotonic()
        self.proc = session.start(name, [binary], env)

    def alive(self):
        if self.proc.poll() is not None:
            raise Failure(f"murex ended with status {self.proc.returncode}; stderr:\n{self.session.log(self.name)}")
        return True

    def exit_by_menu(self, tray):
        tray.click("E_xit")
        clicked = time.monotonic()
        while self.proc.poll() is None and time.monotonic() - clicked < EXIT_BOUND + 4:
            time.sleep(0.05)
        took = time.monotonic() - clicked
        expect(self.proc.returncode is not None,
               f"murex still runs {took:.1f} s after Exit; stderr:\n{self.session.log(self.name)}")
        expect(took <= EXIT_BOUND, f"murex took {took:.1f} s to end after Exit (bound {EXIT_BOUND:.0f} s)")
        expect(self.proc.returncode == 0,
               f"murex ended with status {self.proc.returncode} after Exit; stderr:\n{self.session.log(self.name)}")
        return took


def registered_item(desktop, bus, murex):
    """Waits for murex's RegisterStatusNotifierItem and returns its TrayItem."""

    def probe():
        murex.alive()
        for event in desktop.events("register"):
            if event["time"] < murex.started:
                continue
            try:
                if e2e.bus_pid(bus, event["sender"]) == murex.proc.pid:
                    return event
            except Exception:
                continue  # its sender has gone: not this murex, which still runs
        return None

    event = wait_for("murex's tray item to register with the StatusNotifierWatcher", probe, 30)
    service = event["sender"] if event["service"].startswith("/") else event["service"]
    path = event["service"] if event["service"].startswith("/") else "/StatusNotifierItem"
    return e2e.TrayItem(bus, service, path)


def murex_notifications(desktop, bus, murex, since):
    found = []
    for event in desktop.events("notify"):
        if event["time"] >= since:
            try:
                sender_pid = e2e.bus_pid(bus, event["sender"])
            except Exception:
                sender_pid = None  # gone: it was not this murex, which still runs
            if sender_pid == murex.proc.pid:
                found.append(event)
    return found


def report_window(app):
    """murex's report window when it is on the screen: a top-level window
    (the application's child) titled Vivorizud..."""
    for window in e2e.children(e2e.fresh(app)):
        if window.name.startswith("Vivorizud") and e2e.is_showing(window):
            return window
    return None


def account_page(window, account):
    """The page of the report window whose tab reads `account`: the tab and
    the page's status line and list. The page is found by the tab's place, as
    the tab widget keeps its tabs and its stacked pages in one order."""
    for tab_list in e2e.find_all(window, role="ROLE_PAGE_TAB_LIST"):
        tabs = [t for t in e2e.children(tab_list) if e2e.role_name(t) == "page tab"]
        names = [t.name for t in tabs]
        if account not in names:
            continue
        stacks = [c for c in e2e.children(tab_list.parent) if e2e.role_name(c) == "layered pane"]
        expect(len(stacks) == 1, f"the tab widget should hold one page stack, found {len(stacks)}")
        pages = e2e.children(stacks[0])
        expect(len(pages) == len(tabs), f"{len(tabs)} tabs ({names}) but {len(pages)} pages")
        page = pages[names.index(account)]
        labels = e2e.find_all(page, role="ROLE_LABEL")
        lists = [t for role in ("ROLE_TREE_TABLE", "ROLE_TREE", "ROLE_TABLE") for t in e2e.find_all(page, role=role)]
        expect(len(lists) == 1, f"the page {account!r} should hold one list, found {len(lists)}")
        return names, [l.name for l in labels], lists[0]
    raise Failure(f"no page tab {account!r}; the report window:\n{e2e.dump_tree(window)}")


def list_contents(window, expected, timeout=5):
    """The account list's (headers, rows) once they equal `expected`, or as
    last read after `timeout` seconds: the list and the status line are
    separate widgets, updated one after the other."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            contents = e2e.read_table(e2e.fresh(account_page(window, ACCOUNT)[2]))
        except Exception as e:  # cells replaced while being read
            contents = (None, f"unreadable: {e}")
        if contents == expected or time.monotonic() > deadline:
            return contents
        time.sleep(0.2)


def page_status(labels, pattern):
    matching = [text for text in labels if text and pattern.match(text)]
    return matching[0] if matching else None


def scenario_flow(args, session, desktop, bus):
    _server, info = e2e.start_mail_server(session, args.server,
                                          [os.path.join(args.mails, f) for f in MAIL_FILES])
    step(f"Dovecot with {len(MAIL_FILES)} mails on 127.0.0.1:{info['pop3']}")
    settings = {"NoInetCheck": 1, "CHECKSTART": 1, "SHOWWND": 1, "MailCheckType": 1, "SpamFiler": 0,
                "USESOUND": 0, "SYNCCLOCK": 0}
    account = {"MAILBOX": ACCOUNT, "SERVER": "127.0.0.1", "USER": info["user"], "PASSWORD": info["password"],
               "INTERVAL": 60, "CHECK": 1, "USESSL": 0, "PORT": info["pop3"], "WAITTIME": 30}
    murex = Murex(session, args.murex, "murex-flow", settings, [("POP3", account)])

    tray = registered_item(desktop, bus, murex)
    tooltip = tray.prop("ToolTip")
    title = tray.prop("Title")
    expect("Vivorizud" in (title, tooltip[2]),
           f"the tray item should be titled Vivorizud: Title {title!r}, tool tip {tooltip[2]!r}")
    step(f"tray item {tray.service} registered (Title {title!r}, tool tip {tooltip[2]!r})")

    labels = tray.labels()
    expect(labels == MENU, f"tray menu is {labels}, expected {MENU}")
    step("tray menu holds " + ", ".join(MENU))

    # The check at start-up finds five new mails. With SHOWWND=1 the report
    # window comes up by itself to tell of them, on the account's page.
    app = e2e.find_app(murex.proc.pid)
    window = wait_for("the report window to come up after the check at start-up",
                      lambda: murex.alive() and report_window(app), 40, 0.3)
    new_status = e2e.status_re(r"5 new mails\.")

    def first_check_shown():
        tabs, texts, table = account_page(window, ACCOUNT)
        status = page_status(texts, new_status)
        return status and (tabs, status, table)

    tabs, status, _table = wait_for("the status line of the first check", first_check_shown, 10, 0.3)
    headers, rows = list_contents(window, (COLUMNS, ROWS))
    expect(headers == COLUMNS, f"list columns are {headers}, expected {COLUMNS}")
    expect(rows == ROWS, f"the page lists {rows}, expected {ROWS}")
    step(f"report window {window.name!r} came up by itself; tabs {tabs}; page {ACCOUNT!r}: {status!r} "
         f"and the {len(rows)} mails in From/Subject/Date/Size")
    # The desktop hears of the new mail too: one notification naming the
    # account and the count.
    wait_for("the notification of the check at start-up",
             lambda: murex_notifications(desktop, bus, murex, murex.started), 10)
    time.sleep(1.0)  # a second notification for the same check would come at once
    first = murex_notifications(desktop, bus, murex, murex.started)
    expect(len(first) == 1, f"one notification expected for the check at start-up, got {first}")
    expect((first[0]["summary"], first[0]["body"]) == ("Vivorizud", f"{ACCOUNT} has 5 new mails."),
           f"the first check's notification should tell of the five mails: {first[0]}")
    step(f"one notification for the check at start-up (summary {first[0]['summary']!r}, "
         f"body {first[0]['body']!r})")

    # Check Now is a pass the user asked for. It finds the mails already
    # seen: nothing listed (MailCheckType 1 lists new mails only), and as
    # the window is up, a notification says there was nothing new.
    before = time.monotonic()
    tray.click("Check _Now")
    none_status = e2e.status_re(r"No new mail\.")
    status = wait_for("the status line of the second check",
                      lambda: murex.alive() and page_status(account_page(window, ACCOUNT)[1], none_status), 40, 0.3)
    _headers, rows = list_contents(window, (COLUMNS, []))
    expect(rows == [], f"after the second check the page should list nothing new, lists {rows}")
    wait_for("the notification of the second check",
             lambda: murex_notifications(desktop, bus, murex, before), 10)
    time.sleep(1.0)  # a second notification for the same pass would come at once
    later = murex_notifications(desktop, bus, murex, before)
    expect(len(later) == 1, f"one notification expected for the second check, got {later}")
    note = later[0]
    expect((note["summary"], note["body"]) == ("Checked all selected mailbox", "No new mails."),
           f"the second check's notification should say no new mails: {note}")
    step(f"Check Now: {status!r}, empty list, one notification "
         f"(summary {note['summary']!r}, body {note['body']!r})")

    tray.click("Slee_p")
    wait_for("the menu to offer _Resume", lambda: murex.alive() and "_Resume" in tray.labels(), 10)
    expect("Slee_p" not in tray.labels(), f"sleeping, the menu still offers Slee_p: {tray.labels()}")
    step("Sleep: the item reads _Resume")
    tray.click("_Resume")
    wait_for("the menu to offer Slee_p again", lambda: murex.alive() and "Slee_p" in tray.labels(), 10)
    expect("_Resume" not in tray.labels(), f"resumed, the menu still offers _Resume: {tray.labels()}")
    step("Resume: the item reads Slee_p again")

    took = murex.exit_by_menu(tray)
    step(f"Exit: status 0 after {took:.2f} s")


def scenario_hang(args, session, desktop, bus):
    server, info = e2e.start_mail_server(session, args.server, silent=True, name="silent")
    step(f"silent server on 127.0.0.1:{info['pop3']}")
    settings = {"NoInetCheck": 1, "CHECKSTART": 0, "SHOWWND": 0, "USESOUND": 0, "SYNCCLOCK": 0}
    # The reply time-out is far longer than the test: only Exit can end the check.
    account = {"MAILBOX": ACCOUNT, "SERVER": "127.0.0.1", "USER": info["user"], "PASSWORD": info["password"],
               "INTERVAL": 60, "CHECK": 1, "USESSL": 0, "PORT": info["pop3"], "WAITTIME": 300}
    murex = Murex(session, args.murex, "murex-hang", settings, [("POP3", account)])
    tray = registered_item(desktop, bus, murex)
    step(f"tray item {tray.service} registered")

    tray.click("Check _Now")
    wait_for("murex to connect to the silent server",
             lambda: murex.alive() and "accepted" in session.log("silent", "out"), 20)
    time.sleep(0.5)  # well into the wait for a greeting that never comes
    expect(murex.proc.poll() is None, "murex ended on its own during the hanging check")
    step("Check Now: murex connected and waits for the silent server")

    took = murex.exit_by_menu(tray)
    step(f"Exit during the hanging check: status 0 after {took:.2f} s")
    e2e.Session.stop(server)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", choices=["flow", "hang"], required=True)
    parser.add_argument("--murex", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--mails", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the private folder for a look afterwards")
    args = parser.parse_args()
    # Every process runs in the private folder: relative paths would miss.
    args.murex, args.server, args.mails = map(os.path.abspath, (args.murex, args.server, args.mails))
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("needs an X display and a session bus: run it through run_e2e.sh", file=sys.stderr)
        return 2

    session = e2e.Session(keep=args.keep)
    status = 1
    try:
        desktop = e2e.DesktopServices(session)
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        {"flow": scenario_flow, "hang": scenario_hang}[args.scenario](args, session, desktop, bus)
        print(f"PASS {args.scenario}")
        status = 0
    except Failure as e:
        print(f"FAIL {args.scenario}: {e}", file=sys.stderr)
    except Exception:
        traceback.print_exc()
    finally:
        if status != 0:
            for proc in session.procs:
                err = session.log(proc.log_name)
                if err.strip():
                    print(f"--- {proc.log_name} stderr (last 3000 bytes) ---\n{err[-3000:]}", file=sys.stderr)
        session.close()
        if args.keep:
            print(f"kept {session.root}")
    return status


if __name__ == "__main__":
    sys.exit(main())
