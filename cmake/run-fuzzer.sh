#!/bin/sh
# Runs one fuzzer for CTest with a TMPDIR of its own, removed however the run
# ends (a crash or a per-input time-out leaves its scratch folders behind).
# Usage: run-fuzzer.sh <fuzzer> [libFuzzer options...]
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vxfuzz-run-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
TMPDIR=$scratch "$@"
