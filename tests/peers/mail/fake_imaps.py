#!/usr/bin/python3
# IMAPS fake: greeting, CAPABILITY, LOGIN, AUTHENTICATE XOAUTH2, NOOP, LOGOUT over implicit TLS on
# 127.0.0.1:0. Prints "port <n>" when listening.   fake_imaps.py CERT KEY USER PASSWORD TOKEN
import asyncio, base64, socket, ssl, sys

cert, key, user, password, token = sys.argv[1:6]

async def session(reader, writer):
    def send(line):
        writer.write(line.encode() + b"\r\n")
    send("* OK [CAPABILITY IMAP4rev1 AUTH=XOAUTH2 SASL-IR] fake ready")
    authed = False
    while True:
        raw = await reader.readline()
        if not raw:
            break
        words = raw.decode(errors="replace").strip().split(" ")
        tag, cmd = words[0], (words[1].upper() if len(words) > 1 else "")
        if cmd == "CAPABILITY":
            send("* CAPABILITY IMAP4rev1 AUTH=XOAUTH2 SASL-IR")
            send(tag + " OK done")
        elif cmd == "LOGIN":
            args = [w.strip('"') for w in words[2:4]]
            authed = args == [user, password]
            send(tag + (" OK logged in" if authed else " NO [AUTHENTICATIONFAILED] bad login"))
        elif cmd == "AUTHENTICATE" and len(words) > 2 and words[2].upper() == "XOAUTH2":
            blob = words[3] if len(words) > 3 else None
            if blob is None:
                send("+ ")
                await writer.drain()
                blob = (await reader.readline()).decode().strip()
            text = base64.b64decode(blob).decode(errors="replace")
            parts = dict(p.split("=", 1) for p in text.split("\x01") if "=" in p)
            authed = parts.get("user") == user and parts.get("auth") == "Bearer " + token
            send(tag + (" OK authenticated" if authed else " NO [AUTHENTICATIONFAILED] bad token"))
        elif cmd == "NOOP":
            send(tag + (" OK noop" if authed else " BAD not logged in"))
        elif cmd == "LOGOUT":
            send("* BYE")
            send(tag + " OK bye")
            await writer.drain()
            break
        else:
            send(tag + " BAD unknown")
        await writer.drain()
    writer.close()

async def main():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    server = await asyncio.start_server(session, sock=sock, ssl=ctx)
    print("port %d" % sock.getsockname()[1], flush=True)
    await server.serve_forever()

asyncio.run(main())
