#!/bin/sh
# Configures the project twice, from its own folder and through a link that
# lies below folders named tests, fuzz and bench, and fails unless both
# configure and build the same object files: which sources a target builds
# must not depend on where the checkout lies (a source list filtered on its
# absolute paths loses every file of a checkout below such a folder).
# Nothing is built; the scratch folder is removed however the check ends.
# Usage: check-configure-paths.sh <cmake> <source folder> <scratch folder> [cmake options...]
set -eu
cmake=$1
source=$2
scratch=$3
shift 3

rm -rf "$scratch"
trap 'rm -rf "$scratch"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir -p "$scratch/tests/fuzz/bench"
ln -s "$source" "$scratch/tests/fuzz/bench/checkout"

# configure_objects NAME SOURCE [cmake options...]: configures SOURCE into a
# build folder of its own and lists the object files its build would make,
# one a line, sorted.
configure_objects() {
    name=$1
    from=$2
    shift 2
    if ! "$cmake" -S "$from" -B "$scratch/$name" -G Ninja "$@" >"$scratch/$name.log" 2>&1; then
        echo "check-configure-paths: configuring from $from failed:" >&2
        grep -A4 'CMake Error' "$scratch/$name.log" >&2 || tail -20 "$scratch/$name.log" >&2
        return 1
    fi
    grep -oE '^build [^:]+\.o:' "$scratch/$name/build.ninja" | sort >"$scratch/$name.objects"
}

configure_objects plain "$source" "$@" || exit 1
configure_objects below "$scratch/tests/fuzz/bench/checkout" "$@" || exit 1
if ! cmp -s "$scratch/plain.objects" "$scratch/below.objects"; then
    echo "check-configure-paths: the object files differ when configured from" \
        "$scratch/tests/fuzz/bench/checkout (<) and from $source (>):" >&2
    diff "$scratch/below.objects" "$scratch/plain.objects" >&2 || true
    exit 1
fi
echo "check-configure-paths: $(wc -l <"$scratch/plain.objects") object files, the same from either path"
