"""A local SMTPS server for the mail tests: implicit TLS, login, optional refusals.

Each accepted message is saved as NNN.eml (the raw bytes) and NNN.json (envelope sender and
recipients). The chosen port is written to <dir>/port once the server listens.
"""
import argparse
import asyncio
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--refuse", action="append", default=[])
    args = ap.parse_args()
    refused = set(args.refuse)
    counter = [0]

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if address in ("", "<>") or address in refused:
                return "550 5.1.1 recipient refused"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            counter[0] += 1
            base = os.path.join(args.dir, "%03d" % counter[0])
            with open(base + ".eml.part", "wb") as f:
                f.write(envelope.original_content)
            with open(base + ".json", "w") as f:
                json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                           "login": session.auth_data.login.decode()
                           if session.auth_data else None}, f)
            os.rename(base + ".eml.part", base + ".eml")
            return "250 Message accepted"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(args.cert, args.key)

    async def serve():
        loop = asyncio.get_running_loop()
        handler = Handler()
        server = await loop.create_server(
            lambda: SMTP(handler, hostname="localhost", authenticator=authenticator,
                         auth_require_tls=False, auth_required=True, decode_data=False),
            "127.0.0.1", 0, ssl=ctx)
        port = server.sockets[0].getsockname()[1]
        with open(os.path.join(args.dir, "port.part"), "w") as f:
            f.write(str(port))
        os.rename(os.path.join(args.dir, "port.part"), os.path.join(args.dir, "port"))
        async with server:
            await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
