#!/usr/bin/env python3
"""The page picks its build by WebAssembly SIMD: in headless Chromium it loads
simd/ and plays; with WebAssembly.validate refusing every module (a browser
without SIMD; this Chromium has no flag that turns SIMD off) it loads the
plain build beside the page and plays. Both downloads stay within the wire
limit. Usage: web/test_web_simd.py --build build-web"""
import argparse
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_web  # noqa: E402

NO_SIMD = "WebAssembly.validate = () => false;"

# What was fetched, which build says it runs, and how far it got.
STATE = """JSON.stringify({state: window.syksyState || null, build: window.syksyBuild || null,
  frames: (window.syksyFrames || []).length,
  wasm: performance.getEntriesByType('resource').map(e => new URL(e.name).pathname)
        .filter(p => p.endsWith('.wasm') || p.endsWith('.js'))})"""


def short_play(build, init_script, frames=60, timeout=60):
    """Opens the page with ?autostart (after init_script, if any) and waits
    until it has drawn `frames` frame passes; returns the page's STATE."""
    server = test_web.serve(build)
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html?autostart"
    profile = tempfile.mkdtemp(prefix="syksy-chromium-")
    browser = test_web.Browser(test_web.chromium_args(profile))
    try:
        test_web.open_page(browser, "about:blank")
        if init_script:
            browser.call("Page.addScriptToEvaluateOnNewDocument", {"source": init_script})
        browser.call("Page.navigate", {"url": url})
        end = time.monotonic() + timeout
        seen = {}
        while time.monotonic() < end:
            browser.pump(0.2)
            seen = json.loads(browser.evaluate(STATE))
            if seen["frames"] >= frames or seen["state"] in ("failed", "ended"):
                break
        return seen
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build-web")
    args = ap.parse_args()
    check = test_web.Checks()
    for folder in (args.build, os.path.join(args.build, "simd")):
        print(f"{folder}:")
        test_web.wire_checks(check, folder)
    for label, script, build, prefix in (("with SIMD", None, "simd128", "/simd/"),
                                         ("without SIMD", NO_SIMD, "plain", "/")):
        s = short_play(args.build, script)
        print(f"{label}: {s}")
        check(s.get("build") == build, f"{label}: the page takes the {build} build ({s.get('build')})")
        check(f"{prefix}syksy.wasm" in s.get("wasm", []) and f"{prefix}syksy.js" in s.get("wasm", [])
              and len(s.get("wasm", [])) == 2, f"{label}: it downloads {prefix}syksy.js and .wasm alone")
        check(s.get("state") == "running" and s.get("frames", 0) >= 60, f"{label}: it plays ({s.get('frames')} frames)")
    print(f"{check.passed} passed, {check.failed} failed")
    sys.exit(1 if check.failed else 0)


if __name__ == "__main__":
    main()
