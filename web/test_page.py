#!/usr/bin/env python3
"""The page as people use it, in headless Chromium: a phone's screen and
touches, a hidden and a frozen page, a browser with no sound, and one that
waits for a click before it lets the sound start.

Short plays (the page started at a late scene where it can be): the whole
test takes about four and a half minutes, most of it the 150 seconds the
page stays hidden. Pictures go to BUILD/test-page/.
"""

import argparse
import base64
import json
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_web import (POLL, RECORDS, Browser, Checks, chromium_args, console_text,  # noqa: E402
                      cut_offsets, png_read, serve)

CLOSING = "Segmentation vault (whore bumped)"
# Name, CSS px, the safe area's insets (a notch on its side in landscape).
PHONES = (("portrait", 390, 844, {"top": 47, "bottom": 34}),
          ("landscape", 844, 390, {"left": 47, "right": 47, "bottom": 21}))
DPR = 3
TAPS = (0.03, 0.12, 1.5)  # seconds a finger stays on the picture
# In turn, each 3 s after the scene began or the last ended: scene, how, seconds.
# Chromium freezes only a hidden page, as it does a tab left in the background.
PAUSES = ((7, "pause button", 5), (7, "frozen behind a second tab", 10), (8, "second tab", 150))
SYNC_LIMIT = 20.0  # ms between a cut and its sound after a pause
END_TOLERANCE = 1.0  # s, the end against the song's length and the time paused

# Every control and link on show: its box and what the page has at its centre.
TARGETS = """JSON.stringify([...document.querySelectorAll('button, a')]
  .filter(e => e.offsetParent !== null && getComputedStyle(e).visibility !== 'hidden')
  .map(e => { const r = e.getBoundingClientRect();
    const at = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    const c = getComputedStyle(e);
    let bg = 'rgba(0, 0, 0, 0)';
    for (let p = e; p && /rgba\\(.*, 0\\)|transparent/.test(bg); p = p.parentElement)
      bg = getComputedStyle(p).backgroundColor;
    return {text: e.textContent.trim(), x: r.x, y: r.y, w: r.width, h: r.height,
            hit: !!at && (at === e || e.contains(at)), color: c.color, background: bg}; }))"""


class Page:
    """One Chromium page: console lines and exceptions as they come."""

    def __init__(self, build, autoplay=True):
        self.server = serve(build)
        self.server.handle_error = lambda *_: None  # a download cut short by a closed page
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}/index.html"
        self.profile = tempfile.mkdtemp(prefix="syksy-chromium-")
        args = chromium_args(self.profile)
        if not autoplay:
            args = [a for a in args if not a.startswith("--autoplay-policy")]
        self.browser = Browser(args)
        self.console = []  # (performance-clock ms, type, text)

    def open(self, query, before=None, metrics=None, insets=None):
        b = self.browser
        target = b.call("Target.createTarget", {"url": "about:blank"}, session=False)
        self.target = target["targetId"]
        b.session = b.call("Target.attachToTarget", {"targetId": self.target, "flatten": True},
                           session=False)["sessionId"]
        b.call("Runtime.enable")
        b.call("Page.enable")
        if metrics:
            w, h = metrics
            b.call("Emulation.setDeviceMetricsOverride",
                   {"width": w, "height": h, "deviceScaleFactor": DPR, "mobile": True,
                    "screenOrientation": {"type": "portraitPrimary" if h > w else "landscapePrimary",
                                          "angle": 0 if h > w else 90}})
            b.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        if insets:
            b.call("Emulation.setSafeAreaInsetsOverride", {"insets": insets})
        if before:
            b.call("Page.addScriptToEvaluateOnNewDocument", {"source": before})
        b.call("Page.bringToFront")
        b.call("Emulation.setFocusEmulationEnabled", {"enabled": True})
        b.call("Page.navigate", {"url": f"{self.base}?{query}"})

    def pump(self, seconds=0.05):
        for ev in self.browser.pump(seconds):
            t = console_text(ev)
            if t:
                stamp = ev["params"].get("timestamp", 0) if t[0] != "exception" else 0
                self.console.append((stamp, t[0], t[1]))

    def texts(self):
        return [t for _, _, t in self.console]

    def js(self, expr):
        return self.browser.evaluate(expr)

    def wait(self, cond, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.pump(0.1)
            if cond():
                return True
        return False

    def state(self):
        return self.js("window.syksyState || null")

    def scene(self):
        return self.js("window.syksyScene === undefined ? null : window.syksyScene")

    def touch(self, x, y, seconds):
        b = self.browser
        b.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        self.wait(lambda: False, seconds)
        b.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def mouse(self, x, y, seconds):
        b = self.browser
        b.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})
        b.call("Input.dispatchMouseEvent", {"type": "mousePressed", "x": x, "y": y,
                                            "button": "left", "clickCount": 1})
        self.wait(lambda: False, seconds)
        b.call("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": x, "y": y,
                                            "button": "left", "clickCount": 1})

    def box(self, selector):
        return json.loads(self.js(f"JSON.stringify(document.querySelector('{selector}').getBoundingClientRect())"))

    def close(self):
        self.browser.close()
        self.server.shutdown()
        shutil.rmtree(self.profile, ignore_errors=True)


def centre(box):
    return box["x"] + box["width"] / 2, box["y"] + box["height"] / 2


def exceptions(page):
    return [t for _, kind, t in page.console if kind == "exception"]


def luminance(css):
    """Relative luminance of an rgb()/rgba() colour."""
    r, g, b = (int(v) / 255 for v in re.findall(r"[\d.]+", css)[:3])
    lin = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4 for c in (r, g, b)]
    return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]


def contrast(fg, bg):
    a, b = sorted((luminance(fg), luminance(bg)), reverse=True)
    return (a + 0.05) / (b + 0.05)


def target_checks(check, label, targets, picture):
    """Every control and link on show: 44x44 CSS px at least, itself at its
    centre, readable, and off the picture where it says so."""
    small = [(t["text"], round(t["w"]), round(t["h"])) for t in targets if t["w"] < 44 or t["h"] < 44]
    covered = [t["text"] for t in targets if not t["hit"]]
    faint = [(t["text"], round(contrast(t["color"], t["background"]), 1)) for t in targets
             if contrast(t["color"], t["background"]) < 4.5]
    check(targets and not small, f"{label}: {len(targets)} controls and links, each at least 44x44 CSS px {small}")
    check(targets and not covered, f"{label}: each is what the page has at its centre {covered}")
    check(not faint, f"{label}: text contrast 4.5:1 or more "
                     f"(least {min(contrast(t['color'], t['background']) for t in targets):.1f}) {faint}")
    if picture:
        over = [t["text"] for t in targets
                if t["x"] < picture["x"] + picture["w"] and t["x"] + t["w"] > picture["x"] and
                t["y"] < picture["y"] + picture["h"] and t["y"] + t["h"] > picture["y"]]
        print(f"{label}: over the picture: {over or 'nothing'}")
        return over
    return []


def runs(flags):
    """Lengths of the runs of equal values: [(value, length)]."""
    out = []
    for f in flags:
        if out and out[-1][0] == f:
            out[-1][1] += 1
        else:
            out.append([f, 1])
    return [tuple(r) for r in out]


def scan_lines(page, out, name):
    """A device-scale screenshot of a strip down the picture's middle: the
    lengths of its lit and dark row runs."""
    layout = json.loads(page.js("JSON.stringify(window.syksyLayout)"))
    css = layout["css"]
    strip = 24
    shot = page.browser.call("Page.captureScreenshot", {"format": "png", "clip": {
        "x": css["x"] + css["w"] / 2 - strip / 2, "y": css["y"], "width": strip, "height": css["h"], "scale": 1}})
    data = base64.b64decode(shot["data"])
    with open(os.path.join(out, f"{name}-strip.png"), "wb") as f:
        f.write(data)
    w, h, ch, px = png_read(data)
    lit = [any(px[(y * w + x) * ch:(y * w + x) * ch + 3] != b"\0\0\0" for x in range(w)) for y in range(h)]
    r = runs(lit)[1:-1]  # the ends may be cut by the strip's edges
    widths = {"lit": sorted({n for v, n in r if v}), "dark": sorted({n for v, n in r if not v})}
    return layout, (w, h), widths, len(r)


def inside(box, width, height, insets):
    return (box["x"] >= insets.get("left", 0) - 0.5 and box["y"] >= insets.get("top", 0) - 0.5 and
            box["x"] + box["w"] <= width - insets.get("right", 0) + 0.5 and
            box["y"] + box["h"] <= height - insets.get("bottom", 0) + 0.5)


def phone(check, build, out, name, width, height, insets):
    """The page on a phone: the picture's size and rows, taps, the controls,
    stop, and the links after it; everything inside the safe area."""
    page = Page(build)
    try:
        page.open("autostart", metrics=(width, height), insets=insets)
        check(page.wait(lambda: page.scene() == 1, 60), f"{name}: the demo starts")
        page.wait(lambda: False, 1.0)
        layout, size, widths, count = scan_lines(page, out, name)
        dev = layout["canvas"]
        area = layout["area"]
        p, lit, dark = layout["rowPixels"], layout["lit"], layout["dark"]
        print(f"{name}: {width}x{height} CSS px at {layout['dpr']}: picture {dev[0]}x{dev[1]} device px "
              f"({layout['css']['w']:.1f}x{layout['css']['h']:.1f} CSS px, {100 * dev[0] / (area['w'] * DPR):.0f}% "
              f"of the width, {100 * dev[1] / (area['h'] * DPR):.0f}% of the height), {p} device rows a frame row")
        limit_w, limit_h = int(area["w"] * DPR + 0.01), int(area["h"] * DPR + 0.01)
        check(dev == [320 * p, 240 * p] and (320 * (p + 1) > limit_w or 240 * (p + 1) > limit_h),
              f"{name}: the largest picture with whole device rows ({p} a frame row)")
        if height < width:
            check(240 * (p + 1) > limit_h, f"{name}: the height is what limits it")
        check(inside(layout["css"], width, height, insets),
              f"{name}: the picture inside the safe area {insets} ({layout['css']})")
        check(size[1] == dev[1], f"{name}: the screenshot strip has the picture's {dev[1]} device rows ({size[1]})")
        check(widths == {"lit": [lit], "dark": [dark]} and count > 200,
              f"{name}: every lit row run {lit} device px, every dark one {dark} ({count} runs: {widths})")
        # Taps on the picture: the controls come, the demo plays on.
        box = page.box("#canvas")
        x, y = centre(box)
        for seconds in TAPS:
            page.touch(x, y, seconds)
            page.wait(lambda: False, 0.3)
            shown = page.js("!document.getElementById('controls').classList.contains('hidden')")
            check(page.state() == "running" and shown and CLOSING not in page.texts(),
                  f"{name}: a {seconds * 1000:.0f} ms touch on the picture shows the controls; the demo plays on")
        page.wait(lambda: page.scene() == 2, 10)
        check(page.scene() == 2 and page.state() == "running", f"{name}: the demo goes on to scene 2")
        page.touch(x, y, 0.05)
        page.wait(lambda: False, 0.3)
        targets = json.loads(page.js(TARGETS))
        over = target_checks(check, f"{name}, playing", targets, layout["css"])
        check(all(inside(t, width, height, insets) for t in targets), f"{name}: the controls inside the safe area")
        check(not over, f"{name}: the controls beside the picture, not over it")
        # Stop, by a tap: the end page, then a tap on a scene link.
        page.touch(*centre(page.box("#stop")), 0.05)
        check(page.wait(lambda: page.state() == "ended", 10) and page.js("window.syksyExit") == 0,
              f"{name}: a tap on \"stop\" ends the demo (exit {page.js('window.syksyExit')})")
        page.wait(lambda: False, 0.5)
        shot = page.browser.call("Page.captureScreenshot", {"format": "png"})
        with open(os.path.join(out, f"{name}-end.png"), "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        targets = json.loads(page.js(TARGETS))
        over = target_checks(check, f"{name}, after the end", targets, layout["css"])
        check(all(inside(t, width, height, insets) for t in targets), f"{name}: the links inside the safe area")
        check(not over, f"{name}: the links beside or below the closing picture")
        page.touch(*centre(page.box("#after-scenes a:nth-of-type(8)")), 0.05)
        check(page.wait(lambda: page.js("location.search") == "?scene=8", 10),
              f"{name}: a tap on \"8\" opens ?scene=8 ({page.js('location.search')})")
        check(not exceptions(page), f"{name}: no exception {exceptions(page)}")
    finally:
        page.close()


def waiting_sound(check, build):
    """?autostart where the browser lets no sound start without a click: a
    prompt; the click that starts the sound does not quit; holding the
    button afterwards does."""
    page = Page(build, autoplay=False)
    try:
        page.open("autostart")
        page.wait(lambda: page.state() == "running", 60)
        prompt = page.wait(lambda: page.js("window.syksySound") == "waiting" and
                           page.js("!document.getElementById('prompt').classList.contains('hidden')"), 10)
        check(prompt, "without leave to play sound: \"tap to start the sound\" over the waiting picture "
                      f"(sound {page.js('window.syksySound')})")
        box = page.box("#canvas")
        x, y = box["x"] + box["width"] / 2, box["y"] + box["height"] / 4  # off the prompt
        page.mouse(x, y, 0.3)
        playing = page.wait(lambda: page.js("window.syksySound") == "playing", 5)
        page.wait(lambda: page.scene() == 1, 5)
        page.wait(lambda: False, 1.0)
        check(playing and page.state() == "running" and CLOSING not in page.texts(),
              f"a click on the picture starts the sound and does not quit (sound {page.js('window.syksySound')}, "
              f"scene {page.scene()})")
        page.mouse(x, y, 0.5)
        check(page.wait(lambda: page.state() == "ended", 10) and CLOSING in page.texts(),
              "then holding the mouse button on the picture quits")
        check(not exceptions(page), f"no exception {exceptions(page)}")
    finally:
        page.close()


NO_SOUND = (
    ("no AudioContext", "delete window.AudioContext; delete window.webkitAudioContext;"),
    ("an AudioContext that throws",
     "window.AudioContext = function () { throw new DOMException('no device', 'NotSupportedError'); };"),
)


def no_sound(check, build):
    for name, script in NO_SOUND:
        page = Page(build)
        try:
            page.open("autostart", before=script)
            page.wait(lambda: page.state() == "ended", 60)
            page.wait(lambda: False, 0.5)
            seen = json.loads(page.js(
                "JSON.stringify({status: document.getElementById('status').textContent,"
                " cover: !document.getElementById('cover').classList.contains('hidden'),"
                " after: !document.getElementById('after').classList.contains('hidden'),"
                " exit: window.syksyExit})"))
            check(seen["cover"] and "no sound output" in seen["status"] and not seen["after"] and seen["exit"] == 1,
                  f"{name}: the page says why it cannot play ({seen['status']!r}, exit {seen['exit']})")
            check(not exceptions(page), f"{name}: no exception {exceptions(page)}")
        finally:
            page.close()


def hidden(check, build, out):
    """From scene 7: paused by the button 5 s, frozen behind a second tab
    10 s, then behind a second tab 150 s. Each cut after that in step with its sound; the end
    once, late by the time paused; no sound past the song's end."""
    page = Page(build)
    log = {"polls": [], "pauses": []}
    try:
        page.open("scene=7&autostart")
        page.wait(lambda: page.scene() == 7, 60)
        start = last = time.monotonic()
        entered = {}
        steps = list(PAUSES)
        while page.state() not in ("ended", "failed") and time.monotonic() - start < 400:
            page.pump(0.4)
            log["polls"].append(json.loads(page.js(POLL)))
            entered.setdefault(page.scene(), time.monotonic())
            if not steps or page.scene() != steps[0][0] or \
                    time.monotonic() - max(entered[page.scene()], last) < 3:
                continue
            sc, how, seconds = steps.pop(0)
            t0 = time.monotonic()
            seen = None
            if how == "pause button":
                page.browser.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": 5, "y": 5})
                page.wait(lambda: False, 0.2)
                button = centre(page.box("#pause"))
                page.mouse(*button, 0.05)
                page.wait(lambda: False, 0.5)
                before = page.js("syksyPicture()")
                page.wait(lambda: False, seconds - 1.0)
                seen = {"still": page.js("syksyPicture()") == before, "label": page.js(
                    "document.getElementById('pause').textContent"), "shown": page.js(
                    "!document.getElementById('controls').classList.contains('hidden')")}
                page.mouse(*button, 0.05)
            else:
                # Focus emulation would keep the page visible behind the other tab.
                page.browser.call("Emulation.setFocusEmulationEnabled", {"enabled": False})
                other = page.browser.call("Target.createTarget", {"url": "about:blank"}, session=False)
                page.wait(lambda: False, 0.5)
                seen = page.js("document.visibilityState")
                if how.startswith("frozen"):
                    page.js("window.syksyFreezes = []; document.addEventListener('freeze', () => "
                            "syksyFreezes.push('freeze')); document.addEventListener('resume', () => "
                            "syksyFreezes.push('resume')); 0")
                    page.browser.call("Page.setWebLifecycleState", {"state": "frozen"})
                    time.sleep(seconds - 0.5)
                    page.browser.call("Page.setWebLifecycleState", {"state": "active"})
                    page.wait(lambda: False, 0.2)
                    seen += " " + page.js("JSON.stringify(syksyFreezes)")
                else:
                    page.wait(lambda: False, seconds - 0.5)
                page.browser.call("Target.closeTarget", {"targetId": other["targetId"]}, session=False)
                page.browser.call("Page.bringToFront")
                page.browser.call("Emulation.setFocusEmulationEnabled", {"enabled": True})
            last = time.monotonic()
            log["pauses"].append({"how": how, "scene": sc, "seconds": last - t0, "seen": seen})
        page.wait(lambda: False, 1.0)
        log["records"] = json.loads(page.js(RECORDS))
        log["exit"] = page.js("window.syksyExit === undefined ? null : window.syksyExit")
        log["song_end"] = page.js("Module.syksySongEnd === undefined ? null : Module.syksySongEnd")
        log["console"] = page.console
        with open(os.path.join(out, "hidden.json"), "w") as f:
            json.dump(log, f, indent=1)
    finally:
        page.close()
    texts = [t for _, _, t in log["console"]]
    rec = log["records"]
    scenes = [s["scene"] for s in rec["scenes"]]
    for p in log["pauses"]:
        print(f"{p['how']}: {p['seconds']:.1f} s in scene {p['scene']}"
              + (f" (the page: {p['seen']})" if p["seen"] else ""))
    check([(p["scene"], p["how"]) for p in log["pauses"]] == [(s, h) for s, h, _ in PAUSES],
          f"paused, frozen in scene 7, hidden in scene 8 ({[(p['scene'], p['how']) for p in log['pauses']]})")
    button = [p["seen"] for p in log["pauses"] if p["how"] == "pause button"]
    check(button and button[0] == {"still": True, "label": "play", "shown": True},
          f"paused by its button the picture stands still, the controls stay, \"play\" goes on ({button})")
    tabs = [p["seen"] for p in log["pauses"] if "second tab" in p["how"]]
    check(tabs == ["hidden [\"freeze\",\"resume\"]", "hidden"],
          f"behind the second tab the page is hidden, and frozen when told ({tabs})")
    check(scenes == [7, 8, 9], f"the scenes in turn, each once: {scenes}")
    check(texts.count(CLOSING) == 1 and texts.count("Bugi.") == 1 and log["exit"] == 0,
          f"the end comes once ({texts.count(CLOSING)} closing lines, exit {log['exit']})")
    offsets, _ = cut_offsets(log)
    for scene, delta in offsets or []:
        if scene > 7:
            check(abs(delta) <= SYNC_LIMIT,
                  f"after the pause, scene {scene} shows {delta:+.1f} ms from its sound (limit {SYNC_LIMIT:.0f})")
    # The end: the song's length from scene 7's first tick (order 18) to the
    # demo's last order's end (order 26), plus the time paused.
    first = {}
    for order, frame in rec["orders"]:
        first.setdefault(order, frame)
    closing = next((t for t, _, x in log["console"] if x == CLOSING), None)
    seven = next((t for t, _, x in log["console"] if x.startswith("syksy scene 7 ")), None)
    if check(closing and seven and 18 in first and 26 in first, "the song's end is in the records"):
        song = (first[26] - first[18]) / 44100
        paused = sum(p["seconds"] for p in log["pauses"])
        took = (closing - seven) / 1000
        check(abs(took - song - paused) <= END_TOLERANCE,
              f"the end {took:.1f} s after scene 7: the song's {song:.1f} s and {paused:.1f} s paused "
              f"({took - song - paused:+.2f} s)")
    orders = [o for o, _ in rec["orders"]]
    check(orders == sorted(orders), f"the sound never went back to the song's start (orders {orders[0]}-{orders[-1]})")
    loud = [b for b in rec["audio"] if log["song_end"] is not None and b[0] >= log["song_end"] and b[2]]
    check(not loud, "nothing but silence past the song's end")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build-web")
    ap.add_argument("--only", choices=("phone", "waiting", "no-sound", "hidden"), action="append")
    args = ap.parse_args()
    out = os.path.join(args.build, "test-page")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    check = Checks()
    only = set(args.only or ("phone", "waiting", "no-sound", "hidden"))
    started = time.monotonic()
    if "phone" in only:
        for name, w, h, insets in PHONES:
            phone(check, args.build, out, name, w, h, insets)
    if "waiting" in only:
        waiting_sound(check, args.build)
    if "no-sound" in only:
        no_sound(check, args.build)
    if "hidden" in only:
        hidden(check, args.build, out)
    print(f"pictures: {out}; {time.monotonic() - started:.0f} s")
    print(f"{check.passed} passed, {check.failed} failed")
    return 1 if check.failed else 0


if __name__ == "__main__":
    sys.exit(main())
