# The road as a whole: its directory, the job owner's account, both hosts
# up and down. Sources the other helpers.
E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=common.sh
. "$E2E_LIB/common.sh"
# shellcheck source=hosts.sh
. "$E2E_LIB/hosts.sh"
# shellcheck source=services.sh
. "$E2E_LIB/services.sh"
# shellcheck source=job.sh
. "$E2E_LIB/job.sh"
# shellcheck source=faults.sh
. "$E2E_LIB/faults.sh"
# shellcheck source=distribution.sh
. "$E2E_LIB/distribution.sh"
# shellcheck source=changing.sh
. "$E2E_LIB/changing.sh"
# shellcheck source=keys.sh
. "$E2E_LIB/keys.sh"

ROAD_USER=${ROAD_USER:-vxroad}

# Each road says whose it is ($ROAD/user.name), and each account a road
# uses is claimed for that road alone in ROAD_CLAIMS: two roads sharing an
# account would reset each other's password, and the first one down would
# end the other's processes and delete the account under it.
ROAD_CLAIMS=${ROAD_CLAIMS:-/run/vantorix-road-accounts}

# road_owner: the account the road in $ROAD was made with (its own record;
# ROAD_USER for a road from before the record).
road_owner() {
    if [ -f "$ROAD/user.name" ]; then
        cat "$ROAD/user.name"
    else
        printf '%s' "$ROAD_USER"
    fi
}

# road_claim_holder USER: the road that holds USER's claim, while that road
# still stands and still names USER as its own; nothing for a stale claim.
road_claim_holder() {
    local holder
    holder=$(cat "$ROAD_CLAIMS/$1" 2>/dev/null) || return 0
    [ -n "$holder" ] && [ -f "$holder/user.name" ] && [ "$(cat "$holder/user.name")" = "$1" ] &&
        printf '%s' "$holder"
}

# road_claim: claims ROAD_USER for $ROAD, or refuses when another standing
# road holds it. The claim is taken under a lock, so two roads starting at
# once cannot both take one account.
road_claim() {
    local holder
    mkdir -p "$ROAD_CLAIMS"
    chmod 0755 "$ROAD_CLAIMS"
    holder=$(
        exec 9>"$ROAD_CLAIMS/.lock"
        flock 9
        holder=$(road_claim_holder "$ROAD_USER")
        if [ -z "$holder" ] || [ "$holder" = "$ROAD" ]; then
            printf '%s' "$ROAD" >"$ROAD_CLAIMS/$ROAD_USER"
            printf '%s' "$ROAD_USER" >"$ROAD/user.name"
        else
            printf '%s' "$holder"
        fi
    )
    [ -z "$holder" ] ||
        road_die "the account $ROAD_USER belongs to the road in $holder: give this road another (ROAD_USER)"
}

# road_unclaim: gives the road's account back, when this road holds it.
road_unclaim() {
    local user
    user=$(road_owner)
    [ "$(cat "$ROAD_CLAIMS/$user" 2>/dev/null)" = "$ROAD" ] && rm -f "$ROAD_CLAIMS/$user"
    return 0
}

# road_user: the account that owns the road's jobs and logs on to the
# target, made with a fresh random password (kept in the road, 0600).
road_user() {
    local pass
    road_claim
    pass=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20)
    if ! id "$ROAD_USER" >/dev/null 2>&1; then
        # Another program may hold the account files' lock for a moment.
        wait_until 60 user_make ||
            road_die "cannot make the account $ROAD_USER"
        : >"$ROAD/user.made"
    fi
    wait_until 60 user_password "$pass" || road_die "cannot set the password of $ROAD_USER"
    (umask 077 && printf '%s' "$pass" >"$ROAD/user.pass")
}

user_make() { useradd -m -s /bin/sh "$ROAD_USER" 2>/dev/null || id "$ROAD_USER" >/dev/null 2>&1; }
user_password() { echo "$ROAD_USER:$1" | chpasswd; }

# user_gone USER: an account that a process still runs as, or whose files
# another program holds locked for a moment, is not removed at the first
# try.
user_gone() {
    pkill -KILL -U "$1" >/dev/null 2>&1
    userdel -r "$1" >/dev/null 2>&1
    ! id "$1" >/dev/null 2>&1
}

# road_user_remove: removes the account the road in $ROAD made (its own,
# whatever ROAD_USER says now), and gives its claim back.
road_user_remove() {
    local user
    user=$(road_owner)
    if [ -f "$ROAD/user.made" ]; then
        wait_until 60 user_gone "$user" || echo "road: the account $user could not be removed" >&2
        rm -f "$ROAD/user.made"
    fi
    road_unclaim
}

# road_install: the hosts run the build's programs where they are, unless
# the job owner cannot reach them there (a build below a private home):
# then from a copy in the road.
road_install() {
    if su "$ROAD_USER" -s /bin/sh -c "test -x '$BUILD/bin/jobengine' && test -r '$BUILD/lib/libbaselib.so'"; then
        return 0
    fi
    mkdir -p "$ROAD/install/root"
    cp -a "$BUILD/bin" "$BUILD/lib" "$BUILD/tools" "$ROAD/install/"
    cp -a "$BUILD/root/docs" "$ROAD/install/root/" 2>/dev/null || true
    BUILD=$ROAD/install
}

# The target hosts: "target", and "target2" when ROAD_TARGETS names it
# (the distribution's second edge).
ROAD_TARGETS=${ROAD_TARGETS:-target}

# hosts_up: lays out and installs the controller and the targets and starts
# their services. Ports are chosen free.
hosts_up() {
    local ports name at=3
    # shellcheck disable=SC2086
    set -- $ROAD_TARGETS
    mapfile -t ports < <(free_ports $((3 + 3 * $#)))
    host_layout controller "${ports[0]}" "${ports[1]}" "${ports[2]}"
    for name in "$@"; do
        host_layout "$name" "${ports[at]}" "${ports[at + 1]}" "${ports[at + 2]}"
        at=$((at + 3))
        # Each installation has an authority of its own: the hosts trust
        # each other's, as an administrator of both sets them up.
        host_trust controller "$name"
        host_trust "$name" controller
        hub_start "$name"
        zlaned_start "$name"
    done
    hub_start controller
    sched_start controller
    perf_start controller
}

# hosts_down: stops the services, then anything of the road still running.
hosts_down() {
    local name
    for name in controller target target2; do
        [ -d "$(host_dir "$name")" ] || continue
        perf_stop "$name"
        sched_stop "$name"
        hub_stop "$name"
        zlaned_stop "$name"
    done
    road_kill_all
    road_unmount_all
}

# The mark of a folder laid out by the road.
ROAD_MARK=.vantorix-road

# road_is_road: whether $ROAD was laid out by the road (the mark, or the
# files of a road from before the mark).
road_is_road() {
    [ -e "$ROAD/$ROAD_MARK" ] || [ -f "$ROAD/controller/env.sh" ] || [ -f "$ROAD/target/env.sh" ] ||
        [ -f "$ROAD/user.pass" ]
}

# road_fresh: $ROAD empty and marked as a road. A folder an earlier road
# used is laid out afresh (its processes stopped, the account it made
# removed, the folder removed): nothing of the old hosts (their registries,
# ports kept by "qmtcli set", files owned by an older account's uid) may
# reach the new ones. A folder with other contents is refused, never
# removed.
road_fresh() {
    if [ -d "$ROAD" ] && [ -n "$(ls -A "$ROAD")" ]; then
        road_is_road ||
            road_die "$ROAD is not empty and was not laid out by the road: give a new or empty folder"
        hosts_down >/dev/null 2>&1 || true
        road_user_remove
        rm -rf --one-file-system "$ROAD" ||
            road_die "cannot remove the earlier road in $ROAD"
    fi
    mkdir -p "$ROAD"
    chmod 0755 "$ROAD"
    : >"$ROAD/$ROAD_MARK"
}

# road_begin: a fresh road (whatever an earlier run left is stopped and
# removed first), its job owner and both hosts up; every exit, Ctrl-C
# included, stops them again, unless KEEP=1: then the hosts are left
# running, a failed road's too (that is when a look matters most).
road_begin() {
    # The folder first: a folder that is not a road is refused before the
    # exit's clean-up could touch it.
    road_fresh
    trap road_finish EXIT
    trap 'road_warn "interrupted"; exit 130' INT TERM
    road_say "== Hosts on this machine ($(echo controller $ROAD_TARGETS | tr ' ' ',')), in $ROAD"
    road_user
    road_install
    hosts_up
    road_say "controller: connection server on port $(host_port controller hub), scheduler on $(host_port controller sched)"
    local name
    for name in $ROAD_TARGETS; do
        road_say "$(printf '%-12s' "$name:")connection server on port $(host_port "$name" hub), transfer engine on $(host_port "$name" zlane)"
    done
}

road_finish() {
    local status=$? command=$BASH_COMMAND
    trap - EXIT INT TERM
    # A command that failed under "set -e" ends the road without a word of
    # its own: name it.
    if [ "$status" != 0 ]; then
        case $command in
        exit*) ;;
        *) road_warn "stopped by a failing command (status $status): $command" ;;
        esac
    fi
    if [ "${KEEP:-0}" = 1 ]; then
        road_say "hosts left running: e2e/road down $ROAD stops them"
        exit "$status"
    fi
    hosts_down >/dev/null 2>&1 || true
    road_user_remove
    road_leave "$status"
    exit "$status"
}

# road_leave STATUS: what becomes of the road's folder once everything in it
# has stopped. A road that passed goes when VX_ROAD_REMOVE_ON_PASS=1 (the
# CTest runs set it: each leaves hundreds of MB); a failed one is kept for
# diagnosis, and says where.
road_leave() {
    if [ "$1" != 0 ]; then
        road_warn "road kept for diagnosis in $ROAD (logs in $ROAD/controller/root/logs and $ROAD/target/root/logs)"
    elif [ "${VX_ROAD_REMOVE_ON_PASS:-0}" = 1 ] && [ -d "$ROAD" ]; then
        # Never into a file system still mounted below it.
        rm -rf --one-file-system "$ROAD" && road_say "road removed: it passed ($ROAD)" ||
            road_warn "cannot remove $ROAD"
    fi
}
