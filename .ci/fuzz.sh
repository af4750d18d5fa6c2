#!/usr/bin/env bash
# CI: every fuzz target for 30 s on its seeds (clang + libFuzzer + ASan +
# UBSan); any crash, leak, hang or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
make fuzz FUZZ_SECONDS=30
