# Faults the road survives: kill -9 of the target's transfer engine daemon,
# of the job engine, or of the express engine's server, in the middle of the
# large file; of the express engine's server in the middle of many small
# files; and the failure paths whose messages and job states the console
# would show.

# host_pids NAME COMM...: this road's processes of host NAME whose program
# name is one of COMM, one pid a line.
host_pids() {
    local name=$1
    shift
    local registry pid comm want
    registry="VX_REGISTRY_DIR=$(host_dir "$name")/registry"
    for pid in $(road_pids); do
        { read -r comm <"/proc/$pid/comm"; } 2>/dev/null || continue
        for want in "$@"; do
            [ "$comm" = "$want" ] || continue
            grep -qzxF -- "$registry" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
        done
    done
    return 0
}

# key_phrase_shows PIDS...: whether the controller's client key pass phrase
# (as stored, or the installation's phrase itself) shows in the environment
# or command line /proc gives of any of PIDS.
key_phrase_shows() {
    local registry phrase pid
    registry=$(host_dir controller)/registry
    for phrase in \
        "$(sed -n 's/^Color=sz://p' "$registry"/HKEY_CURRENT_USER.0.reg 2>/dev/null)" \
        "$(host_color_phrase controller)" \
        "$(sed -n 's/^SslClientDefaultPass=sz://p' "$registry"/HKEY_LOCAL_MACHINE.reg)"; do
        [ -n "$phrase" ] || continue
        for pid in "$@"; do
            grep -qaF -- "$phrase" "/proc/$pid/environ" "/proc/$pid/cmdline" 2>/dev/null &&
                return 0
        done
    done
    return 1
}

# secrets_show PIDS...: whether a job's secrets show where /proc gives them
# for any of PIDS (the environment and the command line): the road user's
# password (the satellite's, on the transfer agent's command line), the
# job credential or the agent's command line as variables.
secrets_show() {
    local pid password
    password=$(cat "$ROAD/user.pass")
    for pid in "$@"; do
        grep -qaF -- "$password" "/proc/$pid/environ" "/proc/$pid/cmdline" 2>/dev/null &&
            return 0
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null |
            grep -qE '^(VX_JOB_USER_CR|ZLANE_COMMAND_LINE)=' && return 0
    done
    return 1
}

# secrets_readable_by_another_account: whether an account of no job (nobody)
# reads a secret of the controller: its client keys (as files, or opened
# under the built-in phrases), its job defaults, or the environment of a
# running job engine or transfer agent.
secrets_readable_by_another_account() {
    local root=$(host_dir controller)/root zlane=$(host_dir controller)/zlane pid
    local -a as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    local key
    for key in "$root/config/SSL/qmt_client_key.pem" "$zlane/ssl/zl_client_key.pem"; do
        "${as_nobody[@]}" cat "$key" >/dev/null 2>&1 && return 0
        [ "$(stat -c %a "$key")" = 600 ] || return 0
    done
    "${as_nobody[@]}" cat "$root/console/preferences/defaults.cf" >/dev/null 2>&1 && return 0
    for pid in "$@"; do
        "${as_nobody[@]}" cat "/proc/$pid/environ" >/dev/null 2>&1 && return 0
    done
    return 1
}

# file_size PATH: its size, 0 while it does not exist.
file_size() { stat -c %s "$1" 2>/dev/null || echo 0; }
file_reached() { [ "$(file_size "$1")" -ge "$2" ]; }

# kill_case VICTIM SOURCE TARGET MB: adds a large file of MB megabytes to the
# source, runs the job and kills VICTIM (zlaned or jobengine) with SIGKILL
# once a quarter of the file has arrived; the scheduler's recovery must
# rerun the job, the transfer resume where it stopped, and the trees end
# equal. The job's bandwidth is limited so that the file takes at least
# eight seconds, however fast the machine: the kill never races it.
kill_case() {
    local victim=$1 source=$2 target=$3 megabytes=$4
    local relative="large/killed $victim.bin" size id at_kill pids
    # The wide-area engine writes the file in its partial copy beside it,
    # named with the tag of the road's job ("road").
    local arriving="$target/large/.killed $victim.bin.17be094e.zlpart"
    head -c "${megabytes}M" /dev/urandom >"$source/$relative"
    chown "$ROAD_USER:" "$source/$relative"
    size=$(file_size "$source/$relative")
    local limit=$(((megabytes + 7) / 8))
    JOB_TRANSPORT=-nolan_transport \
        JOB_LIMITS="-bandwidth=$limit -bandwidth_style=absolute -bandwidth_extention=MBytes" \
        job_definition "$ROAD/job.qualifiers" "$source" "$target"
    id=$(job_submit "$ROAD/job.qualifiers") || road_die "the submission failed: $id"
    road_say "== kill -9 of the $victim in the middle of the large file (at most $limit MB/s): job $id"
    # The victim's processes are found while the file is on its way (that
    # takes a while on a busy machine), and killed once a quarter is there.
    wait_until 600 file_reached "$arriving" $((size / 16)) ||
        road_die "the large file never started to arrive"
    case $victim in
    zlaned) pids=$(host_pids target zlaned imagestarter) ;;
    jobengine) pids=$(host_pids controller jobengine) ;;
    esac
    [ -n "$pids" ] || road_die "no $victim process to kill"
    # shellcheck disable=SC2086
    if [ "$victim" = jobengine ]; then
        local agents
        agents=$(host_pids controller xferagent)
        [ -n "$agents" ] || road_die "no transfer agent runs beside the job engine"
        key_phrase_shows $pids &&
            road_die "the client key pass phrase shows in the job engine's environment or command line"
        secrets_show $pids $agents &&
            road_die "a job secret shows in a job engine's or transfer agent's environment or command line"
        secrets_readable_by_another_account $pids $agents &&
            road_die "another account reads a client key, the job defaults or a job's environment"
        road_say "   no secret shows in the job engine's or the transfer agents' /proc files"
    fi
    wait_until 600 file_reached "$arriving" $((size / 4)) ||
        road_die "the large file never reached a quarter of its size"
    # shellcheck disable=SC2086
    kill -KILL $pids
    # Measured after the kill: finding the processes takes a moment, and the
    # file grows meanwhile.
    at_kill=$(file_size "$arriving")
    [ "$at_kill" -lt "$size" ] && [ ! -e "$target/$relative" ] ||
        road_die "the large file arrived whole before it could be interrupted: make it larger"
    road_say "   killed $victim ($(echo $pids | wc -w) processes) at $at_kill of $size bytes"
    if [ "$victim" = zlaned ]; then
        wait_until 10 no_pids target zlaned imagestarter || road_die "the daemon's processes live on"
        zlaned_start target
    fi
    # The smallest size the copy shows from now on: a transfer that starts
    # from zero again truncates it.
    python3 - "$arriving" "$ROAD/min.size" "$id" \
        "$(host_dir controller)/root/controller/scheduler" <<'PY' &
import os, sys, time
path, out, job, store = sys.argv[1:5]
smallest = None
while not any(os.path.exists(os.path.join(store, "private", f"{job}.{p}"))
              for p in ("archive",)):
    try:
        size = os.path.getsize(path)
        smallest = size if smallest is None else min(smallest, size)
    except OSError:
        pass  # put in place
    time.sleep(0.02)
open(out, "w").write(str(smallest if smallest is not None else 0))
PY
    local watcher=$!
    job_follow "$id" >"$ROAD/follow.$victim" || {
        cat "$ROAD/follow.$victim"
        road_die "job $id did not complete after the $victim was killed (report: $(job_dir "$id")/report.log)"
    }
    wait "$watcher"
    # Every line of the report names a real cause of the interruption.
    local report
    wait_until 60 job_archived "$id" || road_die "job $id did not reach the archive"
    report=$(job_dir "$id")/report.log
    if grep -qF -- '*NULL*' "$report"; then
        sed 's/^/  | /' "$report" >&2
        road_die "the report of job $id gives an empty cause after the $victim was killed"
    fi
    if [ "$victim" = jobengine ] && grep -qF 'Continuing replication' "$report" &&
        ! grep -qF 'The previous run stopped before it ended' "$report"; then
        sed 's/^/  | /' "$report" >&2
        road_die "the report of job $id continues without saying why"
    fi
    local smallest
    smallest=$(cat "$ROAD/min.size")
    road_say "   $(grep -c 'Hold Recovering' "$ROAD/follow.$victim" || true) recovery wait(s); the file never fell below $smallest bytes after the kill"
    [ "$smallest" -ge $((at_kill / 2)) ] ||
        road_die "the transfer started the large file again from $smallest bytes"
    trees_compare "$source" "$target" >/dev/null || {
        trees_compare "$source" "$target"
        road_die "the target differs from the source after the $victim was killed"
    }
    road_say "   compared:  $(trees_compare "$source" "$target" | tail -1)"
}

no_pids() { [ -z "$(host_pids "$@")" ]; }

# partial_of DIR NAME: the partial copy either engine keeps of NAME in DIR
# while it arrives, if there is one (a name short enough to keep whole; the
# engines put the job's tag before their mark).
partial_of() {
    local found
    for found in "$1/.$2."*".vxpart."* "$1/.$2."*".zlpart"; do
        [ -e "$found" ] && echo "$found" && return 0
    done
    return 0
}
partial_reached() {
    local partial
    partial=$(partial_of "$1" "$2")
    [ -n "$partial" ] && file_reached "$partial" "$3"
}

# express_kill_case SOURCE TARGET MB: the default express engine this time.
# Its server on the target (lanxfer) is killed with SIGKILL once a quarter
# of the large file is in the partial copy beside it; the job's next try
# must go on from that copy (it never shrinks below half of what was there
# at the kill), put the file in place whole, and leave no partial copy.
express_kill_case() {
    local source=$1 target=$2 megabytes=$3
    local name="killed lanxfer.bin" size id at_kill pids partial
    head -c "${megabytes}M" /dev/urandom >"$source/large/$name"
    chown "$ROAD_USER:" "$source/large/$name"
    size=$(file_size "$source/large/$name")
    local limit=$(((megabytes + 7) / 8))
    JOB_LIMITS="-bandwidth=$limit -bandwidth_style=absolute -bandwidth_extention=MBytes" \
        job_definition "$ROAD/job.qualifiers" "$source" "$target"
    id=$(job_submit "$ROAD/job.qualifiers") || road_die "the submission failed: $id"
    road_say "== kill -9 of the express server in the middle of the large file (at most $limit MB/s): job $id"
    wait_until 600 partial_reached "$target/large" "$name" $((size / 4)) ||
        road_die "the large file's partial copy never reached a quarter of its size"
    pids=$(host_pids target lanxfer)
    [ -n "$pids" ] || road_die "no express server to kill"
    # shellcheck disable=SC2086
    kill -KILL $pids
    partial=$(partial_of "$target/large" "$name")
    at_kill=$(file_size "$partial")
    [ -n "$partial" ] && [ ! -e "$target/large/$name" ] ||
        road_die "the large file arrived whole before it could be interrupted: make it larger"
    road_say "   killed the express server ($(echo $pids | wc -w) processes) at $at_kill of $size bytes"
    python3 - "$partial" "$ROAD/min.size" "$id" \
        "$(host_dir controller)/root/controller/scheduler" <<'PY' &
import os, sys, time
path, out, job, store = sys.argv[1:5]
smallest = None
while not os.path.exists(os.path.join(store, "private", f"{job}.archive")):
    try:
        size = os.path.getsize(path)
        smallest = size if smallest is None else min(smallest, size)
    except OSError:
        pass  # put in place, or not there yet
    time.sleep(0.02)
open(out, "w").write(str(smallest if smallest is not None else 0))
PY
    local watcher=$!
    job_follow "$id" >"$ROAD/follow.lanxfer" || {
        cat "$ROAD/follow.lanxfer"
        road_die "job $id did not complete after the express server was killed (report: $(job_dir "$id")/report.log)"
    }
    wait "$watcher"
    local smallest
    smallest=$(cat "$ROAD/min.size")
    road_say "   the partial copy never fell below $smallest bytes after the kill"
    [ "$smallest" -ge $((at_kill / 2)) ] ||
        road_die "the express engine started the large file again from $smallest bytes"
    [ -z "$(partial_of "$target/large" "$name")" ] || road_die "a partial copy was left behind"
    trees_compare "$source" "$target" >/dev/null || {
        trees_compare "$source" "$target"
        road_die "the target differs from the source after the express server was killed"
    }
    road_say "   compared:  $(trees_compare "$source" "$target" | tail -1)"
}

# failure_case LABEL EXPECTED SOURCE TARGET [PASSWORD-FILE]: runs the job
# once, without retries, and expects it to end "failed" (the state the
# console shows) with the system's message EXPECTED in its report.
failure_case() {
    local label=$1 expected=$2 source=$3 target=$4 password=${5:-}
    local id out report
    JOB_RETRIES=0 job_definition "$ROAD/job.qualifiers" "$source" "$target"
    id=$(job_submit "$ROAD/job.qualifiers" $password) || road_die "the submission failed: $id"
    road_say "== Failure path, $label: job $id"
    if out=$(job_follow "$id" 600); then
        road_die "job $id completed where it should have failed"
    fi
    wait_until 60 job_archived "$id" || road_die "job $id did not reach the archive"
    # Its express servers on the target may outlive it, still writing or
    # removing what they staged: what it left is looked at, and the next job
    # starts, once they are gone.
    wait_until 60 no_express_server ||
        road_die "the express servers of job $id on the target were still running 60 s after it ended"
    report=$(job_dir "$id")/report.log
    grep -q '^result Fail ' <<<"$out" ||
        road_die "job $id ended otherwise than failed: $(grep '^result' <<<"$out")"
    grep -qF -- "$expected" "$report" || {
        sed 's/^/  | /' "$report" >&2
        road_die "the report of job $id lacks \"$expected\""
    }
    # FAILURE_ABSENT: a text that would hide the cause behind another one.
    if [ -n "${FAILURE_ABSENT:-}" ] && grep -qF -- "$FAILURE_ABSENT" "$report"; then
        sed 's/^/  | /' "$report" >&2
        road_die "the report of job $id names \"$FAILURE_ABSENT\" besides the cause"
    fi
    road_say "   failed as expected: $(grep -F -m1 -- "$expected" "$report" | sed 's/^[[:space:]]*//')"
}

# failure_cases SOURCE: a wrong password, a target no one answers for, a
# target folder the job's user may not make, and a full disk; none touches
# the source or the road's data folder. SOURCE must hold more than 512 KB.
failure_cases() {
    local source=$1 faults=$ROAD/faults
    mkdir -p "$faults/locked"
    chmod 0755 "$faults" "$faults/locked"
    (umask 077 && printf 'not-the-password' >"$faults/wrong.pass")
    failure_case "wrong password" "QMTSVR-F-USRCTXT, invalid user name or password" \
        "$source" "$faults/target" "$faults/wrong.pass"
    JOB_INFO_PORT=$(free_ports 1) FAILURE_ABSENT=zl_remote_vars.dat failure_case "unreachable target" \
        "NET-E-CONNF, network connection error" "$source" "$faults/target"
    failure_case "target folder without write access" "FIL-E-CREDIR, error creating directory" \
        "$source" "$faults/locked/target"
    full_disk_case "$source"
    [ ! -e "$faults/target" ] && [ ! -e "$faults/locked/target" ] ||
        road_die "a failed job made its target folder"
}

# full_disk_case SOURCE: the target folder lies on a file system too small
# for the source (a 512 KB tmpfs with an older copy of one source file on
# it): the job fails with the system's message for a full disk, and the
# older copy is either still there or replaced by a whole new one.
full_disk_case() {
    local source=$1 full=$ROAD/faults/full
    mkdir -p "$full"
    # A container may forbid mounts: the case is then left out, said so.
    if ! mount -t tmpfs -o size=512k,mode=0755 vx-road-full "$full"; then
        road_warn "cannot mount a small file system on $full: the full-disk case is left out"
        return 0
    fi
    mkdir -p "$full/target"
    chown "$ROAD_USER:" "$full/target"
    # A file of the source, older, already on the target: the job replaces
    # it only with a whole new copy.
    printf 'an older readme\n' >"$full/target/readme.txt"
    touch -d 2001-01-01 "$full/target/readme.txt"
    chown "$ROAD_USER:" "$full/target/readme.txt"
    failure_case "full disk" "LNX_28SYS-E-ERRMSG, No space left on device" "$source" "$full/target"
    # Replaced whole or not at all: never cut short by the full disk.
    cmp -s "$full/target/readme.txt" "$source/readme.txt" ||
        [ "$(cat "$full/target/readme.txt")" = "an older readme" ] ||
        road_die "the failed job damaged a file that was on the target before"
    local kept
    kept=$(partial_copies "$full/target" | wc -l)
    road_say "   left by the failed job: $kept partial copies"
    # The next run on the disk that still has no room cannot add to what
    # the failed one left, and removes it rather than keep the disk full.
    # One stream, so the run tries every file: of two, the one that fails
    # first ends the other, which may not have come to the partial copy yet.
    # What the failed job's other stream had staged when it was ended is
    # removed after it, and may leave room a partial copy could grow into:
    # a file beside the target takes whatever room is left, so that the disk
    # is full whichever file failed first.
    dd if=/dev/zero of="$full/no-room" bs=4k status=none 2>/dev/null || true
    JOB_STREAMS=1 failure_case "full disk, again" "No space left on device" "$source" "$full/target"
    [ "$kept" = 0 ] || [ -z "$(partial_copies "$full/target")" ] ||
        road_die "the second full-disk job kept the partial copies it could not add to"
    rm -f "$full/no-room"
    # The next run, once the disk has room, finishes or removes what the
    # failed ones left: the target equals the source, nothing hidden beside.
    mount -o remount,size=64m "$full" || road_die "cannot give $full more room"
    JOB_RETRIES=0 job_definition "$ROAD/job.qualifiers" "$source" "$full/target"
    local id
    id=$(job_submit "$ROAD/job.qualifiers") || road_die "the submission failed: $id"
    job_follow "$id" 600 >"$ROAD/follow.full" || {
        cat "$ROAD/follow.full"
        road_die "job $id did not complete once the disk had room (report: $(job_dir "$id")/report.log)"
    }
    [ -z "$(partial_copies "$full/target")" ] ||
        road_die "job $id left partial copies: $(partial_copies "$full/target" | tr '\n' ' ')"
    trees_compare "$source" "$full/target" >/dev/null || {
        trees_compare "$source" "$full/target"
        road_die "the target differs from the source once the disk had room"
    }
    road_say "   once the disk had room, job $id completed: nothing left beside the files"
    umount "$full" || road_warn "cannot unmount $full"
}

# partial_copies DIR: the hidden partial copies and temporaries of the
# engines below DIR, one a line.
partial_copies() {
    find "$1" -name '.*.vxpart.*' -o -name '.*.zlpart' -o -name '.*.vxbatch*' 2>/dev/null
}

# no_express_server: whether no express server runs on the target.
no_express_server() { [ -z "$(host_pids target lanxfer)" ]; }

# acked_some PREFIX: whether an express ack list on the controller names a
# file below PREFIX.
acked_some() {
    local acked
    acked=$(find "$(host_dir controller)" -name '*express_ack.rpl' -exec cat {} + 2>/dev/null) ||
        return 1
    grep -qF -- " $1/" <<<"$acked"
}

# files_reached DIR COUNT: whether DIR holds at least COUNT regular files
# (temporaries of a batch on its way count too: they show it is moving).
files_reached() { [ "$(find "$1" -type f 2>/dev/null | wc -l)" -ge "$2" ]; }

# express_batch_kill_case SOURCE TARGET: the express engine's server on the
# target is killed with SIGKILL in the middle of 10,000 small files, which
# travel many to a request. The job's next try must leave the trees
# identical and send again only what was not acknowledged: every file in
# the ack lists at the kill keeps the very copy it had then (same inode).
express_batch_kill_case() {
    local source=$1 target=$2 count=10000 id pids
    local folder=many
    python3 - "$source/$folder" "$count" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    d = os.path.join(root, "d%03d" % (i // 100))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%05d" % i), "wb") as out:
        out.write(os.urandom(4096))
PY
    chown -R "$ROAD_USER:" "$source/$folder"
    # 40 MB at 4 MB/s: ten seconds, however fast the machine.
    JOB_LIMITS="-bandwidth=4 -bandwidth_style=absolute -bandwidth_extention=MBytes" \
        job_definition "$ROAD/job.qualifiers" "$source" "$target"
    id=$(job_submit "$ROAD/job.qualifiers") || road_die "the submission failed: $id"
    road_say "== kill -9 of the express server in the middle of $count small files: job $id"
    wait_until 600 files_reached "$target/$folder" $((count / 4)) ||
        road_die "a quarter of the small files never arrived"
    # A batch's files are on the target before its answer reaches the ack
    # list (the server flushes them first), and the check below needs files
    # acknowledged at the kill.
    wait_until 120 acked_some "$source/$folder" ||
        road_die "no small file was acknowledged within 120 s of a quarter of them arriving"
    pids=$(host_pids target lanxfer)
    [ -n "$pids" ] || road_die "no express server to kill"
    # shellcheck disable=SC2086
    kill -KILL $pids
    # What was acknowledged at the kill, then the copies on the target: a
    # file acknowledged later still has its copy of now.
    find "$(host_dir controller)" -name '*express_ack.rpl' -exec cat {} + >"$ROAD/acked.at_kill" 2>/dev/null || true
    python3 - "$target/$folder" "$ROAD/inodes.at_kill" <<'PY'
import json, os, sys
root, out = sys.argv[1:3]
inodes = {}
for d, _, names in os.walk(root):
    for n in names:
        p = os.path.join(d, n)
        inodes[os.path.relpath(p, root)] = os.lstat(p).st_ino
json.dump(inodes, open(out, "w"))
PY
    road_say "   killed the express server ($(echo $pids | wc -w) processes) with $(grep -c "$source/$folder/" "$ROAD/acked.at_kill" || true) of $count files acknowledged"
    job_follow "$id" >"$ROAD/follow.batch" || {
        cat "$ROAD/follow.batch"
        road_die "job $id did not complete after the express server was killed (report: $(job_dir "$id")/report.log)"
    }
    local verdict
    verdict=$(python3 - "$source/$folder" "$target/$folder" "$ROAD/acked.at_kill" "$ROAD/inodes.at_kill" "$count" <<'PY'
import json, os, sys
source, target, acked_file, inodes_file, count = sys.argv[1:6]
before = json.load(open(inodes_file))
acked = set()
for line in open(acked_file, errors="surrogateescape"):
    name = line.rstrip("\n").split(" ", 1)[-1]
    if name.startswith(source + "/"):
        acked.add(os.path.relpath(name, source))
resent = [n for n in acked if n not in before or os.lstat(os.path.join(target, n)).st_ino != before[n]]
rewritten = sum(1 for d, _, ns in os.walk(target) for n in ns
                if before.get(os.path.relpath(os.path.join(d, n), target)) != os.lstat(os.path.join(d, n)).st_ino)
if resent:
    print("FAIL %d acknowledged file(s) sent again, such as %s" % (len(resent), sorted(resent)[0]))
elif not acked:
    print("FAIL no file was acknowledged before the kill")
else:
    print("OK %d acknowledged before the kill, none sent again; %d of %s written after it" % (len(acked), rewritten, count))
PY
)
    road_say "   $verdict"
    [[ $verdict == OK* ]] || road_die "the rerun sent acknowledged files again"
    trees_compare "$source" "$target" >/dev/null || {
        trees_compare "$source" "$target"
        road_die "the target differs from the source after the express server was killed among small files"
    }
    road_say "   compared:  $(trees_compare "$source" "$target" | tail -1)"
}
