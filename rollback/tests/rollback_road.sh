#!/usr/bin/env bash
# A rollback on the replication road: two hosts on this machine (the road's
# own helpers), a job with rollback recording on run twice, the second time
# after files of the source were changed, deleted and added and modes, a
# group, ACLs, an extended attribute and a time changed; then a rollback of
# the second run submitted through the C API to the controller's connection
# server, or with --dialog through the console's rollback dialog (the job
# window's rollback of the job, run as a program of the controller host on
# the display). The scheduler runs edgerevert, which runs the rollback
# reloader over the recorder's instance of the second run, and the target
# must be again what the first run left, to every mode bit, owner, ACL,
# extended attribute and time (a copy of it taken then is compared fact
# for fact, getfacl -R too). With --dialog the rollback is defined three
# times from the QMT console's job list, once with each rollback point (a
# date and time, a time back from now, all recorded content), the target
# put back to what the second run left before each, and each rollback is
# followed to its end in its details window opened from the list. Runs as
# root (jobs run as an account of their own), with --dialog on a display;
# exit 77 (skipped) otherwise. Every service it starts is stopped on every
# path.
#
# The tree holds names a run may carry that a list or a value could take
# apart: a backslash, blanks at either end or alone, wildcards and quotes,
# the byte 0xFF; the second run changes, deletes and adds such names.
# --engine picks the transfer engine of the runs (vx_lan, the default, or
# vx_wan).
#
#   rollback_road.sh --build DIR --road DIR [--dialog] [--engine ENGINE]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../e2e/lib/road.sh"

BUILD=$HERE/../../build
ROAD=/var/tmp/vantorix-rollback-road
DIALOG=
ENGINE=vx_lan
while [ $# -gt 0 ]; do
    case $1 in
    --build) BUILD=$2; shift 2 ;;
    --road) ROAD=$2; shift 2 ;;
    --dialog) DIALOG=1; shift ;;
    --engine) ENGINE=$2; shift 2 ;;
    *) road_die "unknown option $1" ;;
    esac
done
if [ "$(id -u)" -ne 0 ]; then
    road_warn "the road runs as root: its jobs run as an account of their own"
    exit 77
fi
if [ -n "$DIALOG" ] && [ -z "${DISPLAY:-}" ]; then
    road_warn "the rollback dialog needs a display (scripts/test runs the tests under Xvfb)"
    exit 77
fi
BUILD=$(realpath "$BUILD")
ROAD=$(realpath -m "$ROAD")
export BUILD ROAD

# A group of the road's own, which the job's account belongs to, so that
# a run may give its files that group.
GROUP=${ROAD_USER}g
road_begin
finish() {
    local status=$?
    groupdel "$GROUP" >/dev/null 2>&1 || true
    # road_finish reads the status from $?.
    if [ "$status" = 0 ]; then road_finish; else (exit "$status") || road_finish; fi
}
trap finish EXIT
getent group "$GROUP" >/dev/null || wait_until 60 groupadd "$GROUP" || road_die "cannot make the group $GROUP"
wait_until 60 usermod -aG "$GROUP" "$ROAD_USER" || road_die "cannot add $ROAD_USER to $GROUP"

DATA=$ROAD/data
SOURCE=$DATA/source
TARGET=$DATA/target
RECORDINGS=$DATA/recordings
mkdir -p "$DATA" "$RECORDINGS"
chown "$ROAD_USER:" "$DATA" "$RECORDINGS"
python3 "$E2E_LIB/tree.py" make "$SOURCE" --files 20 --big-mb 1 --owner "$ROAD_USER"
# Odd names, from python, which takes any byte a name may hold.
python3 - "$SOURCE" <<'PY'
import os, sys
root = sys.argv[1]
for i, name in enumerate(["odd/a\\b", "odd/c:\\x", "odd/ ", "odd/   ", "odd/ . ", "odd/wild*?[]{}\\\"'",
                          "odd/ff\udcff", "odd/kept\\ name ", "odd/\\dir\\/in ", "odd/ blank dir /f"]):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(os.fsencode(name + "\n") * (1 + i * 30))
PY
chown -R "$ROAD_USER:" "$SOURCE/odd"

# run_recorded LABEL: one run of the job with recording on; prints its id.
run_recorded() {
    local id
    job_definition "$ROAD/job.qualifiers" "$SOURCE" "$TARGET"
    printf ' -rb_enable -rb_location=%s -unicast_engine=%s\n' "$RECORDINGS" "$ENGINE" >>"$ROAD/job.qualifiers"
    id=$(job_submit "$ROAD/job.qualifiers") || road_die "the submission failed: $id"
    road_say "== $1: job $id" >&2
    if ! job_follow "$id" 240 >"$ROAD/follow.log"; then
        sed 's/^/  | /' "$ROAD/follow.log" "$(job_dir "$id")/report.log" >&2 || true
        road_die "job $id did not complete"
    fi
    trees_compare "$SOURCE" "$TARGET" >/dev/null || road_die "job $id left a target unlike its source"
    echo "$id"
}

run_recorded "First run" >/dev/null
cp -a "$TARGET" "$ROAD/target.first"

road_say "== Changing three files, deleting two and adding one; modes, a group, ACLs, an attribute, a time"
mapfile -t files < <(find "$SOURCE" -path "$SOURCE/odd" -prune -o -type f -size -64k -print | sort | head -10)
[ "${#files[@]}" -eq 10 ] || road_die "the sample tree has too few small files"
for file in "${files[@]:0:3}"; do printf 'changed by the second run\n' >>"$file"; done
chmod 0600 "${files[0]}"
chmod 0604 "${files[5]}"
chgrp "$GROUP" "${files[6]}"
setfacl -m u:nobody:r "${files[7]}"
touch -m -d '2021-01-02 03:04:05.123456789' "${files[8]}"
setfacl -m g:"$GROUP":rx "${files[9]}"
setfattr -n user.vx.colour -v blue "$SOURCE/attributes/with xattrs and acl.txt"
chmod 0700 "$SOURCE/level0/sub 0"
setfacl -d -m u:nobody:rx "$SOURCE/level1"
rm -f "${files[@]:3:2}"
FF=$'\xff'
for name in 'a\b' "ff$FF" ' . ' 'wild*?[]{}\"'"'"; do printf 'changed by the second run\n' >>"$SOURCE/odd/$name"; done
touch -m -d '2022-02-03 04:05:06' "$SOURCE/odd/kept\ name "
rm -f -- "$SOURCE/odd/c:\x" "$SOURCE/odd/ " "$SOURCE/odd/   " "$SOURCE/odd/\dir\/in "
mkdir -p "$SOURCE/odd/new \ name" "$SOURCE/odd/ blank dir / inner "
printf 'added\n' >"$SOURCE/odd/new \ name/  "
printf 'added\n' >"$SOURCE/odd/new \ name/x\y$FF"
printf 'added\n' >"$SOURCE/odd/ blank dir / inner / "
chown -R "$ROAD_USER:" "$SOURCE/odd"
ADDED="added by the second run.txt"
printf 'added by the second run\n' >"$SOURCE/$ADDED"
ADDED_DIR="made by the second run"
mkdir -p "$SOURCE/$ADDED_DIR/inner" "$SOURCE/$ADDED_DIR/empty"
printf 'added below a new directory\n' >"$SOURCE/$ADDED_DIR/inner/file.txt"
chown -R "$ROAD_USER:" "$SOURCE/$ADDED" "$SOURCE/$ADDED_DIR"

second=$(run_recorded "Second run")
[ -f "$TARGET/$ADDED" ] || road_die "the second run did not add <$ADDED>"
[ -d "$TARGET/$ADDED_DIR/empty" ] || road_die "the second run did not create <$ADDED_DIR>"
find "$RECORDINGS" -name record.pack | grep -q . || road_die "the second run recorded nothing"

store=$(host_dir controller)/root/controller/scheduler

acls() { (cd "$1" && getfacl -R -p . 2>/dev/null) | python3 -c 'import sys; print("\n\n".join(sorted(b.strip() for b in sys.stdin.read().split("\n\n") if b.strip())))'; }

# rolled_back_by ROLLBACK: the rollback job ended rolled back and the target
# is again what the first run left.
rolled_back_by() {
    local rollback=$1 record
    archived() { [ -f "$store/private/$rollback.archive" ] && [ -f "$store/archive/$rollback/job.cf" ]; }
    wait_until 120 archived || road_die "the rollback job $rollback did not end"
    # edgerevert's verdict, as the scheduler archived it: 3 when rolled back.
    # The record can reach the archive before the verdict is written into it.
    record=$store/private/$rollback.archive
    rolled_back() { tr -d '\r' <"$record" | grep -qx 'Application Exit Code=3'; }
    if ! wait_until 60 rolled_back; then
        sed 's/^/  | /' "$record" "$store/archive/$rollback/reloader_report.log" >&2 || true
        road_die "the rollback job $rollback failed"
    fi
    sed 's/^/   /' "$store/archive/$rollback/reloader_report.log"
    [ ! -e "$TARGET/$ADDED" ] || road_die "the rollback left <$ADDED>, which the second run added"
    [ ! -e "$TARGET/$ADDED_DIR" ] || road_die "the rollback left <$ADDED_DIR>, which the second run created"
    [ ! -e "$TARGET/odd/new \ name" ] || road_die "the rollback left <odd/new \ name>, which the second run created"
    diff -r --no-dereference "$ROAD/target.first" "$TARGET" ||
        road_die "the target is not what the first run left"
    python3 "$E2E_LIB/tree.py" compare "$ROAD/target.first" "$TARGET" --owner --xattrs --exact-times ||
        road_die "the target's modes, owners, attributes or times are not what the first run left"
    diff <(acls "$ROAD/target.first") <(acls "$TARGET") || road_die "the target's ACLs are not what the first run left"
}

if [ -n "$DIALOG" ]; then
    cp -a "$TARGET" "$ROAD/target.second"
    for point in absolute relative all; do
        if [ "$point" != absolute ]; then
            rm -rf --one-file-system "$TARGET"
            cp -a "$ROAD/target.second" "$TARGET"
        fi
        out=$(host_run controller "$BUILD/tests/rollback_road_check" "$ROAD_USER" "$ROAD/user.pass" \
            "$(host_port controller hub)" "$second" "$point") ||
            road_die "the rollback from the console ($point) failed: $out"
        printf '%s\n' "$out"
        rollback=$(sed -n 's/^job \([0-9][0-9]*\)$/\1/p' <<<"$out")
        [ -n "$rollback" ] || road_die "the console named no rollback job ($point)"
        road_say "== Rollback of job $second to the $point point: job $rollback"
        rolled_back_by "$rollback"
    done
else
    out=$(qmt rollback "-job=$second" -rollback_to_time=01012000000000 \
        "-password=$(cat "$ROAD/user.pass")") || road_die "the rollback submission failed: $out"
    rollback=$(sed -n 's/.*job <\([0-9]*\)> successfully submitted.*/\1/p' <<<"$out" | grep .) ||
        road_die "no rollback job id in: $out"
    road_say "== Rollback of job $second ($ENGINE): job $rollback"
    rolled_back_by "$rollback"
    # A rollback that cannot put a file back (a link now stands on its way)
    # ends failed with its exit code, not in endless recovery.
    mv "$TARGET/odd" "$ROAD/odd.kept"
    ln -s "$ROAD/odd.kept" "$TARGET/odd"
    out=$(qmt rollback "-job=$second" -rollback_to_time=01012000000000 \
        "-password=$(cat "$ROAD/user.pass")") || road_die "the rollback submission failed: $out"
    rollback=$(sed -n 's/.*job <\([0-9]*\)> successfully submitted.*/\1/p' <<<"$out" | grep .) ||
        road_die "no rollback job id in: $out"
    road_say "== A rollback that cannot be done: job $rollback"
    archived() { [ -f "$store/private/$rollback.archive" ] && [ -f "$store/archive/$rollback/job.cf" ]; }
    wait_until 120 archived || road_die "the failing rollback job $rollback did not end"
    failed() { tr -d '\r' <"$store/private/$rollback.archive" | grep -qx 'Application Exit Code=7'; }
    if ! wait_until 60 failed; then
        tr -d '\r' <"$store/private/$rollback.archive" | grep -a 'Exit\|State' | sed 's/^/  | /' >&2
        road_die "the failing rollback job $rollback did not end failed"
    fi
    [ -L "$TARGET/odd" ] || road_die "the failing rollback wrote through the link"
fi
road_say "== The target is again what the first run left"
