#!/usr/bin/env python3
"""Serves a generated body for download timings (see fetch_file.cpp).

Usage: body_server.py PORT SIZE [CHUNK]

Every GET is answered 200 with SIZE bytes: with a Content-Length, or with
CHUNK given, chunked in chunks of CHUNK bytes. The body is made once, so the
server costs little beside the client it feeds. Listens on 127.0.0.1:PORT
until it is stopped.
"""
import socketserver
import sys

PORT, SIZE = int(sys.argv[1]), int(sys.argv[2])
CHUNK = int(sys.argv[3]) if len(sys.argv) > 3 else 0
PIECE = 1 << 20  # what one write sends
if CHUNK:
    HEAD = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
    chunk = b"%x\r\n%s\r\n" % (CHUNK, b"b" * CHUNK)
    BLOCK = chunk * (PIECE // CHUNK)
else:
    HEAD = b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % SIZE
    BLOCK = b"b" * PIECE


class Body(socketserver.StreamRequestHandler):
    def handle(self):
        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
            pass
        try:
            self.wfile.write(HEAD)
            left = SIZE
            while left >= PIECE:
                self.wfile.write(BLOCK)
                left -= PIECE
            if left:  # the rest, in chunks of its own when chunked
                tail = b"b" * left
                self.wfile.write(b"%x\r\n%s\r\n" % (left, tail) if CHUNK else tail)
            if CHUNK:
                self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


if __name__ == "__main__":
    with Server(("127.0.0.1", PORT), Body) as server:
        server.serve_forever()
