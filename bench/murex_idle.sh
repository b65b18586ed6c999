#!/bin/bash
# murex idle in the tray beside gnubiff (Debian's tray mail checker), each
# watching 10 POP3 mailboxes on 127.0.0.1 ports where nothing listens, with
# long intervals and no check at start: nothing leaves the machine.
# Under one Xvfb with trayer as the tray (the XEmbed tray both programs
# support), one after the other, it measures
#   - start-up: from the program's start until its icon window sits in
#     trayer's panel (polled every 20 ms with xwininfo);
#   - memory: proportional set size (Pss, /proc/PID/smaps_rollup) once the
#     program has idled for SETTLE seconds (default 10) after that.
# Each program is started once untimed first, so both run with the shared
# libraries in the page cache. Prints both and the ratios murex/gnubiff
# against the goal "at most gnubiff's on both".
# Usage: bench/murex_idle.sh BUILD_DIR   (needs xvfb-run, dbus-run-session,
# trayer, xdotool, xwininfo, gnubiff; BUILD_DIR/bin/murex built)
set -euo pipefail

if [ -z "${VIV_IDLE_INNER:-}" ]; then
    build=$(cd "${1:?usage: murex_idle.sh BUILD_DIR}" && pwd)
    [ -x "$build/bin/murex" ] || { echo "no $build/bin/murex" >&2; exit 1; }
    for tool in xvfb-run dbus-run-session trayer xdotool xwininfo gnubiff; do
        command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
    done
    # One display and one session bus for the whole run; no
    # StatusNotifierWatcher on it, so Qt uses the XEmbed tray as GTK does.
    VIV_IDLE_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
        dbus-run-session -- bash "$0" "$build"
fi

build=$1
settle=${SETTLE:-10}
work=$(mktemp -d /tmp/viv-idle-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Ten loopback ports with no listener: bound, read back and released.
mapfile -t ports < <(/usr/bin/python3 - <<'PY'
import socket
held = []
for _ in range(10):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
for s in held:
    print(s.getsockname()[1])
PY
)

# murex: ten POP3 accounts, checked every 24 hours, none at start.
mkdir -p "$work/murex-home" "$work/murex-user" "$work/murex-run"
chmod 700 "$work/murex-run"
{
    printf '[SETTING]\nNoInetCheck=1\nCHECKSTART=0\nSHOWWND=0\nUSESOUND=0\nSYNCCLOCK=0\n[POP3]\nCOUNT=10\n'
    for i in $(seq 0 9); do
        printf 'MAILBOX%d=Box %d\nSERVER%d=127.0.0.1\nUSER%d=bench\nPASSWORD%d=%s\n' "$i" "$i" "$i" "$i" "$i" 626670666C
        printf 'INTERVAL%d=1440\nCHECK%d=1\nUSESSL%d=0\nPORT%d=%d\nWAITTIME%d=30\n' "$i" "$i" "$i" "$i" "${ports[$i]}" "$i"
    done
} >"$work/murex-home/murex.ini"

# gnubiff: the same ten mailboxes (pop3, user/password, the same ports),
# polled every 24 hours, without its preferences dialog, sound command or
# popup.
mkdir -p "$work/gnubiff-user"
{
    echo '<?xml version="1.0"?>'
    echo '<configuration-file>'
    for i in $(seq 0 9); do
        cat <<XML
  <mailbox>
    <parameter name="address" value="127.0.0.1"/>
    <parameter name="authentication" value="user_pass"/>
    <parameter name="delay" value="86400"/>
    <parameter name="name" value="Box $i"/>
    <parameter name="protocol" value="pop3"/>
    <parameter name="use_other_port" value="true"/>
    <parameter name="other_port" value="${ports[$i]}"/>
    <parameter name="use_idle" value="false"/>
    <parameter name="username" value="bench"/>
  </mailbox>
XML
    done
    cat <<XML
  <general>
    <parameter name="startup_preferences" value="false"/>
    <parameter name="use_newmail_command" value="false"/>
    <parameter name="use_double_command" value="false"/>
  </general>
  <popup>
    <parameter name="use_popup" value="false"/>
  </popup>
  <information>
    <parameter name="version" value="2.2.17"/>
  </information>
</configuration-file>
XML
} >"$work/gnubiff-user/gnubiffrc"
chmod 600 "$work/gnubiff-user/gnubiffrc"

trayer --expand true >"$work/trayer.log" 2>&1 &
pids+=($!)
trayer_pid=$!

# Starts a program, waits until one of its windows is inside trayer's panel,
# idles SETTLE seconds, reads its Pss and ends it by its pid. Prints
# "<seconds to icon> <Pss kB>".
measure() {  # NAME SETTLE-SECONDS ENV-ASSIGNMENTS... -- PROGRAM ARGS...
    /usr/bin/python3 - "$trayer_pid" "$2" "$work/$1.log" "${@:3}" <<'PY'
import os, re, signal, subprocess, sys, time

trayer_pid, settle, log = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
rest = sys.argv[4:]
split = rest.index("--")
env = dict(os.environ)
for assignment in rest[:split]:
    key, _, value = assignment.partition("=")
    env[key] = value
argv = rest[split + 1:]

def windows_of(pid):
    out = subprocess.run(["xdotool", "search", "--pid", str(pid)], capture_output=True, text=True).stdout
    return {int(w) for w in out.split()}

def in_panel(panel_ids, pid):
    # xwininfo -tree of trayer's panel lists every window embedded in it.
    ids = set()
    for panel in panel_ids:
        out = subprocess.run(["xwininfo", "-tree", "-id", str(panel)], capture_output=True, text=True).stdout
        ids |= {int(m, 16) for m in re.findall(r"^\s+(0x[0-9a-f]+) ", out, re.M)}
    return bool(ids & windows_of(pid))

panels = windows_of(trayer_pid)
with open(log, "wb") as out:
    t0 = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    took = None
    while time.monotonic() - t0 < 60:
        if proc.poll() is not None:
            sys.exit(f"{argv[0]} ended with status {proc.returncode} before its icon showed")
        if in_panel(panels, proc.pid):
            took = time.monotonic() - t0
            break
        time.sleep(0.02)
    if took is None:
        os.kill(proc.pid, signal.SIGKILL)
        proc.wait()
        sys.exit(f"{argv[0]}: no icon in the tray after 60 s")
    time.sleep(settle)
    if proc.poll() is not None:
        sys.exit(f"{argv[0]} ended with status {proc.returncode} while idle")
    with open(f"/proc/{proc.pid}/smaps_rollup") as f:
        pss = int(re.search(r"^Pss:\s+(\d+) kB", f.read(), re.M).group(1))
    os.kill(proc.pid, signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        os.kill(proc.pid, signal.SIGKILL)
        proc.wait()
print(f"{took:.3f} {pss}")
PY
}

murex_env=(VIVORIZUD_HOME="$work/murex-home" HOME="$work/murex-user" XDG_RUNTIME_DIR="$work/murex-run")
gnubiff_env=(HOME="$work/gnubiff-user")
run_murex() { measure murex "$1" "${murex_env[@]}" -- "$build/bin/murex"; }
run_gnubiff() {
    measure gnubiff "$1" "${gnubiff_env[@]}" -- gnubiff --systemtray --noconfigure -c "$work/gnubiff-user/gnubiffrc"
}

sleep 1  # trayer takes the tray selection
run_murex 0 >/dev/null
run_gnubiff 0 >/dev/null
result=$(run_murex "$settle")
read -r murex_time murex_pss <<<"$result"
result=$(run_gnubiff "$settle")
read -r gnubiff_time gnubiff_pss <<<"$result"

awk -v mt="$murex_time" -v mp="$murex_pss" -v gt="$gnubiff_time" -v gp="$gnubiff_pss" -v s="$settle" 'BEGIN {
    printf "idle with 10 accounts, XEmbed tray (trayer), Pss after %d s idle\n", s
    printf "%-8s  start to tray icon %7.0f ms   Pss %7d kB\n", "murex", mt * 1000, mp
    printf "%-8s  start to tray icon %7.0f ms   Pss %7d kB\n", "gnubiff", gt * 1000, gp
    rt = mt / gt; rp = mp / gp
    printf "ratio murex/gnubiff: start-up %.2f, memory %.2f (goal at most 1 on both: %s)\n", rt, rp,
           (rt <= 1 && rp <= 1) ? "met" : "NOT met"
}'
