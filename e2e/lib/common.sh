# Shared shell helpers of the replication road: messages, bounded waits,
# free ports and the clean-up that stops every process the road started.
# Sourced by the road's scripts; expects ROAD (the road's directory) to be
# set before road_track/road_cleanup are used.

road_say() { printf '%s\n' "$*"; }
road_warn() { printf 'road: %s\n' "$*" >&2; }
road_die() {
    printf 'road: %s\n' "$*" >&2
    exit 1
}

# road_usage: a road script's usage, which is its opening comment (the
# lines after "#!" up to the first line that is not a comment).
road_usage() {
    sed -n '2,/^[^#]/{/^#/!q;s/^# \{0,1\}//;p}' "$0"
    exit 0
}

# wait_until SECONDS COMMAND...: polls COMMAND every 100 ms until it
# succeeds; fails once SECONDS have passed.
wait_until() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# free_ports N: N TCP ports of 127.0.0.1 that nobody listens on, one a line.
# They are drawn below the kernel's ephemeral range: a port the kernel hands
# out for bind(0) is one it also gives the next outgoing connection of any
# process, and the roads running side by side make many, so a service
# started a few seconds later could find it taken.
free_ports() {
    python3 - "$1" <<'PY'
import random, socket, sys
try:
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        ephemeral = int(f.read().split()[0])
except (OSError, ValueError, IndexError):
    ephemeral = 32768
low, high = 10000, max(ephemeral - 1, 10001)
held = []
while len(held) < int(sys.argv[1]):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", random.randint(low, high)))
    except OSError:
        s.close()
        continue
    held.append(s)
print("\n".join(str(s.getsockname()[1]) for s in held))
PY
}

# road_pids: the processes that carry this road's mark in their
# environment (every service, daemon, job and agent the road started
# inherits it), one pid a line.
road_pids() {
    local mark="VX_E2E_ROAD=$ROAD" files file pid
    # One grep over every environment (NUL-separated entries): quick enough
    # to find a victim while a large file is on its way. The grep itself
    # runs without the mark, so it does not find itself.
    files=$(env -u VX_E2E_ROAD grep -lzxF -- "$mark" /proc/[0-9]*/environ 2>/dev/null) || true
    for file in $files; do
        pid=${file#/proc/}
        pid=${pid%/environ}
        [ "$pid" = "$$" ] || [ "$pid" = "$BASHPID" ] || echo "$pid"
    done
    return 0
}

# road_kill_all: stops every marked process, politely first (SIGTERM),
# then with SIGKILL after a short grace.
road_kill_all() {
    local pids
    pids=$(road_pids)
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    kill -TERM $pids 2>/dev/null
    wait_until 5 road_none_left || {
        pids=$(road_pids)
        # shellcheck disable=SC2086
        [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
    }
    wait_until 5 road_none_left || road_warn "processes still running: $(road_pids | tr '\n' ' ')"
}
road_none_left() { [ -z "$(road_pids)" ]; }

# road_unmount_all: unmounts whatever the road mounted below its directory
# (the full-disk case's small file system), the deepest first.
road_unmount_all() {
    local point
    awk -v road="$ROAD/" 'index($2, road) == 1 { print $2 }' /proc/mounts | sort -r |
        while read -r point; do
            umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null ||
                road_warn "cannot unmount $point"
        done
}
