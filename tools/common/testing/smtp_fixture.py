#!/usr/bin/python3
"""A local SMTP server for the e-mail sender's tests.

smtp_fixture.py MODE CERT KEY DIR: MODE is "plain" (no TLS, login offered
in the clear), "starttls" or "smtps". The server listens on a port of
127.0.0.1 the kernel chooses and writes it to DIR/port; each message it
takes is written to DIR/mail_N.txt (envelope, login, TLS, then the data);
each login attempt is appended to DIR/logins. Recipients beginning with
"refused" are refused; the one login accepted is mailer / S3cret!.
"""
import asyncio
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

MODE, CERT, KEY, OUT = sys.argv[1:5]


def write_atomically(name, data):
    path = os.path.join(OUT, name)
    with open(path + ".tmp", "wb") as stream:
        stream.write(data)
    os.rename(path + ".tmp", path)


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, options):
        if address.startswith("refused"):
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        tls = server.transport.get_extra_info("sslcontext") is not None
        login = session.auth_data.login.decode() if session.authenticated else ""
        head = "MAIL FROM: %s\n" % envelope.mail_from
        head += "".join("RCPT TO: %s\n" % rcpt for rcpt in envelope.rcpt_tos)
        head += "LOGIN: %s\nTLS: %s\n\n" % (login, "yes" if tls else "no")
        write_atomically("mail_%d.txt" % self.count, head.encode() + envelope.original_content)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    with open(os.path.join(OUT, "logins"), "a") as stream:
        stream.write(mechanism + "\n")
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login == b"mailer"
          and auth_data.password == b"S3cret!")
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


async def main():
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(CERT, KEY)
    handler = Handler()
    loop = asyncio.get_running_loop()

    def factory():
        return SMTP(handler, hostname="localhost", loop=loop,
                    tls_context=context if MODE == "starttls" else None,
                    authenticator=authenticator, auth_require_tls=MODE != "plain")

    server = await loop.create_server(factory, "127.0.0.1", 0,
                                      ssl=context if MODE == "smtps" else None)
    write_atomically("port", str(server.sockets[0].getsockname()[1]).encode())
    await server.serve_forever()


asyncio.run(main())
