#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 that makes loopback look like a wide-area link, for the benchmarks.

usage: relay.py TARGET_PORT RTT_MS COUNT_FILE

Listens on a free port of 127.0.0.1 and prints it on the first line of standard output. Every
connection it accepts is relayed to 127.0.0.1:TARGET_PORT, each direction delayed by half the round
trip; the first bytes a client sends on a new connection wait one more round trip, as the TCP
handshake would make them. Bandwidth is not limited and bytes keep their order. COUNT_FILE holds the
number of connections accepted so far (written anew at each one). Stops on SIGTERM or SIGINT.
"""
import asyncio
import os
import signal
import socket
import sys


class Link:
    def __init__(self, target_port, rtt, count_file):
        self.target_port = target_port
        self.half = rtt / 2.0
        self.rtt = rtt
        self.count_file = count_file
        self.accepted = 0

    def count(self):
        self.accepted += 1
        temporary = self.count_file + ".new"
        with open(temporary, "w") as f:
            f.write("%d\n" % self.accepted)
        os.replace(temporary, self.count_file)

    async def pump(self, reader, writer, first_extra):
        """Copies reader to writer; what is read at t is written at t + half (+ first_extra once)."""
        loop = asyncio.get_running_loop()
        queue = asyncio.Queue()

        async def deliver():
            while True:
                due, data = await queue.get()
                if data is None:
                    break
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                writer.write(data)
                await writer.drain()
            if writer.can_write_eof():
                writer.write_eof()

        delivering = asyncio.ensure_future(deliver())
        extra = first_extra
        last_due = 0.0
        try:
            while True:
                data = await reader.read(256 * 1024)
                due = max(loop.time() + self.half + extra, last_due)
                extra = 0.0
                last_due = due
                await queue.put((due, data if data else None))
                if not data:
                    break
            await delivering
        except (ConnectionError, OSError):
            delivering.cancel()
            writer.close()

    async def serve(self, client_reader, client_writer):
        self.count()
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", self.target_port)
        except OSError:
            client_writer.close()
            return
        for w in (client_writer, server_writer):
            w.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        await asyncio.gather(
            self.pump(client_reader, server_writer, self.rtt),
            self.pump(server_reader, client_writer, 0.0),
            return_exceptions=True,
        )
        for w in (client_writer, server_writer):
            w.close()


async def main():
    target_port, rtt_ms, count_file = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    link = Link(target_port, rtt_ms / 1000.0, count_file)
    with open(count_file, "w") as f:
        f.write("0\n")
    server = await asyncio.start_server(link.serve, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    stop = asyncio.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        asyncio.get_running_loop().add_signal_handler(signum, stop.set)
    async with server:
        await stop.wait()


if __name__ == "__main__":
    asyncio.run(main())
