#!/usr/bin/env python3
"""An HTTPS server on loopback that counts full and resumed TLS handshakes.

It prints its port, then answers commands on standard input, one a line:
  counts            prints "full=F resumed=R dropped=D"
  drop N            closes the next N connections before their handshake
  cert CERT KEY     presents another certificate from now on (the session
                    ticket keys stay, so kept sessions still resume)
  quit              ends
With --no-resumption it issues no tickets, so every handshake is a full one;
with --hold it reads the request and answers nothing, holding the connection
open until the client closes it. Each connection has a thread of its own.
"""
import argparse
import socket
import ssl
import sys
import threading

RESPONSE = b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"


class Server:
    def __init__(self, context, hold):
        self.context = context
        self.hold = hold
        self.lock = threading.Lock()
        self.full = 0
        self.resumed = 0
        self.dropped = 0
        self.to_drop = 0
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4096)

    def port(self):
        return self.listener.getsockname()[1]

    def serve(self):
        while True:
            connection, _ = self.listener.accept()
            with self.lock:
                drop = self.to_drop > 0
                if drop:
                    self.to_drop -= 1
                    self.dropped += 1
            if drop:
                connection.close()
                continue
            threading.Thread(target=self.answer, args=(connection,), daemon=True).start()

    def answer(self, connection):
        connection.settimeout(None if self.hold else 5)
        try:
            with self.context.wrap_socket(connection, server_side=True) as tls:
                head = b""
                while b"\r\n\r\n" not in head:
                    chunk = tls.recv(4096)
                    if not chunk:
                        break
                    head += chunk
                with self.lock:
                    if tls.session_reused:
                        self.resumed += 1
                    else:
                        self.full += 1
                if self.hold:
                    while tls.recv(4096):
                        pass
                else:
                    tls.sendall(RESPONSE)
        except (OSError, ssl.SSLError):
            pass
        finally:
            connection.close()

    def counts(self):
        with self.lock:
            return f"full={self.full} resumed={self.resumed} dropped={self.dropped}"

    def drop(self, count):
        with self.lock:
            self.to_drop += count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cert")
    parser.add_argument("key")
    parser.add_argument("--no-resumption", action="store_true")
    parser.add_argument("--hold", action="store_true")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    if args.no_resumption:
        # TLS 1.3 resumes only from tickets: none are sent, and TLS 1.2 (whose
        # session IDs Python cannot turn off) is not offered.
        context.minimum_version = ssl.TLSVersion.TLSv1_3
        context.num_tickets = 0
    server = Server(context, args.hold)
    threading.Thread(target=server.serve, daemon=True).start()
    print(server.port(), flush=True)

    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "counts":
            print(server.counts(), flush=True)
        elif words[0] == "drop":
            server.drop(int(words[1]))
            print("ok", flush=True)
        elif words[0] == "cert":
            context.load_cert_chain(words[1], words[2])
            print("ok", flush=True)
        elif words[0] == "quit":
            break


if __name__ == "__main__":
    main()
