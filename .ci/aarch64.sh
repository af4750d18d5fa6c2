#!/usr/bin/env bash
# The aarch64 cross build: its tests and a whole capture under qemu-aarch64,
# the capture's files the same as the host's.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
make test-aarch64
echo "aarch64: $((SECONDS - start)) s"
