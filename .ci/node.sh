#!/usr/bin/env bash
# CI: the capture tool built for Node.js writes what the desktop one writes,
# byte for byte (make test-node-capture). Installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."

dpkg-query -W -f='${Status}\n' emscripten 2>/dev/null | grep -q 'install ok installed' || {
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends emscripten
}

make test-node-capture
