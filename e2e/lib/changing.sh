# A source file rewritten while the wide-area engine sends it: the job must
# say so (fail, or retry and then complete) and the target must never hold
# a torn copy under the file's name.

# rewriter_start PATH STOP: rewrites PATH in place (64 KB of new bytes at a
# random offset, its size kept, its time moving) again and again until the
# file STOP exists; prints the writer's pid.
rewriter_start() {
    python3 - "$1" "$2" <<'PY' >/dev/null 2>&1 &
import os, random, sys, time
path, stop = sys.argv[1:3]
size = os.path.getsize(path)
with open(path, "r+b") as out:
    while not os.path.exists(stop):
        out.seek(random.randrange(0, max(size - 65536, 1)))
        out.write(os.urandom(65536))
        out.flush()
        time.sleep(0.01)
PY
    echo $!
}

# report_says ID TEXT: the job's report holds TEXT (while it runs or after).
report_says() {
    local dir
    dir=$(job_dir "$1") && grep -qF -- "$2" "$dir/report.log" 2>/dev/null
}

# changed_source_case MB: a tree of a few small files and one of MB
# megabytes, replicated by the wide-area engine at a limit that keeps the
# large file on its way for about four seconds while it is rewritten:
# 1. without retries the job fails with the cause in its report, and the
#    target holds no copy under the file's name (its partial copy is
#    hidden beside it);
# 2. with retries, the rewriting stops once the first try has failed: the
#    retry completes (the report gives the first try's cause) and the trees
#    are equal, nothing of the partial copy left.
changed_source_case() {
    local megabytes=$1 base=$ROAD/changing
    local source=$base/source target=$base/target name=large/rewritten.bin
    local limit=$(((megabytes + 3) / 4)) id out writer cause="changed while it was sent"
    rm -rf "$base"
    mkdir -p "$source/large" "$source/small"
    local n
    for n in 1 2 3; do printf 'small file %s\n' "$n" >"$source/small/$n.txt"; done
    head -c "${megabytes}M" /dev/urandom >"$source/$name"
    chown -R "$ROAD_USER:" "$base"
    road_say "== A file rewritten while the wide-area engine sends it (${megabytes} MB at $limit MB/s)"

    rm -f "$base/stop"
    writer=$(rewriter_start "$source/$name" "$base/stop")
    JOB_RETRIES=0 JOB_TRANSPORT=-nolan_transport \
        JOB_LIMITS="-bandwidth=$limit -bandwidth_style=absolute -bandwidth_extention=MBytes" \
        job_definition "$ROAD/job.qualifiers" "$source" "$target"
    id=$(job_submit "$ROAD/job.qualifiers") || road_die "the submission failed: $id"
    if out=$(job_follow "$id" 600); then
        : >"$base/stop"
        road_die "job $id completed while its large file was being rewritten"
    fi
    : >"$base/stop"
    wait "$writer" || true
    wait_until 60 job_archived "$id" || road_die "job $id did not reach the archive"
    grep -q '^result Fail ' <<<"$out" || road_die "job $id ended otherwise than failed: $out"
    report_says "$id" "$cause" || {
        sed 's/^/  | /' "$(job_dir "$id")/report.log" >&2
        road_die "the report of job $id does not say that the file changed while it was sent"
    }
    [ ! -e "$target/$name" ] || road_die "job $id left a torn copy under the file's name"
    [ -n "$(partial_of "$target/large" rewritten.bin)" ] ||
        road_die "job $id kept no partial copy of the file"
    road_say "   without retries: job $id failed ($(grep -F -m1 -- "$cause" "$(job_dir "$id")/report.log" | sed 's/^[[:space:]]*//' | cut -c1-100)...)"

    rm -f "$base/stop"
    writer=$(rewriter_start "$source/$name" "$base/stop")
    JOB_RETRIES=2 JOB_TRANSPORT=-nolan_transport \
        JOB_LIMITS="-bandwidth=$limit -bandwidth_style=absolute -bandwidth_extention=MBytes" \
        job_definition "$ROAD/job.qualifiers" "$source" "$target"
    id=$(job_submit "$ROAD/job.qualifiers") || road_die "the submission failed: $id"
    wait_until 600 report_says "$id" "$cause" || {
        : >"$base/stop"
        road_die "job $id never saw its file change"
    }
    : >"$base/stop"
    wait "$writer" || true
    job_follow "$id" 600 >"$ROAD/follow.changing" || {
        cat "$ROAD/follow.changing"
        road_die "job $id did not complete once its file stayed still (report: $(job_dir "$id")/report.log)"
    }
    wait_until 60 job_archived "$id" || road_die "job $id did not reach the archive"
    report_says "$id" "The previous run ended with" ||
        road_die "the report of job $id does not give its first try's end"
    trees_compare "$source" "$target" >/dev/null || {
        trees_compare "$source" "$target"
        road_die "the target differs from the source once the file stayed still"
    }
    road_say "   with retries: job $id completed on its retry; compared: $(trees_compare "$source" "$target" | tail -1)"
}
