#!/usr/bin/python3
"""A mail server for the tests, on 127.0.0.1 (Debian's python3-aiosmtpd).

Writes each accepted mail to OUT/<n>.eml, preceded by one line "RCPT <addresses>" with the
envelope recipients, and prints "PORT <n>" once it listens.
"""
import argparse
import asyncio
import itertools
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--security", choices=["none", "starttls", "tls"], default="none")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    context = None
    if args.security != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    counter = itertools.count(1)
    refused = {address.lower() for address in args.refuse}

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if address.lower() in refused:
                return "550 5.1.1 mailbox unavailable"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            path = os.path.join(args.out, "%d.eml" % next(counter))
            with open(path + ".part", "wb") as f:
                f.write(b"RCPT " + ",".join(envelope.rcpt_tos).encode() + b"\r\n")
                f.write(envelope.original_content)
            os.rename(path + ".part", path)
            return "250 Message accepted"

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == args.user and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False)

    def factory():
        return SMTP(Handler(), hostname="localhost",
                    require_starttls=args.security == "starttls",
                    tls_context=context if args.security == "starttls" else None,
                    authenticator=authenticate if args.user else None,
                    auth_required=bool(args.user), auth_require_tls=False)

    async def serve():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(factory, "127.0.0.1", args.port,
                                          ssl=context if args.security == "tls" else None,
                                          reuse_address=True)
        print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
        await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    sys.exit(main())
