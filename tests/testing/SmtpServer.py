#!/usr/bin/python3
"""A small SMTP server for tests: a plain port and an implicit-TLS port on
127.0.0.1, AUTH LOGIN with the usual "Username:" / "Password:" prompts (allowed
on the plain port too), and every accepted mail stored as files in a spool
folder: mailN.envelope (lines "from ...", "to ...", "login ...") and then
mailN.eml (the data exactly as received, dot-stuffing undone).

When both ports listen, "<plain port> <tls port>" is written to the ready file.
"""
import argparse
import asyncio
import os
import signal
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class LoginPromptSmtp(SMTP):
    AuthLoginUsernameChallenge = "Username:"
    AuthLoginPasswordChallenge = "Password:"


class SpoolHandler:
    def __init__(self, spool):
        self.spool = spool
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.spool, "mail%d" % self.count)
        auth = session.auth_data
        login = auth.login.decode("latin-1") if isinstance(auth, LoginPassword) else ""
        with open(base + ".envelope", "w", encoding="latin-1") as f:
            f.write("from %s\n" % envelope.mail_from)
            for rcpt in envelope.rcpt_tos:
                f.write("to %s\n" % rcpt)
            f.write("login %s\n" % login)
        with open(base + ".part", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".part", base + ".eml")
        return "250 OK stored as mail%d" % self.count


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        if mechanism != "LOGIN" or not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        if auth_data.login == user.encode() and auth_data.password == password.encode():
            return AuthResult(success=True, auth_data=auth_data)
        # handled=False makes the server answer 535 itself.
        return AuthResult(success=False, handled=False)
    return authenticate


async def serve(args):
    handler = SpoolHandler(args.spool)
    authenticator = make_authenticator(args.user, args.password)

    def factory():
        return LoginPromptSmtp(handler, hostname="localhost", authenticator=authenticator,
                               auth_require_tls=False, auth_required=False, decode_data=False,
                               data_size_limit=args.max_data)

    loop = asyncio.get_running_loop()
    plain = await loop.create_server(factory, host="127.0.0.1", port=0)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    secure = await loop.create_server(factory, host="127.0.0.1", port=0, ssl=context)
    ports = (plain.sockets[0].getsockname()[1], secure.sockets[0].getsockname()[1])
    with open(args.ready + ".part", "w") as f:
        f.write("%d %d\n" % ports)
    os.rename(args.ready + ".part", args.ready)

    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    await stop.wait()
    plain.close()
    secure.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--spool", required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="secret")
    # Largest mail accepted, in bytes (0: any size; default: the library's 32 MiB).
    parser.add_argument("--max-data", type=int, default=33554432)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
