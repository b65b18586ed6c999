#!/bin/bash
# Peak resident memory of one "murex --check-once" against each hostile
# server of hostile_mail_server (40 pipelined 60 MB TOP replies, 63 MB of
# tiny untagged IMAP lines, a STAT or an EXISTS of 10,000,000), measured with
# /usr/bin/time -v. Prints one line per case and fails when any peak reaches
# the limit (LIMIT_MB, 200 by default). The check's own result is printed but
# not judged: a hostile server may well make it fail.
# Usage: tests/memory/mailcheck_memory.sh BUILD_DIR [CASE...]
set -euo pipefail
build=${1:?usage: mailcheck_memory.sh BUILD_DIR [CASE...]}
shift
bin=$build/bin
[ -x "$bin/hostile_mail_server" ] || bin=$build/tests/memory
server=$bin/hostile_mail_server
[ -x "$server" ] || server=$build/tests/memory/hostile_mail_server
murex=$build/bin/murex
limit_kb=$(( ${LIMIT_MB:-200} * 1024 ))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(top40 untagged stat10m exists10m)
work=$(mktemp -d /tmp/viv-memory-XXXXXX)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

kind_of() { case $1 in top40|stat10m) echo POP3 ;; *) echo IMAP ;; esac; }

failed=0
for c in "${cases[@]}"; do
    home=$work/$c
    mkdir -p "$home"
    "$server" "$c" "$work/$c.port" >"$work/$c.server.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do [ -f "$work/$c.port" ] && break; sleep 0.05; done
    port=$(cat "$work/$c.port")
    cat >"$home/murex.ini" <<INI
[SETTING]
MailCheckType=2
Pop3ItemLimit=0
SpamFiler=0
[$(kind_of "$c")]
COUNT=1
MAILBOX0=Hostile
SERVER0=127.0.0.1
USER0=user
PASSWORD0=$("$server" --scramble secret)
INTERVAL0=10
CHECK0=1
USESSL0=0
PORT0=$port
WAITTIME0=60
INI
    set +e
    VIVORIZUD_HOME=$home /usr/bin/time -v -o "$work/$c.time" "$murex" --check-once \
        >"$work/$c.out" 2>"$work/$c.err"
    status=$?
    set -e
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    peak=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/$c.time")
    secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/$c.time")
    verdict=ok
    if [ -z "$peak" ] || [ "$peak" -ge "$limit_kb" ]; then verdict=FAIL; failed=1; fi
    printf '%-10s peak %7d KB (%d MB)  exit %d  %s  %s  %s\n' "$c" "${peak:-0}" $(( ${peak:-0} / 1024 )) \
        "$status" "$secs" "$verdict" "$(head -c 200 "$work/$c.err" | tr '\n' ' ')"
done
exit $failed
