#!/usr/bin/env python3
"""Serves the web build on 127.0.0.1: a file's .br or .gz twin goes out
instead of it, with its Content-Encoding, to a browser that accepts it.

usage: serve.py [--port N] FOLDER
"""

import argparse
import functools
import http.server
import os
import sys

# Most preferred first: brotli is the smaller.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """The encodings an Accept-Encoding header allows (q=0 refuses one)."""
    out = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = 1.0
        for p in params.split(";"):
            k, _, v = p.strip().partition("=")
            if k == "q":
                try:
                    q = float(v)
                except ValueError:
                    q = 0.0
        if name and q > 0:
            out.add(name.strip().lower())
    return out


class Handler(http.server.SimpleHTTPRequestHandler):
    """Quiet unless told otherwise (the test serves with it too)."""
    quiet = False

    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".json": "application/json"})

    def log_message(self, *args):
        if not self.quiet:
            super().log_message(*args)

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isfile(path):
            allowed = accepted(self.headers.get("Accept-Encoding"))
            for name, suffix in ENCODINGS:
                packed = path + suffix
                if (name in allowed or "*" in allowed) and os.path.isfile(packed):
                    return self.send_packed(path, packed, name)
        return super().send_head()

    def send_packed(self, path, packed, encoding):
        f = open(packed, "rb")
        try:
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", encoding)
            self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return f
        except Exception:
            f.close()
            raise


def main():
    ap = argparse.ArgumentParser(description="Serves the web build on 127.0.0.1.")
    ap.add_argument("--port", type=int, default=8000)
    ap.add_argument("folder")
    args = ap.parse_args()
    if not 0 <= args.port <= 65535:
        print(f"serve.py: --port {args.port}: expected 0 to 65535", file=sys.stderr)
        return 2
    if not os.path.isfile(os.path.join(args.folder, "index.html")):
        print(f"serve.py: {args.folder}: no index.html (run make web first)", file=sys.stderr)
        return 2
    handler = functools.partial(Handler, directory=args.folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    except OSError as e:
        print(f"serve.py: port {args.port}: {e.strerror}", file=sys.stderr)
        return 1
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
