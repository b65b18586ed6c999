#!/bin/bash
# The headless check (murex --check-once) side by side with mpop on the same
# Dovecot mailbox, measured with hyperfine:
#   1. nothing new in a 10,000-mail mailbox (POP3 and IMAP against mpop's check)
#   2. a first check of 1,000 new mails (headers) against mpop downloading them
#   3. nothing new in a 1,000,000-mail POP3 mailbox (a scripted server kept in
#      memory: Dovecot takes too long to fill), murex against mpop's check
# Usage: bench/mailcheck.sh BUILD_DIR   (built with -DVIV_BENCH=ON; needs
# hyperfine and mpop). Prints the hyperfine tables and the ratios.
set -euo pipefail
build=${1:?usage: mailcheck.sh BUILD_DIR}
bin=$build/bin
work=$(mktemp -d /tmp/viv-mailbench-XXXXXX)
chmod 711 "$work"
servers=()
cleanup() {
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

start_server() {  # COUNT NAME [--scripted] -> sets info file $work/NAME.info
    "$bin/mailcheck_server" ${3:-} "$1" "$work/$2.info" >"$work/$2.log" 2>&1 &
    servers+=($!)
    for _ in $(seq 1 600); do [ -f "$work/$2.info" ] && return 0; sleep 0.1; done
    echo "server $2 did not start" >&2; cat "$work/$2.log" >&2; exit 1
}
field() { awk -v k="$2" '$1==k {print $2}' "$work/$1.info"; }

# A murex program folder with one account; MailCheckType and limit given.
murex_home() {  # NAME KIND(POP3|IMAP) PORT SERVERINFO CHECKTYPE
    local home=$work/$1; mkdir -p "$home"
    local scrambled
    scrambled=$("$bin/mailcheck_scramble" "$(field "$4" password)")
    cat >"$home/murex.ini" <<INI
[SETTING]
MailCheckType=$5
Pop3ItemLimit=0
SpamFiler=0
[$2]
COUNT=1
MAILBOX0=Bench
SERVER0=127.0.0.1
USER0=$(field "$4" user)
PASSWORD0=$scrambled
INTERVAL0=10
CHECK0=1
USESSL0=0
PORT0=$3
WAITTIME0=60
INI
    echo "$home"
}

mpop_conf() {  # NAME SERVERINFO
    local dir=$work/$1; mkdir -p "$dir"
    cat >"$dir/mpoprc" <<RC
account bench
host 127.0.0.1
port $(field "$2" pop3)
tls off
auth user
user $(field "$2" user)
password $(field "$2" password)
keep on
only_new on
uidls_file $dir/uidls
delivery mbox $dir/mbox
RC
    chmod 600 "$dir/mpoprc"
    echo "$dir/mpoprc"
}

start_server 10000 big
start_server 1000 first

# 1. Nothing new: prime the identity lists, then time the checks.
pop_big=$(murex_home pop_big POP3 "$(field big pop3)" big 1)
imap_big=$(murex_home imap_big IMAP "$(field big imap)" big 1)
mpop_big=$(mpop_conf mpop_big big)
VIVORIZUD_HOME=$pop_big "$bin/murex" --check-once >/dev/null
VIVORIZUD_HOME=$imap_big "$bin/murex" --check-once >/dev/null
mpop -C "$mpop_big" -q bench
rm -f "$work/mpop_big/mbox"
hyperfine -N --warmup 1 --runs "${RUNS:-10}" --export-json "$work/nothing_new.json" \
    -n "murex pop3 (10000, nothing new)" "env VIVORIZUD_HOME=$pop_big $bin/murex --check-once" \
    -n "murex imap (10000, nothing new)" "env VIVORIZUD_HOME=$imap_big $bin/murex --check-once" \
    -n "mpop (10000, nothing new)" "mpop -C $mpop_big -q bench"

# 2. First check of 1,000 new mails: each run starts without identities.
pop_first=$(murex_home pop_first POP3 "$(field first pop3)" first 2)
imap_first=$(murex_home imap_first IMAP "$(field first imap)" first 2)
mpop_first=$(mpop_conf mpop_first first)
hyperfine -N --warmup 1 --runs "${RUNS:-10}" --export-json "$work/first.json" \
    --prepare "rm -f $pop_first/uidl.ini $imap_first/uidl.ini $work/mpop_first/uidls $work/mpop_first/mbox" \
    -n "murex pop3 (1000 new, headers)" "env VIVORIZUD_HOME=$pop_first $bin/murex --check-once" \
    -n "murex imap (1000 new, headers)" "env VIVORIZUD_HOME=$imap_first $bin/murex --check-once" \
    -n "mpop (1000 new, download)" "mpop -C $mpop_first -q bench"

# 3. Nothing new among 1,000,000 mails. murex is primed with MailCheckType=0
# (identities only, no headers), mpop by one full run.
start_server 1000000 million --scripted
pop_million=$(murex_home pop_million POP3 "$(field million pop3)" million 0)
mpop_million=$(mpop_conf mpop_million million)
VIVORIZUD_HOME=$pop_million "$bin/murex" --check-once >/dev/null
sed -i 's/^MailCheckType=0/MailCheckType=1/' "$pop_million/murex.ini"
mpop -C "$mpop_million" -q bench
rm -f "$work/mpop_million/mbox"
hyperfine -N --warmup 1 --runs "${RUNS:-10}" --export-json "$work/million.json" \
    -n "murex pop3 (1000000, nothing new)" "env VIVORIZUD_HOME=$pop_million $bin/murex --check-once" \
    -n "mpop (1000000, nothing new)" "mpop -C $mpop_million -q bench"

python3 - "$work/nothing_new.json" "$work/first.json" "$work/million.json" <<'PY'
import json, sys
for path in sys.argv[1:]:
    r = json.load(open(path))["results"]
    peer = r[-1]["mean"]
    for x in r[:-1]:
        print(f"{x['command']}: {x['mean']*1000:.1f} ms, ratio to mpop {x['mean']/peer:.2f}")
    print(f"{r[-1]['command']}: {peer*1000:.1f} ms")
PY
