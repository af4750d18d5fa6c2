#!/usr/bin/env python3
"""The web page in headless Chromium, played in real time to its end.

Serves the build folder on 127.0.0.1, opens the page with ?autostart and
drives Chromium over --remote-debugging-pipe (standard library only). While
the demo plays it records the program's scene reports, the audio callback's
progress against the Web Audio clock, and a copy of the canvas in every
scene. Afterwards it checks them, against the capture tool's frames where the
picture does not depend on the clock. Pictures are kept in BUILD/test-web/.
"""

import argparse
import base64
import fcntl
import functools
import http.server
import json
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve as serve_py  # noqa: E402


def open_standard_fds():
    """/dev/null wherever 0, 1 or 2 is closed: else the next pipe or socket
    takes the number, and a browser started later reads or writes it as its
    standard stream."""
    for fd in (0, 1, 2):
        try:
            os.fstat(fd)
        except OSError:
            os.open(os.devnull, os.O_RDWR)  # the lowest free number: fd


open_standard_fds()

TICK_RATE = 70.0  # player ticks per second of output
TICK_FRAMES = 630
RATE_TOLERANCE = 0.02
GRAB_DELAY = 1.5  # seconds into a scene before its picture is taken
SCENE_TIME_TOLERANCE = 0.5  # seconds, scene start against the song's timing
SYNC_LIMIT = 30.0  # ms between a scene's first picture and the sound of its first tick
SYNC_TARGET = 20.0
# The goals with the CPU slowed THROTTLE times (a mid-range phone): 60 fps in
# every scene, room in the heaviest pass, each cut on its beat.
THROTTLE = 4
FRAME_P95_LIMIT = 17.5  # ms, frame interval
WORK_P95_LIMIT = {5: 12.0}  # ms, a scene's work per pass
THROTTLED_SYNC_LIMIT = 20.0
REACH_THROTTLE = 6  # Chromium's low-end mobile preset: printed, not checked
WIRE_LIMIT = 6 * 1000 * 1000  # bytes of syksy.wasm on the wire, compressed


# --- PNG, enough for the capture tool's and the canvas's pictures ---------

def png_read(data):
    """(width, height, channels, bytes) of an 8-bit, non-interlaced PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0 and colour in (2, 6), "unsupported PNG"
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    out = bytearray(height * stride)
    prev = bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif f == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif f == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif f == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = prev[i]
                c = prev[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return width, height, channels, bytes(out)


def rgb_rows(png):
    """Rows of (r, g, b) tuples."""
    w, h, ch, px = png
    return [[tuple(px[(y * w + x) * ch:(y * w + x) * ch + 3]) for x in range(w)] for y in range(h)]


# --- Chromium over a pipe ---------------------------------------------------

class Browser:
    def __init__(self, args):
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()

        def fds():
            # Out of the way first: either end may itself be 3 or 4.
            r = fcntl.fcntl(to_child_r, fcntl.F_DUPFD, 10)
            w = fcntl.fcntl(from_child_w, fcntl.F_DUPFD, 10)
            os.dup2(r, 3)
            os.dup2(w, 4)

        # The pipe ends are close-on-exec; their copies at 3 and 4 are not.
        self.proc = subprocess.Popen(args + ["--remote-debugging-pipe"], preexec_fn=fds,
                                     close_fds=False, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buf = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        os.write(self.to_child, json.dumps(msg).encode() + b"\0")
        return self.next_id

    def _read(self, timeout):
        r, _, _ = select.select([self.from_child], [], [], timeout)
        if not r:
            return False
        chunk = os.read(self.from_child, 1 << 20)
        if not chunk:
            raise RuntimeError("Chromium closed its pipe")
        self.buf += chunk
        while b"\0" in self.buf:
            msg, self.buf = self.buf.split(b"\0", 1)
            self.events.append(json.loads(msg))
        return True

    def call(self, method, params=None, session=True, timeout=60):
        want = self.send(method, params, session)
        end = time.monotonic() + timeout
        while True:
            for i, m in enumerate(self.events):
                if m.get("id") == want:
                    del self.events[i]
                    if "error" in m:
                        raise RuntimeError(f"{method}: {m['error']}")
                    return m["result"]
            left = end - time.monotonic()
            if left <= 0:
                raise TimeoutError(method)
            self._read(left)

    def pump(self, timeout):
        """Waits up to timeout for messages; returns and clears the events."""
        self._read(timeout)
        while self._read(0):
            pass
        out = [m for m in self.events if "id" not in m]
        self.events = [m for m in self.events if "id" in m]
        return out

    def evaluate(self, expr):
        r = self.call("Runtime.evaluate", {"expression": expr, "returnByValue": True})
        if "exceptionDetails" in r:
            raise RuntimeError(f"page: {r['exceptionDetails'].get('text')} in {expr[:60]}")
        return r["result"].get("value")

    def close(self):
        try:
            self.send("Browser.close", session=False)
            self.proc.wait(timeout=10)
        except Exception:
            self.proc.kill()
            self.proc.wait()


def serve(folder):
    """The page's own server (web/serve.py), on a free port."""
    class Quiet(serve_py.Handler):
        quiet = True

    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# --- The run ----------------------------------------------------------------

# One expression per poll: clocks, the callback's frames, the music position.
POLL = """JSON.stringify((() => {
  const m = window.Module || {}, ctx = m.audioContext;
  const live = window.syksyState === 'running' && m._syksy_audio_frames;
  return {now: performance.now(), state: window.syksyState, scene: window.syksyScene,
          ctx: ctx ? ctx.currentTime : null, ctxState: ctx ? ctx.state : null,
          latency: ctx ? (ctx.outputLatency || 0) : null,
          output: ctx && ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null,
          rate: ctx ? ctx.sampleRate : null,
          frames: live ? m._syksy_audio_frames() : null,
          position: live ? m._syksy_position() : null};
})())"""

# The program's own 640x480 picture: the canvas on the screen has the
# screen's pixels.
GRAB = """JSON.stringify({scene: window.syksyScene, state: window.syksyState,
  position: window.syksyState === 'running' ? Module._syksy_position() : null,
  png: window.syksyPicture ? syksyPicture() : document.getElementById('canvas').toDataURL('image/png')})"""


def chromium_args(profile):
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        raise SystemExit("chromium is not installed")
    return [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-background-timer-throttling",
            "--disable-renderer-backgrounding", "--autoplay-policy=no-user-gesture-required",
            f"--user-data-dir={profile}", "--window-size=1320,1100", "about:blank"]


def open_page(browser, url):
    target = browser.call("Target.createTarget", {"url": "about:blank"}, session=False)
    browser.session = browser.call("Target.attachToTarget",
                                   {"targetId": target["targetId"], "flatten": True},
                                   session=False)["sessionId"]
    browser.call("Runtime.enable")
    browser.call("Page.enable")
    browser.call("Page.bringToFront")
    browser.call("Emulation.setFocusEmulationEnabled", {"enabled": True})  # keys reach the page
    browser.call("Page.navigate", {"url": url})


def console_text(ev):
    """The text of a console call or an exception, or None."""
    if ev.get("method") == "Runtime.consoleAPICalled":
        p = ev["params"]
        return p["type"], " ".join(str(a.get("value", a.get("description", ""))) for a in p["args"])
    if ev.get("method") == "Runtime.exceptionThrown":
        d = ev["params"]["exceptionDetails"]
        return "exception", d.get("exception", {}).get("description", d.get("text"))
    return None


def quit_early(build, how):
    """Starts the page (by a click, or ?autostart for the key), and once the
    opening picture shows holds Escape or the left mouse button on the canvas.
    Returns what the page said and did."""
    server = serve(build)
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    if how == "escape":
        url += "?autostart"
    profile = tempfile.mkdtemp(prefix="syksy-chromium-")
    browser = Browser(chromium_args(profile))
    seen = {"console": [], "cover": None}

    def wait(cond, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for ev in browser.pump(0.1):
                t = console_text(ev)
                if t:
                    seen["console"].append(t)
            if cond():
                return True
        return False

    state = lambda: browser.evaluate("window.syksyState || null")
    try:
        open_page(browser, url)
        if how == "mouse":
            wait(lambda: state() == "ready", 60)
            seen["cover"] = browser.evaluate(
                "document.querySelector('#cover h1').textContent + ' / ' + "
                "document.getElementById('status').textContent")
            for kind in ("mousePressed", "mouseReleased"):
                browser.call("Input.dispatchMouseEvent",
                             {"type": kind, "x": 660, "y": 500, "button": "left", "clickCount": 1})
        started = wait(lambda: any(t == "syksy scene 1 position 0" or t.startswith("syksy scene 1 ")
                                   for _, t in seen["console"]), 60)
        time.sleep(0.5)
        if how == "escape":
            key = {"key": "Escape", "code": "Escape", "windowsVirtualKeyCode": 27,
                   "nativeVirtualKeyCode": 27}
            browser.call("Input.dispatchKeyEvent", dict(key, type="rawKeyDown"))
            time.sleep(0.3)
            browser.call("Input.dispatchKeyEvent", dict(key, type="keyUp"))
        else:
            box = browser.evaluate("JSON.stringify(document.getElementById('canvas').getBoundingClientRect())")
            box = json.loads(box)
            x, y = box["x"] + box["width"] / 2, box["y"] + box["height"] / 2
            browser.call("Input.dispatchMouseEvent", {"type": "mousePressed", "x": x, "y": y,
                                                      "button": "left", "clickCount": 1})
            time.sleep(0.3)
            browser.call("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": x, "y": y,
                                                      "button": "left", "clickCount": 1})
        seen["ended"] = wait(lambda: state() == "ended", 15)
        wait(lambda: False, 0.5)
        seen["started"] = started
        seen["exit"] = browser.evaluate("window.syksyExit === undefined ? null : window.syksyExit")
        seen["records"] = json.loads(browser.evaluate(RECORDS))
        g = json.loads(browser.evaluate(GRAB))
        seen["picture"] = base64.b64decode(g["png"].split(",", 1)[1])
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    return seen


RECORDS = """JSON.stringify({scenes: window.syksyScenes, frames: window.syksyFrames,
  audio: Module.syksyAudioLog, orders: Module.syksyOrderLog,
  after: !document.getElementById('after').classList.contains('hidden'),
  links: [...document.querySelectorAll('#after a')].map(a => [a.textContent, a.getAttribute('href')]),
  bar: document.querySelector('#bar div').style.width})"""


def play(build, out, seconds_limit, throttle=1, grabs=True):
    server = serve(build)
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html?autostart"
    profile = tempfile.mkdtemp(prefix="syksy-chromium-")
    browser = Browser(chromium_args(profile))
    log = {"console": [], "polls": [], "scenes": [], "grabs": {}, "page_shots": [], "throttle": throttle}
    try:
        open_page(browser, url)
        if throttle != 1:
            browser.call("Emulation.setCPUThrottlingRate", {"rate": throttle})
        start = time.monotonic()
        due = {}  # scene -> when to grab its picture
        next_poll = 0
        while True:
            now = time.monotonic()
            if now - start > seconds_limit:
                log["timeout"] = True
                log["records"] = json.loads(browser.evaluate(RECORDS))
                break
            for ev in browser.pump(0.05):
                if ev.get("method") == "Runtime.consoleAPICalled":
                    p = ev["params"]
                    text = " ".join(str(a.get("value", a.get("description", ""))) for a in p["args"])
                    log["console"].append({"t": p["timestamp"], "type": p["type"], "text": text})
                    m = re.fullmatch(r"syksy scene (\d+) position (-?\d+)", text)
                    if m:
                        scene, pos = int(m[1]), int(m[2])
                        poll = json.loads(browser.evaluate(POLL))
                        log["scenes"].append({"scene": scene, "position": pos, "wall": p["timestamp"],
                                              "ctx": poll.get("ctx"), "frames": poll.get("frames")})
                        if scene >= 1 and grabs:
                            due[scene] = time.monotonic() + GRAB_DELAY
                elif ev.get("method") == "Runtime.exceptionThrown":
                    d = ev["params"]["exceptionDetails"]
                    log["console"].append({"t": 0, "type": "exception",
                                           "text": d.get("exception", {}).get("description", d.get("text"))})
            for scene, when in list(due.items()):
                if time.monotonic() >= when:
                    del due[scene]
                    g = json.loads(browser.evaluate(GRAB))
                    png = base64.b64decode(g.pop("png").split(",", 1)[1])
                    name = f"scene-{scene}.png"
                    with open(os.path.join(out, name), "wb") as f:
                        f.write(png)
                    g["file"] = name
                    log["grabs"][scene] = g
                    if scene in (1, 5):  # the whole page too: the scaling and the scan lines
                        shot = browser.call("Page.captureScreenshot", {"format": "png"})
                        page_name = f"page-scene-{scene}.png"
                        with open(os.path.join(out, page_name), "wb") as f:
                            f.write(base64.b64decode(shot["data"]))
                        log["page_shots"].append(page_name)
            if time.monotonic() >= next_poll:
                next_poll = time.monotonic() + 0.5
                poll = json.loads(browser.evaluate(POLL))
                log["polls"].append(poll)
                if poll.get("state") in ("ended", "failed"):
                    # A moment for the last console lines, then a last look.
                    for ev in browser.pump(1.0):
                        if ev.get("method") == "Runtime.consoleAPICalled":
                            p = ev["params"]
                            text = " ".join(str(a.get("value", "")) for a in p["args"])
                            log["console"].append({"t": p["timestamp"], "type": p["type"], "text": text})
                    log["exit"] = browser.evaluate("window.syksyExit === undefined ? null : window.syksyExit")
                    log["records"] = json.loads(browser.evaluate(RECORDS))
                    if grabs:
                        g = json.loads(browser.evaluate(GRAB))
                        with open(os.path.join(out, "after-exit.png"), "wb") as f:
                            f.write(base64.b64decode(g["png"].split(",", 1)[1]))
                    break
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    return log


def fit_slope(xs, ys):
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else 0.0


def capture(tool, out, positions):
    folder = os.path.join(out, "capture")
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([tool, "--out", folder, "--quiet", "--lang", "en", "--at",
                    ",".join(str(p) for p in positions)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return folder, read_timeline(folder)


def read_timeline(folder):
    """(frame, ms, position, scene) per presented frame of a capture."""
    timeline = []
    with open(os.path.join(folder, "timeline.tsv")) as f:
        next(f)
        for line in f:
            frame, ms, pos, scene = line.rstrip("\n").split("\t")[:4]
            timeline.append((int(frame), int(ms), int(pos), int(scene)))
    return timeline


# --- Checks -----------------------------------------------------------------

class Checks:
    def __init__(self):
        self.passed = self.failed = 0

    def __call__(self, ok, what):
        print(("ok    " if ok else "FAIL  ") + what)
        if ok:
            self.passed += 1
        else:
            self.failed += 1
        return ok


def throttled_goals(check, goal, log, label):
    """A throttled play: to its end with the sound unbroken (check), and the
    phone-class goals (goal)."""
    starved_check(check, log, label)
    check(log.get("exit") == 0 and not log.get("timeout"), f"{label}: the demo plays to its end")
    sync_checks(goal, log, label, limit=THROTTLED_SYNC_LIMIT)
    frame_figures(goal, log, label, enforce=True)


class Held:
    """Checks kept to be told later: a throttled try that may be played again."""

    def __init__(self):
        self.results = []

    def __call__(self, ok, what):
        self.results.append((ok, what))
        return ok

    def missed(self):
        return [what for ok, what in self.results if not ok]


class Targets:
    """The throttled run's goals: checks when enforced, else figures whose
    misses are printed and counted without failing the run."""

    def __init__(self, check, enforce):
        self.check, self.enforce, self.missed = check, enforce, 0

    def __call__(self, ok, what):
        if self.enforce:
            return self.check(ok, what)
        print(("ok    " if ok else "MISS  ") + what)
        self.missed += 0 if ok else 1
        return ok


def picture_checks(check, scene, canvas, expected):
    """canvas: rows of the 640x480 canvas; expected: the capture's 320x240 rows or None."""
    odd_black = all(p == (0, 0, 0) for y in range(1, 480, 2) for p in canvas[y])
    check(odd_black, f"scene {scene}: every odd canvas row is black")
    doubled = all(canvas[y][2 * x] == canvas[y][2 * x + 1] for y in range(0, 480, 2) for x in range(320))
    check(doubled, f"scene {scene}: every frame pixel is doubled across")
    fb = [[canvas[2 * y][2 * x] for x in range(320)] for y in range(240)]
    px = [p for row in fb for p in row]
    n = len(px)

    def share(pred):
        return sum(1 for p in px if pred(p)) / n

    lit = share(lambda p: p != (0, 0, 0))
    if expected is not None:
        same = sum(1 for y in range(240) for x in range(320) if fb[y][x] == expected[y][x])
        check(same == n, f"scene {scene}: the picture equals the capture's frame ({same}/{n} pixels)")
    if scene == 2:
        check(lit > 0.9 and share(lambda p: p[1] > p[0] and p[1] > p[2]) > 0.3,
              f"scene {scene}: green footage fills the frame (lit {lit:.2f})")
    elif scene == 4:
        masked = share(lambda p: p[2] == 0 and (p[0] == 0 or p[1] == 0))
        check(masked > 0.85, f"scene {scene}: one colour channel only, red or green ({masked:.2f})")
    elif scene == 5:
        blue = share(lambda p: p[0] == 0 and p[1] == 0 and p[2] > 0)
        tree = share(lambda p: p[1] > p[2])
        check(blue > 0.2 and tree > 0.03,
              f"scene {scene}: the tree stands over the blue footage (blue {blue:.2f}, tree {tree:.2f})")
    elif scene == 7:
        runs = sum(1 for y in range(240) for x in range(319) if fb[y][x] == fb[y][x + 1]) / (240 * 319)
        check(lit > 0.5 and runs > 0.6, f"scene {scene}: a mosaic of flat cells ({runs:.2f} of neighbours equal)")
    elif scene == 8:
        grey = share(lambda p: p[0] == p[1] == p[2])
        check(0.4 < grey < 0.995, f"scene {scene}: the insect over grey footage (grey {grey:.2f})")
    elif scene in (3, 6):
        # Footage as it is or inverted (greens turn purple); scene 6 also black.
        green = share(lambda p: p[1] > p[0] and p[1] > p[2])
        purple = share(lambda p: p[0] > p[1] and p[2] > p[1])
        black = 1 - lit
        ok = green > 0.3 or purple > 0.3 if scene == 3 else black > 0.9 or purple > 0.3
        check(ok, f"scene {scene}: footage, inverted{' or black' if scene == 6 else ''} "
                  f"(green {green:.2f}, purple {purple:.2f}, black {black:.2f})")


def percentile(values, q):
    v = sorted(values)
    return v[min(len(v) - 1, int(q * len(v)))] if v else float("nan")


def cut_offsets(log):
    """[(scene, ms)]: each scene's first picture against the sound of its
    first tick, from the buffers' scheduled times, the Web Audio clock and
    its output latency: nothing of the program's own estimate of what is
    heard. Scene 1 is the music's start. None without the records."""
    rec = log.get("records") or {}
    polls = [p for p in log["polls"] if p.get("ctxState") == "running" and p.get("ctx")]
    if not (len(polls) > 20 and rec.get("audio") and rec.get("orders")):
        return None, None
    # Performance time -> context time. The two clocks drift apart by a few
    # parts in ten thousand, not steadily, and the context's advances in
    # steps: a line through the readings of the seconds around each moment.
    def to_perf(ctx_time):
        near = sorted(polls, key=lambda p: abs(p["ctx"] - ctx_time))[:12]
        b = fit_slope([p["now"] for p in near], [p["ctx"] for p in near])
        a = sum(p["ctx"] - b * p["now"] for p in near) / len(near)
        return (ctx_time - a) / b

    latency = sorted(p["latency"] for p in polls)[len(polls) // 2]
    audio = rec["audio"]  # [first frame, context start, ...] in order
    first_of = {}
    for order, frame in rec["orders"]:
        first_of.setdefault(order, frame)
    out = []
    for r in rec["scenes"]:
        if r["scene"] < 1 or r["shown"] is None or r["position"] // 100 not in first_of:
            continue
        frame = first_of[r["position"] // 100]
        buf = max((x for x in audio if x[0] <= frame), key=lambda x: x[0])
        heard_ctx = buf[1] + (frame - buf[0]) / 44100 + latency
        out.append((r["scene"], r["shown"] - to_perf(heard_ctx)))
    return out, latency


def sync_checks(check, log, label, limit=SYNC_LIMIT):
    """Each scene change (2 to 9) on the screen within `limit` ms of its sound."""
    offsets, latency = cut_offsets(log)
    if not check(offsets is not None, f"{label}: the audio clock and the buffers were recorded"):
        return
    rec = log["records"]
    worst = 0.0
    for scene, delta in offsets:
        position = next(r["position"] for r in rec["scenes"] if r["scene"] == scene)
        if scene == 1:  # the music's start, while the output itself starts: shown only
            print(f"{label}: scene 1 shows {delta:+.1f} ms from the sound of the song's first tick")
            continue
        worst = max(worst, abs(delta))
        check(abs(delta) <= limit,
              f"{label}: scene {scene} shows {delta:+.1f} ms from the sound of order "
              f"{position // 100}'s first tick (limit {limit:.0f}, target {SYNC_TARGET:.0f})")
    print(f"{label}: worst scene change {worst:.1f} ms from its sound (output latency {latency * 1000:.0f} ms)")


def frame_figures(check, log, label, enforce):
    """Work per pass and frame intervals per scene; at enforce, scenes 1-8
    must hold 60 fps (interval p95 within FRAME_P95_LIMIT) and scene 5's
    work stay within WORK_P95_LIMIT."""
    frames = (log.get("records") or {}).get("frames") or []
    print(f"{label}: scene  frames  work median/p95 ms  interval median/p95 ms")
    for scene in range(1, 10):
        f = [x for x in frames if x[0] == scene]
        if not f:
            continue
        work = [x[2] for x in f]
        interval = [x[1] for x in f]
        line = (f"{label}:   {scene}    {len(f):5d}   {percentile(work, 0.5):6.2f} {percentile(work, 0.95):6.2f}"
                f"        {percentile(interval, 0.5):6.2f} {percentile(interval, 0.95):6.2f}")
        print(line)
        if enforce and scene <= 8:
            check(percentile(interval, 0.95) <= FRAME_P95_LIMIT,
                  f"{label}: scene {scene} at 60 fps (interval p95 {percentile(interval, 0.95):.1f} ms, "
                  f"limit {FRAME_P95_LIMIT})")
        if enforce and scene in WORK_P95_LIMIT:
            check(percentile(work, 0.95) <= WORK_P95_LIMIT[scene],
                  f"{label}: scene {scene}'s work p95 {percentile(work, 0.95):.1f} ms "
                  f"(limit {WORK_P95_LIMIT[scene]})")


def starved_check(check, log, label):
    starved = [c["text"] for c in log["console"] if "starved" in c["text"]]
    check(not starved, f"{label}: the sound never starved ({len(starved)} gaps)")


def after_checks(check, rec, label):
    links = rec.get("links") or []
    want = [["play again", "?"]] + [[str(n), f"?scene={n}"] for n in range(1, 10)]
    check(rec.get("after") and links == want,
          f"{label}: after the end, \"play again\" and scenes 1-9 to start from ({links})")


def wire_checks(check, build):
    """What make serve sends: the compressed download to a browser that takes it."""
    server = serve(build)
    url = f"http://127.0.0.1:{server.server_address[1]}/syksy.wasm"
    plain = os.path.getsize(os.path.join(build, "syksy.wasm"))
    try:
        for accept, want in (("gzip, deflate, br", "br"), ("gzip", "gzip"), ("identity", None)):
            with urllib.request.urlopen(urllib.request.Request(url, headers={"Accept-Encoding": accept})) as r:
                body = r.read()
                enc = r.headers.get("Content-Encoding")
            # The browsers' choice, brotli, within the limit; gzip at least smaller.
            size_ok = len(body) <= (WIRE_LIMIT if want == "br" else plain - 1 if want else plain)
            check(enc == want and size_ok and r.headers.get("Content-Type") == "application/wasm",
                  f"Accept-Encoding {accept}: syksy.wasm sent as {enc or 'itself'}, "
                  f"{len(body) / 1e6:.2f} MB on the wire")
        with urllib.request.urlopen(url.replace("syksy.wasm", "syksy.wasm.json")) as r:
            check(json.load(r).get("size") == plain, "syksy.wasm.json gives the uncompressed size")
    finally:
        server.shutdown()


def has_scene_option(capture_tool):
    """Whether the programs take --scene (the capture tool's help says)."""
    r = subprocess.run([capture_tool, "--help"], capture_output=True, text=True)
    return "--scene" in r.stdout


def scene_start(build, out):
    """?scene=8 starts with the insect; bad values are refused on the page."""
    server = serve(build)
    base = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    profile = tempfile.mkdtemp(prefix="syksy-chromium-")
    browser = Browser(chromium_args(profile))
    seen = {"refused": {}}
    try:
        for value in ("0", "10", "x", ""):
            open_page(browser, f"{base}?scene={value}&autostart")
            end = time.monotonic() + 20
            while time.monotonic() < end and browser.evaluate("window.syksyState || null") != "refused":
                browser.pump(0.1)
            time.sleep(0.5)
            seen["refused"][value] = json.loads(browser.evaluate(
                "JSON.stringify({state: window.syksyState, status: document.getElementById('status').textContent,"
                " cover: !document.getElementById('cover').classList.contains('hidden'),"
                " links: document.querySelectorAll('#refused-scenes a').length})"))
        open_page(browser, f"{base}?scene=8&autostart")
        end = time.monotonic() + 60
        scenes = []
        while time.monotonic() < end:
            for ev in browser.pump(0.1):
                t = console_text(ev)
                m = re.fullmatch(r"syksy scene (\d+) position (-?\d+)", t[1]) if t else None
                if m:
                    scenes.append((int(m[1]), int(m[2])))
            if any(sc == 8 for sc, _ in scenes):
                break
        time.sleep(GRAB_DELAY)
        g = json.loads(browser.evaluate(GRAB))
        with open(os.path.join(out, "start-scene-8.png"), "wb") as f:
            f.write(base64.b64decode(g["png"].split(",", 1)[1]))
        seen["scenes"] = scenes
        seen["grab"] = g["scene"]
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    return seen


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build-web")
    ap.add_argument("--capture", required=True, help="the desktop build's syksy-capture")
    ap.add_argument("--limit", type=float, default=300, help="seconds before giving up")
    ap.add_argument("--throttled", choices=("enforce", "report"), default="enforce",
                    help="at report, the throttled run's speed and sync goals are printed, not checked")
    ap.add_argument("--throttle", type=float, default=THROTTLE,
                    help=f"how many times the throttled play slows the CPU ({THROTTLE}: a mid-range phone)")
    ap.add_argument("--again", action="store_true",
                    help="check the last run's record and pictures without playing")
    args = ap.parse_args()
    out = os.path.join(args.build, "test-web")
    if args.again:
        with open(os.path.join(out, "log.json")) as f:
            log = json.load(f)
        log["grabs"] = {int(k): v for k, v in log["grabs"].items()}
        with open(os.path.join(out, "log-throttled.json")) as f:
            log4 = json.load(f)
        reach = os.path.join(out, "log-reach.json")
        log6 = json.load(open(reach)) if os.path.exists(reach) else None
    else:
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        started = time.monotonic()
        log = play(args.build, out, args.limit)
        with open(os.path.join(out, "log.json"), "w") as f:
            json.dump(log, f, indent=1)
        # The same at a phone-class speed: no pictures taken, they cost frames.
        log4 = play(args.build, out, args.limit, throttle=args.throttle, grabs=False)
        with open(os.path.join(out, "log-throttled.json"), "w") as f:
            json.dump(log4, f, indent=1)
        log6 = None
        if args.throttle < REACH_THROTTLE:
            log6 = play(args.build, out, args.limit, throttle=REACH_THROTTLE, grabs=False)
            with open(os.path.join(out, "log-reach.json"), "w") as f:
                json.dump(log6, f, indent=1)
        print(f"two plays: {time.monotonic() - started:.0f} s")
    check = Checks()
    texts = [c["text"] for c in log["console"]]
    for c in log["console"]:
        if c["type"] in ("error", "warning", "exception") or not c["text"].startswith("syksy scene"):
            print("console:", c["type"], c["text"])

    check(not log.get("timeout"), "the demo ends by itself")
    check(log.get("exit") == 0, f"the program exits with status 0 ({log.get('exit')})")
    check("Segmentation vault (whore bumped)" in texts, "the closing line reaches the console")
    check(texts.count("Bugi.") == 1, "\"Bugi.\" reaches the console once")
    check(not any(c["type"] == "exception" for c in log["console"]), "no exception in the page")

    scenes = log["scenes"]
    seen = [s["scene"] for s in scenes]
    check(seen == list(range(10)), f"every scene in turn: {seen}")

    # The song's own timing, from the capture tool, which plays it offline.
    positions = {g["position"] for s, g in log["grabs"].items() if s != 9 and g.get("position") is not None}
    last = [s["position"] for s in log["scenes"] if s["scene"] == 9]
    positions = sorted(p for p in positions | set(last) if 0 <= p <= 9999)  # the closing picture is presented once, on entry
    folder, timeline = capture(args.capture, out, positions)
    first = {}
    for frame, ms, pos, scene in timeline:
        first.setdefault(scene, (ms, pos))
    by_scene = {s["scene"]: s for s in scenes}
    if 1 in by_scene and 1 in first:
        base_wall, base_ms = by_scene[1]["wall"], first[1][0]
        for s in scenes:
            if s["scene"] < 2 or s["scene"] not in first:
                continue
            ms, pos = first[s["scene"]]
            got = (s["wall"] - base_wall) / 1000
            want = (ms - base_ms) / 1000
            check(abs(got - want) <= SCENE_TIME_TOLERANCE + RATE_TOLERANCE * want and
                  s["position"] // 100 == pos // 100,
                  f"scene {s['scene']} starts at {got:.2f} s, position {s['position']} "
                  f"(the song: {want:.2f} s, position {pos})")

    # The callback against the Web Audio clock, and the music against the wall clock.
    polls = [p for p in log["polls"]
             if p.get("state") == "running" and p.get("frames") and p.get("ctx") is not None]
    if len(polls) > 20:
        ctx_rate = fit_slope([p["ctx"] for p in polls], [p["frames"] / TICK_FRAMES for p in polls])
        wall_rate = fit_slope([p["now"] / 1000 for p in polls], [p["frames"] / TICK_FRAMES for p in polls])
        span = polls[-1]["ctx"] - polls[0]["ctx"]
        check(abs(ctx_rate / TICK_RATE - 1) <= RATE_TOLERANCE,
              f"the audio callback runs {ctx_rate:.2f} ticks per second of the Web Audio clock over {span:.0f} s")
        check(abs(wall_rate / TICK_RATE - 1) <= RATE_TOLERANCE,
              f"and {wall_rate:.2f} ticks per second of the wall clock")
        print(f"audio context: {polls[-1]['rate']} Hz, {polls[-1]['ctxState']}")
    else:
        check(False, f"the audio clock was read while the demo ran ({len(polls)} readings)")

    rec = log.get("records") or {}
    check(float((rec.get("bar") or "0%").rstrip("%")) == 100, f"the loading bar reached its end ({rec.get('bar')})")
    after_checks(check, rec, "the end")
    closing = None
    if 9 in by_scene:
        ref = os.path.join(folder, f"at{by_scene[9]['position']:04d}.png")
        if os.path.exists(ref):
            closing = rgb_rows(png_read(open(ref, "rb").read()))
    if os.path.exists(os.path.join(out, "after-exit.png")) and closing:
        after = rgb_rows(png_read(open(os.path.join(out, "after-exit.png"), "rb").read()))
        check(all(after[2 * y][2 * x] == closing[y][x] for y in range(240) for x in range(320)),
              "after the end the canvas keeps the closing picture")
    sync_checks(check, log, "unthrottled")
    starved_check(check, log, "unthrottled")
    check(log.get("exit") == 0 and not log.get("timeout"), "unthrottled: the demo plays to its end")
    frame_figures(check, log, "unthrottled", enforce=False)
    # A miss may be the machine's busy minute: the throttled play is played
    # once more, against the same goals, before it counts.
    name = f"{args.throttle:g}x throttled"
    target = Targets(check, args.throttled == "enforce")
    must, goal = Held(), Held()
    throttled_goals(must, goal, log4, name)
    if (must.missed() or goal.missed()) and args.throttled == "enforce":
        for what in must.missed() + goal.missed():
            print(f"MISS  {what} (first try)")
        second = os.path.join(out, "log-throttled-again.json")
        if not args.again:
            print(f"{name}: played once more")
            log4 = play(args.build, out, args.limit, throttle=args.throttle, grabs=False)
            with open(second, "w") as f:
                json.dump(log4, f, indent=1)
        elif os.path.exists(second):
            log4 = json.load(open(second))
        throttled_goals(check, check, log4, f"{name}, second try")
    else:
        for ok, what in must.results:
            check(ok, what)
        for ok, what in goal.results:
            target(ok, what)
    reach = Targets(check, False)
    if log6:
        throttled_goals(reach, reach, log6, f"{REACH_THROTTLE}x throttled (reach, not checked)")

    for scene in range(1, 10):
        g = log["grabs"].get(scene)
        if not check(g is not None and g.get("scene") == scene, f"scene {scene}: a picture taken while it runs"):
            continue
        canvas = rgb_rows(png_read(open(os.path.join(out, g["file"]), "rb").read()))
        expected = None
        if scene in (1, 9) and g.get("position") is not None:
            # Still pictures without captions: the capture tool's frame at the same position.
            at = g["position"] if scene == 1 else by_scene[9]["position"]
            ref = os.path.join(folder, f"at{at:04d}.png")
            if check(os.path.exists(ref), f"scene {scene}: the capture's frame at position {at}"):
                expected = rgb_rows(png_read(open(ref, "rb").read()))
        picture_checks(check, scene, canvas, expected)

    # Quitting as on the desktop, in fresh pages: the mouse one starts with a click.
    if not args.again:
        for how in ("mouse", "escape"):
            q = quit_early(args.build, how)
            texts = [t for _, t in q["console"]]
            if how == "mouse":
                check(q["cover"] == "syksy / click to start",
                      f"without ?autostart the page waits for a click ({q['cover']})")
            check(q["started"], f"{how}: the demo starts")
            check(q.get("ended") and q.get("exit") == 0 and
                  "Segmentation vault (whore bumped)" in texts and "syksy scene 2 position 100" not in texts,
                  f"{how}: holding {'the left button' if how == 'mouse' else 'Escape'} in scene 1 "
                  f"ends the program with its closing line (exit {q.get('exit')})")
            after_checks(check, q["records"], how)
            if closing:
                pic = rgb_rows(png_read(q["picture"]))
                check(all(pic[2 * y][2 * x] == closing[y][x] for y in range(240) for x in range(320)),
                      f"{how}: the page ends on the closing picture")
        s8 = scene_start(args.build, out)
        for value, r in s8["refused"].items():
            check(r["state"] == "refused" and "no such scene" in r["status"] and r["cover"] and r["links"] == 9,
                  f"?scene={value}: refused on the page ({r['status']!r})")
        first = next((sc for sc, _ in s8["scenes"] if sc >= 1), None)
        if has_scene_option(args.capture):
            check(first == 8 and s8["grab"] == 8, f"?scene=8: the demo starts in scene 8 ({s8['scenes']})")
        else:
            print(f"skip  ?scene=8: the program has no --scene yet (it started in scene {first})")
        if first == 8:
            picture_checks(check, 8, rgb_rows(png_read(open(os.path.join(out, "start-scene-8.png"), "rb").read())),
                           None)
        wire_checks(check, args.build)

    print(f"pictures: {out}")
    if target.missed:
        print(f"{name}: {target.missed} goals missed (reported, not checked)")
    if log6:
        print(f"{REACH_THROTTLE}x throttled: {reach.missed} goals missed (reported, not checked)")
    print(f"{check.passed} passed, {check.failed} failed")
    return 1 if check.failed else 0


if __name__ == "__main__":
    sys.exit(main())
