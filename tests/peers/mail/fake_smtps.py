#!/usr/bin/python3
# SMTPS fake (aiosmtpd): implicit TLS on a socket bound here to 127.0.0.1:0, AUTH required, PLAIN and
# LOGIN for USER/PASSWORD, XOAUTH2 for TOKEN. Each delivered message is written to OUT/<n>.eml with
# its envelope in OUT/<n>.json. Prints "port <n>" when listening.
#   fake_smtps.py CERT KEY OUT USER PASSWORD TOKEN
import asyncio, base64, json, os, socket, ssl, sys
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

cert, key, out, user, password, token = sys.argv[1:7]
count = 0

class Handler:
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        with open(os.path.join(out, "%d.eml" % count), "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(os.path.join(out, "%d.json" % count), "w") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                       "login": (session.login_data.decode() if isinstance(session.login_data, bytes) else session.login_data)}, f)
        return "250 OK"

    async def auth_XOAUTH2(self, server, args):
        blob = args[1] if len(args) > 1 else None
        if blob is None:
            response = await server.challenge_auth("")
            if response is None or not isinstance(response, bytes):
                return AuthResult(success=False, handled=False)
        else:
            response = base64.b64decode(blob)
        parts = dict(p.split("=", 1) for p in response.decode().split("\x01") if "=" in p)
        ok = parts.get("user") == user and parts.get("auth") == "Bearer " + token
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(user.encode(), b""))

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == user.encode() and auth_data.password == password.encode()
    return AuthResult(success=ok, auth_data=auth_data)

async def main():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    handler = Handler()
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(handler, authenticator=authenticator, auth_required=True, auth_require_tls=False),
        sock=sock, ssl=ctx)
    print("port %d" % sock.getsockname()[1], flush=True)
    await server.serve_forever()

asyncio.run(main())
