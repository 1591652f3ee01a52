#!/usr/bin/env python3
"""An HTTPS server on loopback for the download tests.

Usage: https_test_server.py WORK_FOLDER

Makes a test certificate authority and a server certificate for 127.0.0.1 with openssl in
WORK_FOLDER, serves the files of WORK_FOLDER/files, appends each request's path to
WORK_FOLDER/requests.log and prints the port it listens on as its first line.

Paths:
  /files/NAME            the file, status 200
  /gzip/NAME             the file gzip-compressed, with content-encoding gzip
  /bad-gzip              content-encoding gzip over bytes that are not gzip
  /truncated/NAME        the file, then the connection closes 1000 bytes short
  /chunked-trailer/NAME  the file in chunks of 5000 bytes, then a trailer header
  /status/CODE           that status with an empty body
  /stall/headers         nothing at all for 20 s
  /stall/body            headers and a first part of the body, then nothing for 20 s
  /redirect/N/REST       N redirects in a row (each with a short body), then /REST
  /to-http/REST          a redirect to http://.../REST
  /empty-location/NAME   status 302 with an empty location header and the file as its body
  /headers               the request's headers as the body
"""

import gzip
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time


def make_certificates(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-subj", "/CN=Quorvane test CA", "-keyout", "ca.key", "-out", "ca.pem")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", "server.key", "-out", "server.csr")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem")


class Handler(http.server.BaseHTTPRequestHandler):
    work_folder = ""
    log_lock = threading.Lock()

    def log_message(self, format, *args):
        pass

    def log_request_path(self):
        with self.log_lock:
            with open(os.path.join(self.work_folder, "requests.log"), "a") as log:
                log.write(self.path + "\n")

    def read_file(self, name):
        path = os.path.join(self.work_folder, "files", os.path.basename(name))
        with open(path, "rb") as f:
            return f.read()

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for key, value in headers:
            self.send_header(key, value)
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        # A body, as many servers send one, that the client must not take for the file.
        self.reply(302, b"moved to " + location.encode(), [("Location", location)])

    def do_GET(self):
        self.log_request_path()
        parts = self.path.lstrip("/").split("/", 1)
        route, rest = parts[0], parts[1] if len(parts) > 1 else ""
        host = "127.0.0.1:%d" % self.server.server_address[1]
        try:
            if route == "files":
                self.reply(200, self.read_file(rest))
            elif route == "gzip":
                self.reply(200, gzip.compress(self.read_file(rest)),
                           [("Content-Encoding", "gzip")])
            elif route == "bad-gzip":
                self.reply(200, b"these bytes are not gzip" * 10, [("Content-Encoding", "gzip")])
            elif route == "truncated":
                body = self.read_file(rest)
                self.send_response(200)
                self.send_header("Content-Length", str(len(body) + 1000))
                self.end_headers()
                self.wfile.write(body)
                self.wfile.flush()
                self.close_connection = True
            elif route == "chunked-trailer":
                body = self.read_file(rest)
                self.wfile.write(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                                 b"Trailer: X-Check\r\nConnection: close\r\n\r\n")
                for start in range(0, len(body), 5000):
                    chunk = body[start:start + 5000]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.write(b"0\r\nX-Check: done\r\n\r\n")
                self.close_connection = True
            elif route == "slow":
                # Half the body, a pause in which the test can act, then the rest.
                body = self.read_file(rest)
                half = len(body) // 2
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[:half])
                self.wfile.flush()
                time.sleep(2)
                self.wfile.write(body[half:])
            elif route == "stall":
                if rest == "body":
                    self.send_response(200)
                    self.send_header("Content-Length", "100000")
                    self.end_headers()
                    self.wfile.write(b"s" * 1000)
                    self.wfile.flush()
                time.sleep(20)
                self.close_connection = True
            elif route == "status":
                self.reply(int(rest))
            elif route == "redirect":
                count, target = rest.split("/", 1)
                if int(count) > 1:
                    self.redirect("https://%s/redirect/%d/%s" % (host, int(count) - 1, target))
                else:
                    self.redirect("https://%s/%s" % (host, target))
            elif route == "empty-location":
                self.reply(302, self.read_file(rest), [("Location", "")])
            elif route == "to-http":
                self.redirect("http://%s/%s" % (host, rest))
            elif route == "headers":
                self.reply(200, str(self.headers).encode())
            else:
                self.reply(404, b"no such route")
        except FileNotFoundError:
            self.reply(404, b"no such file")


def main():
    work_folder = sys.argv[1]
    os.makedirs(os.path.join(work_folder, "files"), exist_ok=True)
    make_certificates(work_folder)
    Handler.work_folder = work_folder
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(work_folder, "server.pem"),
                            os.path.join(work_folder, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
