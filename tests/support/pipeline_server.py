#!/usr/bin/env python3
"""A web server on 127.0.0.1 for the tests of pipelined requests.

It serves the files below ROOT over HTTP/1.1 on PORT, keeping each connection, and answers the
requests of a connection strictly in order. What it does wrong on purpose is chosen by the options.
It writes one line per event to LOG (a connection counts from its first request, so that a probe
of the port is none):
  conn C            connection C sent its first request
  req C PATH N      the request for PATH came on C; N requests of C were unanswered then (it included)
  ans C PATH STATUS the answer went out
  close C           the server closed C
"""
import argparse
import os
import socket
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("root")
parser.add_argument("port", type=int)
parser.add_argument("log")
parser.add_argument("--hold", type=int, default=0,
                    help="on the first connection, answer only once this many requests are unanswered, or no "
                         "new one came for 0.2 s")
parser.add_argument("--close-after", type=int, default=0,
                    help="close the first connection once this many answers went out on it")
parser.add_argument("--connection-close-at", type=int, default=0,
                    help="the Nth answer of the first connection says Connection: close, and the connection goes")
parser.add_argument("--status-at", default="",
                    help="N:CODE: the Nth request of all is answered with CODE (and Retry-After: 0)")
args = parser.parse_args()

lock = threading.Lock()
counters = {"connections": 0, "requests": 0}
log_file = open(args.log, "a", buffering=1)


def log(line):
    with lock:
        log_file.write(line + "\n")


def answer_for(path, number):
    status_at = args.status_at.split(":") if args.status_at else None
    if status_at and int(status_at[0]) == number:
        code = int(status_at[1])
        return code, b"not now\n", [b"Retry-After: 0"]
    full = os.path.join(args.root, path.lstrip("/"))
    if os.path.isfile(full):
        with open(full, "rb") as f:
            return 200, f.read(), []
    return 404, b"<html><body>no such file</body></html>\n", [b"Content-Type: text/html"]


REASONS = {200: b"OK", 404: b"Not Found", 429: b"Too Many Requests", 503: b"Service Unavailable"}


def serve(conn):
    number = 0
    first = False
    buffer = b""
    pending = []
    answered = 0
    last_request = time.monotonic()
    conn.settimeout(0.05)
    try:
        while True:
            try:
                data = conn.recv(65536)
                if not data:
                    break
                buffer += data
                if number == 0:
                    with lock:
                        counters["connections"] += 1
                        number = counters["connections"]
                    first = number == 1
                    log("conn %d" % number)
            except socket.timeout:
                pass
            while b"\r\n\r\n" in buffer:
                head, buffer = buffer.split(b"\r\n\r\n", 1)
                line = head.split(b"\r\n", 1)[0].decode("latin-1")
                path = line.split(" ")[1]
                with lock:
                    counters["requests"] += 1
                    overall = counters["requests"]
                pending.append((path, overall))
                last_request = time.monotonic()
                log("req %d %s %d" % (number, path, len(pending)))
            if first and args.hold and len(pending) < args.hold and time.monotonic() - last_request < 0.2:
                continue
            while pending:
                path, overall = pending.pop(0)
                code, body, extra = answer_for(path, overall)
                answered += 1
                closing = first and args.connection_close_at == answered
                head = [b"HTTP/1.1 %d %s" % (code, REASONS.get(code, b"Status")),
                        b"Content-Length: %d" % len(body)] + extra
                if closing:
                    head.append(b"Connection: close")
                conn.sendall(b"\r\n".join(head) + b"\r\n\r\n" + body)
                log("ans %d %s %d" % (number, path, code))
                if closing or (first and args.close_after == answered):
                    raise ConnectionAbortedError
    except (ConnectionAbortedError, ConnectionResetError, BrokenPipeError):
        pass
    finally:
        if number:
            log("close %d" % number)
        conn.close()


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", args.port))
listener.listen(16)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
