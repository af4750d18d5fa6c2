#!/usr/bin/env python3
"""Scene 5's and scene 8's frame pass natively, under node and in the page,
measured in one run, and where the page's time goes.

  bench/web/page.py [--rounds N] [--profile] [--build-web build-web]
                    [--node-simd build-web-simd/syksy-capture.js]

Native and node: the CPU time of the capture tool run up to a scene's end
minus the same run up to its start, over the scene's passes (the start-up
and earlier scenes cancel out). The page: ?scene=N in headless Chromium, the
work of each pass (from the display refresh that resumes the program to its
next wait) at full speed and with the CPU slowed 4 and 6 times. --profile
also samples the page with the DevTools profiler and prints each scene's
functions by self time (a build linked with --profiling-funcs names them).
Rounds are interleaved so the machine's load falls on every column alike.
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
import json
import shutil

sys.dont_write_bytecode = True  # nothing left beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web"))
import test_web as tw  # noqa: E402

SCENES = (5, 8)
THROTTLES = (1, 4, 6)


def cpu_of(cmd, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def scene_spans(capture):
    """{scene: (first ms, end ms, passes)} from one whole native capture's timeline."""
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([capture, "--out", d, "--quiet", "--lang", "en"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rows = [(ms, scene) for _, ms, _, scene in tw.read_timeline(d)]
    spans = {}
    for i, (ms, scene) in enumerate(rows):
        first, _, n = spans.get(scene, (ms, ms, 0))
        end = rows[i + 1][0] if i + 1 < len(rows) else ms
        spans[scene] = (first, end, n + 1)
    return spans


def pass_ms(cmd, env, scene, span):
    """CPU ms per pass of a scene: run to its end minus run to its start."""
    first, end, n = span
    base = cmd + ["--quiet", "--lang", "en", "--scene", str(scene)]
    with tempfile.TemporaryDirectory() as d:
        long = cpu_of(base + ["--out", d, "--seconds", f"{end / 1000:.3f}"], env)
    with tempfile.TemporaryDirectory() as d:
        short = cpu_of(base + ["--out", d, "--seconds", f"{first / 1000:.3f}"], env)
    return 1000 * (long - short) / n


# --- The page --------------------------------------------------------------

CATEGORY_JS = {
    "putImageData": "present (putImageData)",
    "web_present": "present (putImageData)",
    "pump": "audio pump",
    "(idle)": "idle (waiting)",
    "(program)": "browser (program)",
    "(garbage collector)": "garbage collector",
}


def profile_table(profile, passes):
    """Self time per function: [(ms per pass, share of the busy time, name)]."""
    nodes = {n["id"]: n for n in profile["nodes"]}
    self_us = {}
    for sample, dt in zip(profile["samples"], profile["timeDeltas"]):
        name = nodes[sample]["callFrame"]["functionName"] or "(anonymous)"
        url = nodes[sample]["callFrame"].get("url", "")
        if url.endswith(".wasm") or "wasm" in url:
            name = "wasm " + name
        self_us[name] = self_us.get(name, 0) + dt
    busy = sum(v for k, v in self_us.items() if k != "(idle)")
    rows = sorted(((v / 1000 / max(passes, 1), v / max(busy, 1), k) for k, v in self_us.items()),
                  reverse=True)
    return rows, busy / 1000 / max(passes, 1)


def page_run(build, scene, throttle, seconds, profile):
    server = tw.serve(build)
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html?autostart&scene={scene}"
    folder = tempfile.mkdtemp(prefix="syksy-chromium-")
    browser = tw.Browser(tw.chromium_args(folder))
    out = {}
    try:
        tw.open_page(browser, url)
        if throttle != 1:
            browser.call("Emulation.setCPUThrottlingRate", {"rate": throttle})
        end = time.monotonic() + 60
        while time.monotonic() < end and browser.evaluate("window.syksyScene || 0") != scene:
            browser.pump(0.1)
        time.sleep(1.0)  # past the scene's first frames and the compiler's tier-up
        if profile:
            browser.call("Profiler.enable")
            browser.call("Profiler.setSamplingInterval", {"interval": 200})
            browser.call("Profiler.start")
        first = browser.evaluate("window.syksyFrames.length")
        time.sleep(seconds)
        frames = json.loads(browser.evaluate("JSON.stringify(window.syksyFrames)"))[first:]
        if profile:
            out["profile"] = browser.call("Profiler.stop")["profile"]
        frames = [f for f in frames if f[0] == scene]
        out["work"] = [f[2] for f in frames]
        out["interval"] = [f[1] for f in frames]
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)
    return out


def fmt(values):
    return f"{statistics.median(values):6.2f}" if values else "     -"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--build", default="build", help="the desktop build (its syksy-capture)")
    ap.add_argument("--build-web", default="build-web", help="the page and syksy-capture.js")
    ap.add_argument("--page", help="the page's folder, if not --build-web (e.g. a profiling build)")
    ap.add_argument("--node-simd", help="a SIMD build's syksy-capture.js, run at SYKSY_SIMD=simd128")
    ap.add_argument("--seconds", type=float, default=8, help="seconds of each scene in the page")
    ap.add_argument("--profile", action="store_true", help="also the page's functions by self time")
    ap.add_argument("--top", type=int, default=14)
    ap.add_argument("--no-native", action="store_true", help="the page only")
    args = ap.parse_args()
    page = args.page or args.build_web
    capture = os.path.join(args.build, "syksy-capture")
    env = dict(os.environ)
    columns = []
    if not args.no_native:
        for level in ("plain", "sse2", "avx2"):
            columns.append((f"native {level}", [capture], dict(env, SYKSY_SIMD=level)))
        node = ["node", os.path.join(args.build_web, "syksy-capture.js")]
        columns.append(("node plain", node, dict(env, SYKSY_SIMD="plain")))
        if args.node_simd:
            columns.append(("node simd128", ["node", args.node_simd], dict(env, SYKSY_SIMD="simd128")))
        spans = scene_spans(capture)
    results = {}  # (column, scene) -> [ms per pass]
    work = {}  # (throttle, scene) -> {"work": [...], "interval": [...]}
    profiles = {}
    for r in range(args.rounds):
        for name, cmd, e in columns:
            for scene in SCENES:
                results.setdefault((name, scene), []).append(pass_ms(cmd, e, scene, spans[scene]))
        for throttle in THROTTLES:
            for scene in SCENES:
                got = page_run(page, scene, throttle, args.seconds, args.profile and r == 0)
                w = work.setdefault((throttle, scene), {"work": [], "interval": [], "medians": []})
                w["work"] += got["work"]
                w["interval"] += got["interval"]
                if got["work"]:
                    w["medians"].append(statistics.median(got["work"]))
                if "profile" in got:
                    profiles[(throttle, scene)] = (got["profile"], len(got["work"]))
        print(f"round {r + 1} of {args.rounds} done", file=sys.stderr)

    print(f"ms per pass (median of {args.rounds} rounds; native and node: CPU time; "
          "page: work of a pass, median / p95 over every round, interval p95)")
    print(f"{'':18s}" + "".join(f"   scene {s:<16d}" for s in SCENES))
    for name, _, _ in columns:
        print(f"{name:18s}" + "".join(f"   {fmt(results[(name, s)])}                " for s in SCENES))
    for throttle in THROTTLES:
        label = "page full speed" if throttle == 1 else f"page {throttle}x"
        line = f"{label:18s}"
        for s in SCENES:
            w = work[(throttle, s)]
            line += (f"   {fmt(w['work'])} / {tw.percentile(w['work'], 0.95):6.2f}"
                     f" ({tw.percentile(w['interval'], 0.95):5.1f})")
        print(line)
    if columns:
        for s in SCENES:
            plain = statistics.median(results[("native plain", s)])
            node = statistics.median(results[("node plain", s)])
            page1 = statistics.median(work[(1, s)]["work"]) if work[(1, s)]["work"] else float("nan")
            print(f"scene {s}: node/native plain {node / plain:.2f}, page/node {page1 / node:.2f}")
    for (throttle, scene), (prof, passes) in sorted(profiles.items()):
        rows, busy = profile_table(prof, passes)
        print(f"\nscene {scene}, CPU x{throttle}: {passes} passes, busy {busy:.2f} ms per pass; self time")
        for ms, share, name in rows[:args.top]:
            print(f"  {ms:7.3f} ms  {100 * share:5.1f} %  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
