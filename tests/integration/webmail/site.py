#!/usr/bin/python3
"""A small webmail site for the integration tests, on 127.0.0.1.

Serves the same pages over HTTP and HTTPS on free ports and writes
"<http port> <https port>\n" to --ports once both listen. The mails come from
--mails (every *.eml; the name without ".eml" is the uid); deletions last for
the life of the process. It also answers an update service (/service.php
with the text of --service-reply) and serves files of --files, and has a few
misbehaving pages for the HTTP client tests.
"""
import argparse
import http.server
import os
import secrets
import ssl
import sys
import threading
import time
import urllib.parse

USER = "me user"
PASSWORD = "p&ss w"
TOKEN = "T0K1"
DOWNKEY = "DK42"
PER_PAGE = 3


class Site:
    def __init__(self, mail_dir):
        self.lock = threading.Lock()
        self.sessions = set()
        self.mails = []  # newest first: (uid, raw bytes)
        names = sorted(n for n in os.listdir(mail_dir) if n.endswith(".eml"))
        for n in reversed(names):
            with open(os.path.join(mail_dir, n), "rb") as f:
                self.mails.append((n[:-4], f.read()))
        self.deleted = []

    def header(self, raw, name):
        for line in raw.split(b"\n\n", 1)[0].decode("utf-8", "replace").splitlines():
            if line.lower().startswith(name.lower() + ":"):
                return line.split(":", 1)[1].strip()
        return ""


def html_escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    site = None
    service_reply = ""
    files_dir = ""

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (self.command, self.path))

    # --- helpers
    def cookies(self):
        out = {}
        for part in self.headers.get("Cookie", "").split(";"):
            if "=" in part:
                k, v = part.strip().split("=", 1)
                out[k] = v
        return out

    def logged_in(self):
        return self.cookies().get("SID") in self.site.sessions

    def send(self, status, body, ctype="text/html; charset=utf-8", headers=(), chunked=False):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Connection", "close")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(body), 100):
                piece = body[i:i + 100]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        self.close_connection = True

    def query(self):
        return urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query, keep_blank_values=True)

    def item_row(self, uid, raw, index):
        s = self.site
        subject = s.header(raw, "Subject")
        sender = s.header(raw, "From").split("<")[0].strip()
        unread = '<img src="unread.gif">' if uid not in ("m1", "m3") else '<img src="read.gif">'
        attach = '<img src="clip.gif">' if uid in ("m2", "m5") else ""
        if uid == "m6":
            # Korean syllable as a numeric reference, and raw UTF-8 text.
            subject = "Gr\u00fc\u00dfe &#xD55C; " + subject
        return ("<tr class=m><td><input type=checkbox name=c id=%s></td><td>%s</td><td><b>%s</b></td>"
                "<td>%s</td><td>Dec %d</td><td>%d B</td><td>%s</td></tr>\n" %
                (uid, unread, html_escape(subject) if uid != "m6" else subject, html_escape(sender), index + 1,
                 len(raw), attach))

    def item_li(self, uid, raw):
        s = self.site
        att = "<a>clip</a>" if uid in ("m2", "m5") else ""
        state = "<u>new</u>" if uid not in ("m1", "m3") else "<u>old</u>"
        return ("<li><i>%s</i> %s <f>%s</f> <s>%s</s> <d>%s</d> <z>%d</z> %s</li>\n" %
                (uid, state, html_escape(s.header(raw, "From")), urllib.parse.quote(s.header(raw, "Subject")),
                 html_escape(s.header(raw, "Date")), len(raw), att))

    def find(self, uid):
        for u, raw in self.site.mails:
            if u == uid:
                return raw
        return None

    # --- GET
    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        q = self.query()
        s = self.site
        if path == "/login":
            self.send(200, '<html><form name="loginform" action="/dologin">'
                      '<input type=hidden name=token value="%s"></form></html>' % TOKEN,
                      headers=[("Set-Cookie", "pre=1; Path=/")])
        elif path == "/welcome":
            if not self.logged_in():
                return self.send(200, "not logged in")
            self.send(200, "<meta http-equiv=refresh content='0; URL=/list?sid=%s'>" % self.cookies()["SID"])
        elif path == "/list":
            if not self.logged_in() or q.get("sid", [""])[0] != self.cookies()["SID"]:
                return self.send(200, "<html>Please log in</html>")
            page = int(q.get("page", ["1"])[0] or 1)
            with s.lock:
                mails = list(s.mails)
            rows = mails[(page - 1) * PER_PAGE:page * PER_PAGE]
            body = "<html><table>\n<tr class=m><td>advert</td><td>ad-row</td></tr>\n"
            for i, (uid, raw) in enumerate(rows):
                body += self.item_row(uid, raw, (page - 1) * PER_PAGE + i)
            body += "</table>"
            if page * PER_PAGE < len(mails):
                body += "<a href='/list?page=%d&sid=x'>more</a>" % (page + 1)
            self.send(200, body + "</html>")
        elif path == "/continue":
            self.send(200, '<html><script>var f="goform";</script><!-- <form name="goform" action="/bad"> -->'
                      '<form method=post name="goform" action="/go">'
                      '<input type=hidden name=a value="1 2"><input name=b value="x&amp;y"></form></html>')
        elif path == "/list2":
            if not self.logged_in():
                return self.send(200, "<html>Please log in</html>")
            p = int(q.get("p", ["1"])[0] or 1)
            with s.lock:
                mails = list(s.mails)
            body = "<html><ul>\n"
            for uid, raw in mails[(p - 1) * PER_PAGE:p * PER_PAGE]:
                body += self.item_li(uid, raw)
            body += "</ul>"
            if p * PER_PAGE < len(mails):
                body += "<a href='list2?p=%d'><b>Next</b></a>" % (p + 1)
            self.send(200, body + "</html>", chunked=True)
        elif path in ("/down", "/hdr", "/body"):
            if not self.logged_in():
                return self.send(403, "forbidden")
            uid = q.get("id", [""])[0]
            raw = self.find(uid)
            if raw is None:
                return self.send(404, "no such mail")
            if path == "/down" and "k" in q and q["k"][0] != DOWNKEY:
                return self.send(403, "bad key")
            head, _, body = raw.partition(b"\n\n")
            part = raw if path == "/down" else (head + b"\n\n" if path == "/hdr" else body)
            self.send(200, part, ctype="text/plain")
        elif path == "/links":
            uid = q.get("id", [""])[0]
            self.send(200, '<p><a href="/raw?id=%s&amp;f=1">Get <b>mail</b></a></p>' % uid)
        elif path == "/raw":
            # The message wrapped the way some sites deliver it: a line before,
            # a line after, and escapes that down_filter undoes.
            if not self.logged_in():
                return self.send(403, "forbidden")
            raw = self.find(q.get("id", [""])[0])
            if raw is None or q.get("f", [""])[0] != "1":
                return self.send(404, "no such mail")
            text = raw.decode("utf-8").replace("Subject: ", "Subject:%20").replace("<", "&lt;").replace(">", "&gt;")
            self.send(200, "JUNK LINE\n" + text + "-- end --", ctype="text/plain")
        elif path == "/key":
            self.send(200, "<p>dl key=%s&amp;x</p>" % DOWNKEY)
        elif path == "/del":
            if not self.logged_in():
                return self.send(403, "forbidden")
            uid = q.get("id", [""])[0]
            with s.lock:
                before = len(s.mails)
                s.mails = [(u, r) for (u, r) in s.mails if u != uid]
                found = len(s.mails) != before
                if found:
                    s.deleted.append(uid)
            self.send(200 if found else 404, "deleted" if found else "no such mail")
        elif path == "/last-service-request":
            self.send(200, getattr(Handler, "last_service_request", ""), ctype="text/plain")
        elif path == "/deleted":
            with s.lock:
                self.send(200, " ".join(s.deleted), ctype="text/plain")
        elif path == "/logout":
            with s.lock:
                s.sessions.discard(self.cookies().get("SID"))
            self.send(200, "bye", headers=[("Set-Cookie", "SID=; Max-Age=0; Path=/")])
        elif path.startswith("/files/"):
            name = os.path.basename(path)
            full = os.path.join(self.files_dir, name)
            if not self.files_dir or not os.path.isfile(full):
                return self.send(404, "none")
            with open(full, "rb") as f:
                self.send(200, f.read(), ctype="application/zip")
        else:
            self.misbehave(path, q)

    def misbehave(self, path, q):
        if path == "/loop":
            n = int(q.get("n", ["0"])[0])
            self.send(302, "", headers=[("Location", "/loop?n=%d" % (n + 1))])
        elif path == "/hop":
            n = int(q.get("n", ["0"])[0])
            if n > 0:
                return self.send(302, "", headers=[("Location", "/hop?n=%d" % (n - 1))])
            self.send(200, "arrived")
        elif path == "/echo":
            self.send(200, "".join("%s: %s\n" % (k, v) for k, v in self.headers.items()), ctype="text/plain")
        elif path == "/to-echo":
            self.send(int(q.get("code", ["302"])[0]), "", headers=[("Location", "/echo")])
        elif path == "/proxy":
            self.send(305, "", headers=[("Location", "http://127.0.0.1:9/")])
        elif path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"only this")
            self.close_connection = True
        elif path == "/badchunk":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"FFFFFFFFFFFFFFFF\r\nxx")
            self.close_connection = True
        elif path == "/huge":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 30))
            self.end_headers()
            block = b"\0" * (1 << 20)
            try:
                for _ in range(1 << 10):
                    self.wfile.write(block)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
        elif path == "/huge-close":
            # No length: the body runs to the close, far beyond any sane cap.
            self.send_response(200)
            self.end_headers()
            block = b"\0" * (1 << 20)
            try:
                for _ in range(1 << 10):
                    self.wfile.write(block)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            try:
                for _ in range(100):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(float(q.get("gap", ["1"])[0]))
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
        else:
            self.send(404, "not found")

    # --- POST
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        data = self.rfile.read(min(length, 1 << 20)).decode("utf-8", "replace")
        path = urllib.parse.urlsplit(self.path).path
        form = urllib.parse.parse_qs(data, keep_blank_values=True)
        s = self.site
        if path == "/dologin":
            ok = (self.cookies().get("pre") == "1" and form.get("token", [""])[0] == TOKEN and
                  form.get("user", [""])[0] == USER and form.get("pw", [""])[0] == PASSWORD)
            if not ok:
                return self.send(200, "<html>Login failed</html>")
            sid = secrets.token_hex(8)
            with s.lock:
                s.sessions.add(sid)
            self.send(302, "", headers=[("Set-Cookie", "SID=%s; Path=/" % sid), ("Location", "welcome")])
        elif path == "/go":
            # The form must arrive as a browser sends it.
            if data != "a=1%202&b=x%26y&":
                return self.send(400, "bad form " + data)
            self.send(200, "continue", headers=[("Set-Cookie", "stage=2; Path=/")])
        elif path == "/dologin2":
            ok = (self.cookies().get("stage") == "2" and form.get("user", [""])[0] == USER and
                  form.get("pw", [""])[0] == PASSWORD)
            if not ok:
                return self.send(200, "<html>Login failed</html>")
            sid = secrets.token_hex(8)
            with s.lock:
                s.sessions.add(sid)
            self.send(303, "", headers=[("Set-Cookie", "SID=%s; Path=/" % sid), ("Location", "/list2?p=1")])
        elif path == "/service.php":
            Handler.last_service_request = data
            reply = b""
            if self.service_reply:
                with open(self.service_reply, "rb") as f:  # read per request: tests rewrite it
                    reply = f.read()
            self.send(200, reply, ctype="text/plain")
        elif path == "/to-echo":
            self.misbehave(path, self.query())
        else:
            self.send(404, "not found")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mails", required=True)
    ap.add_argument("--ports", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--service-reply", default="")
    ap.add_argument("--files", default="")
    a = ap.parse_args()
    Handler.site = Site(a.mails)
    Handler.files_dir = a.files
    Handler.service_reply = a.service_reply
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    servers = [plain]
    https_port = 0
    if a.cert:
        secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)
        secure.socket = ctx.wrap_socket(secure.socket, server_side=True)
        servers.append(secure)
        https_port = secure.server_address[1]
    for srv in servers:
        srv.daemon_threads = True
        threading.Thread(target=srv.serve_forever, daemon=True).start()
    tmp = a.ports + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d %d\n" % (plain.server_address[1], https_port))
    os.rename(tmp, a.ports)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
