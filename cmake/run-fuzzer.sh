#!/bin/sh
# Runs one fuzzer for CTest with a TMPDIR of its own, removed however the run
# ends (a crash or a per-input time-out leaves its scratch folders behind).
# The inputs the run finds go to a corpus folder inside it, so the seed
# folder of the source tree is only read.
# Usage: run-fuzzer.sh <fuzzer> <seed folder or ""> [libFuzzer options...]
fuzzer=$1
seeds=$2
shift 2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vxfuzz-run-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir "$scratch/corpus" || exit 1
# The crash, leak and time-out inputs are written to the working folder:
# keep them where the person who reads the failure finds them.
if [ -n "$seeds" ]; then
    TMPDIR=$scratch "$fuzzer" "$@" "$scratch/corpus" "$seeds"
else
    TMPDIR=$scratch "$fuzzer" "$@" "$scratch/corpus"
fi
