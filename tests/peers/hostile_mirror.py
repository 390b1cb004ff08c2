#!/usr/bin/env python3
"""A mirror that lies about its archives, for download tests.

Usage: hostile_mirror.py PORT LENGTH SEND LOG [STATUS [HEADER]]

Every GET, whatever its path or Range, is answered STATUS (default "200 OK")
with HEADER (one more header line, if given) and LENGTH in Content-Length
("none": no length, the body ends when the connection does), then SEND bytes
of filler ("all": until the client goes), then the connection is closed (by
the server after handle()). With the HEADER "Transfer-Encoding: chunked" the
filler goes in chunks, and a last chunk ends it. Each request line is
appended to LOG. Listens on 127.0.0.1:PORT until it is stopped.
"""
import socketserver
import sys

PORT, LENGTH, SEND, LOG = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
STATUS = sys.argv[5] if len(sys.argv) > 5 else "200 OK"
HEADER = sys.argv[6] if len(sys.argv) > 6 else ""
BLOCK = b"poison!\n" * 8192
CHUNKED = HEADER.lower() == "transfer-encoding: chunked"


class Liar(socketserver.StreamRequestHandler):
    def handle(self):
        line = self.rfile.readline()
        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
            pass
        if not line:  # a probe that only connected
            return
        with open(LOG, "ab") as log:
            log.write(line)
        head = "HTTP/1.1 " + STATUS + "\r\n"
        if HEADER:
            head += HEADER + "\r\n"
        if LENGTH != "none":
            head += "Content-Length: " + LENGTH + "\r\n"
        left = None if SEND == "all" else int(SEND)
        try:
            self.wfile.write((head + "Connection: close\r\n\r\n").encode())
            while left is None or left > 0:
                piece = BLOCK if left is None else BLOCK[:left]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if CHUNKED else piece)
                if left is not None:
                    left -= len(piece)
            if CHUNKED:
                self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


if __name__ == "__main__":
    with Server(("127.0.0.1", PORT), Liar) as server:
        server.serve_forever()
