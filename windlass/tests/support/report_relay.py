"""Runs a test-support script for a Windows test under Wine, which cannot read the output of
a Unix program it starts nor wait for its end: this relay connects back to a loopback port
of the test, sends every line the script prints as "out LINE" and its exit status as
"exit N", and ends the script when the test closes the link (or is gone).

    python3 report_relay.py PORT SCRIPT [ARG ...]
"""

import os
import signal
import socket
import subprocess
import sys
import threading


def main():
    port, script, args = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    link = socket.create_connection(("127.0.0.1", port))
    child = subprocess.Popen([sys.executable, script, *args], stdout=subprocess.PIPE)

    def end_when_closed():
        try:
            while link.recv(1024):
                pass
        except OSError:
            pass
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(10)
            except subprocess.TimeoutExpired:
                child.kill()
        os._exit(0)

    threading.Thread(target=end_when_closed, daemon=True).start()
    try:
        for line in child.stdout:
            link.sendall(b"out " + line.rstrip(b"\r\n") + b"\n")
        link.sendall(b"exit %d\n" % child.wait())
        # The test reads to the end, then closes the link, which ends this relay.
        link.shutdown(socket.SHUT_WR)
        threading.Event().wait(60)
    except OSError:
        pass
    if child.poll() is None:
        child.kill()


if __name__ == "__main__":
    main()
