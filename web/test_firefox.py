#!/usr/bin/python3
"""The web page in headless Firefox ESR, played once to its end.

Firefox gives a page's AudioContext a clock only with a sound server: this
starts PulseAudio with a null sink in a folder of its own (stopped at the
end) and Firefox with PULSE_SERVER pointing there. Firefox is driven over
WebDriver BiDi (--remote-debugging-port) with Debian's python3-websockets.
Checks what the Chromium play checks that Firefox can measure: the scenes in
turn, the closing line, status 0, the end page, each cut against its sound
from the page's own records, no uncaught exception.
"""

import argparse
import asyncio
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_web import POLL, RECORDS, Checks, Targets, after_checks, cut_offsets, fit_slope, serve  # noqa: E402

CLOSING = "Segmentation vault (whore bumped)"
# Firefox's Web Audio clock moves in coarser steps than Chromium's (read
# against a line through its neighbours: 8.5 ms median against Chromium's
# 2.8 ms, on the same loaded machine), and its output timestamps come from
# the same clock: a cut is found up to that much further from its sound.
# Chromium's limit, 30 ms, widened by that step. On a busy shared machine
# Firefox's sound starves and its clock strays by 100 ms and more: there
# --sync report prints the figures rather than checking them.
SYNC_LIMIT = 40.0
PREFS = {
    "media.autoplay.default": 0,           # sound without a click, as ?autostart wants
    "browser.shell.checkDefaultBrowser": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "browser.aboutwelcome.enabled": False,
    "app.update.disabledForTesting": True,
}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PulseAudio:
    """A sound server of our own with a null sink, for the run's length."""

    def __init__(self, folder):
        self.folder = folder
        self.socket = os.path.join(folder, "native")
        env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder, XDG_CONFIG_HOME=folder)
        self.proc = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--disable-shm=yes",
             "-L", "module-null-sink",
             "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.monotonic() + 10
        while not os.path.exists(self.socket):
            if self.proc.poll() is not None or time.monotonic() > end:
                raise SystemExit("PulseAudio did not start")
            time.sleep(0.1)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Firefox:
    """Headless Firefox and a WebDriver BiDi session over its websocket."""

    def __init__(self, folder, pulse):
        firefox = shutil.which("firefox-esr") or shutil.which("firefox")
        if not firefox:
            raise SystemExit("firefox-esr is not installed")
        profile = os.path.join(folder, "profile")
        os.makedirs(profile)
        with open(os.path.join(profile, "user.js"), "w") as f:
            for k, v in PREFS.items():
                f.write(f"user_pref({json.dumps(k)}, {json.dumps(v)});\n")
        self.port = free_port()
        # Without a server of ours: a socket nobody listens on.
        server = pulse.socket if pulse else os.path.join(folder, "none")
        env = dict(os.environ, PULSE_SERVER=f"unix:{server}", HOME=folder, MOZ_HEADLESS="1")
        self.proc = subprocess.Popen(
            [firefox, "--headless", "--no-remote", "--profile", profile,
             f"--remote-debugging-port={self.port}", "--width=1320", "--height=1100", "about:blank"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.ws = None
        self.next_id = 0
        self.pending = {}
        self.events = []

    async def connect(self):
        end = time.monotonic() + 60
        while True:
            try:
                self.ws = await websockets.connect(f"ws://127.0.0.1:{self.port}/session", max_size=1 << 26)
                break
            except OSError:
                if self.proc.poll() is not None or time.monotonic() > end:
                    raise SystemExit("Firefox's remote agent did not answer")
                await asyncio.sleep(0.25)
        self.reader = asyncio.ensure_future(self._read())
        await self.call("session.new", {"capabilities": {}})
        await self.call("session.subscribe", {"events": ["log.entryAdded"]})
        tree = await self.call("browsingContext.getTree", {})
        self.context = tree["contexts"][0]["context"]

    async def _read(self):
        async for raw in self.ws:
            msg = json.loads(raw)
            if "id" in msg and msg["id"] in self.pending:
                self.pending.pop(msg["id"]).set_result(msg)
            elif msg.get("type") == "event":
                self.events.append(msg)

    async def call(self, method, params):
        self.next_id += 1
        done = asyncio.get_running_loop().create_future()
        self.pending[self.next_id] = done
        await self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        msg = await asyncio.wait_for(done, 60)
        if msg.get("type") == "error":
            raise RuntimeError(f"{method}: {msg.get('error')}: {msg.get('message')}")
        return msg["result"]

    async def evaluate(self, expr):
        r = await self.call("script.evaluate", {"expression": expr, "target": {"context": self.context},
                                                "awaitPromise": False})
        if r.get("type") == "exception":
            raise RuntimeError(f"page: {r['exceptionDetails'].get('text')} in {expr[:60]}")
        return r["result"].get("value")

    def take_events(self):
        out, self.events = self.events, []
        return out

    async def close(self):
        try:
            await asyncio.wait_for(self.call("browser.close", {}), 10)
        except Exception:
            pass
        if self.ws:
            await self.ws.close()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


async def play(build, limit):
    server = serve(build)
    folder = tempfile.mkdtemp(prefix="syksy-firefox-")
    pulse = PulseAudio(folder)
    fox = Firefox(folder, pulse)
    log = {"console": [], "polls": []}
    try:
        await fox.connect()
        url = f"http://127.0.0.1:{server.server_address[1]}/index.html?autostart"
        await fox.call("browsingContext.navigate", {"context": fox.context, "url": url, "wait": "complete"})
        start = time.monotonic()
        while True:
            await asyncio.sleep(0.5)
            for ev in fox.take_events():
                p = ev["params"]
                log["console"].append({"type": p.get("type"), "level": p.get("level"), "text": p.get("text")})
            poll = json.loads(await fox.evaluate(POLL))
            log["polls"].append(poll)
            if poll.get("state") in ("ended", "failed") or time.monotonic() - start > limit:
                log["timeout"] = poll.get("state") not in ("ended", "failed")
                await asyncio.sleep(1.0)
                for ev in fox.take_events():
                    p = ev["params"]
                    log["console"].append({"type": p.get("type"), "level": p.get("level"), "text": p.get("text")})
                log["exit"] = await fox.evaluate("window.syksyExit === undefined ? null : window.syksyExit")
                log["records"] = json.loads(await fox.evaluate(RECORDS))
                log["agent"] = await fox.evaluate("navigator.userAgent")
                break
    finally:
        await fox.close()
        pulse.stop()
        server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)
    return log


async def no_server(build):
    """Without a sound server: what the page says, and any exception."""
    server = serve(build)
    folder = tempfile.mkdtemp(prefix="syksy-firefox-")
    fox = Firefox(folder, None)
    seen = {"status": None, "uncaught": []}
    try:
        await fox.connect()
        url = f"http://127.0.0.1:{server.server_address[1]}/index.html?autostart"
        await fox.call("browsingContext.navigate", {"context": fox.context, "url": url, "wait": "complete"})
        end = time.monotonic() + 60
        while time.monotonic() < end:
            await asyncio.sleep(0.5)
            seen.update(json.loads(await fox.evaluate(
                "JSON.stringify({sound: window.syksySound || null, state: window.syksyState || null,"
                " status: document.getElementById('status').textContent,"
                " cover: !document.getElementById('cover').classList.contains('hidden')})")))
            if seen["sound"] == "none":
                break
        seen["uncaught"] = [e["params"].get("text") for e in fox.take_events()
                            if e["params"].get("type") == "javascript"]
    finally:
        await fox.close()
        server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)
    return seen


def clock_steps(polls):
    """How far the context clock strays from a line through the readings
    around it (ms, median and 95th percentile): the size of its steps."""
    run = [p for p in polls if p.get("ctxState") == "running" and p.get("ctx")]
    out = []
    for i in range(6, len(run) - 6):
        near = run[i - 6:i + 6]
        b = fit_slope([p["now"] for p in near], [p["ctx"] for p in near])
        a = sum(p["ctx"] - b * p["now"] for p in near) / len(near)
        out.append(abs(run[i]["ctx"] - (a + b * run[i]["now"])) * 1000)
    out.sort()
    return (out[len(out) // 2], out[int(len(out) * 0.95)]) if out else (None, None)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build-web")
    ap.add_argument("--limit", type=float, default=300, help="seconds before giving up")
    ap.add_argument("--sync", choices=("enforce", "report"), default="enforce",
                    help="at report, each cut's distance from its sound is printed, not checked")
    args = ap.parse_args()
    started = time.monotonic()
    log = asyncio.run(play(args.build, args.limit))
    out = os.path.join(args.build, "test-firefox")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "log.json"), "w") as f:
        json.dump(log, f, indent=1)
    check = Checks()
    print(f"{log.get('agent')}: one play, {time.monotonic() - started:.0f} s")
    texts = [c["text"] for c in log["console"]]
    for c in log["console"]:
        if c["level"] in ("error", "warn") or not (c["text"] or "").startswith("syksy scene"):
            print("console:", c["type"], c["level"], c["text"])
    check(not log.get("timeout"), "the demo ends by itself")
    check(log.get("exit") == 0, f"the program exits with status 0 ({log.get('exit')})")
    check(texts.count(CLOSING) == 1, "the closing line reaches the console once")
    uncaught = [c["text"] for c in log["console"] if c["type"] == "javascript"]
    check(not uncaught, f"no uncaught exception {uncaught}")
    rec = log.get("records") or {}
    scenes = [s["scene"] for s in rec.get("scenes") or []]
    check(scenes == list(range(10)), f"every scene in turn: {scenes}")
    after_checks(check, rec, "the end")
    median, p95 = clock_steps(log["polls"])
    if median is not None:
        print(f"the context clock against a line through its neighbours: {median:.1f} ms median, "
              f"{p95:.1f} ms 95th percentile")
    offsets, latency = cut_offsets(log)
    target = Targets(check, args.sync == "enforce")
    if check(offsets is not None, "the audio clock and the buffers were recorded"):
        worst = 0.0
        for scene, delta in offsets:
            if scene == 1:
                print(f"scene 1 shows {delta:+.1f} ms from the sound of the song's first tick")
                continue
            worst = max(worst, abs(delta))
            target(abs(delta) <= SYNC_LIMIT, f"scene {scene} shows {delta:+.1f} ms from its sound "
                                             f"(limit {SYNC_LIMIT:.0f})")
        print(f"worst scene change {worst:.1f} ms from its sound (output latency {latency * 1000:.0f} ms)")
    quiet = asyncio.run(no_server(args.build))
    check(quiet["sound"] == "none" and quiet["cover"] and "no sound output" in quiet["status"]
          and not quiet["uncaught"],
          f"without a sound server the page says so ({quiet['status']!r}) {quiet['uncaught']}")
    if target.missed:
        print(f"{target.missed} cuts further from their sound than {SYNC_LIMIT:.0f} ms (reported, not checked)")
    print(f"{check.passed} passed, {check.failed} failed")
    return 1 if check.failed else 0


if __name__ == "__main__":
    sys.exit(main())
