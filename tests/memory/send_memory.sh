#!/bin/bash
# Peak memory of sending a mail with a large attachment: skyquill --send
# through the test SMTP server on 127.0.0.1, measured with /usr/bin/time -v.
# The attachment is built into a temporary file and sent from it in bounded
# pieces, so the peak must stay below the limit whatever the attachment size.
#
#   send_memory.sh BIN_DIR SOURCE_DIR [ATTACHMENT_MB [LIMIT_MB]]
#
# Prints the peak resident set size; exits 1 when the send failed or the
# peak reached LIMIT_MB (default 64). Every file it made is removed.
set -euo pipefail

bin_dir=${1:?usage: send_memory.sh BIN_DIR SOURCE_DIR [ATTACHMENT_MB [LIMIT_MB]]}
source_dir=${2:?usage: send_memory.sh BIN_DIR SOURCE_DIR [ATTACHMENT_MB [LIMIT_MB]]}
size_mb=${3:-300}
limit_mb=${4:-64}

work=$(mktemp -d "${TMPDIR:-/tmp}/send_memory.XXXXXX")
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 0700 "$work/home" "$work/rt" "$work/spool"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost \
    -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1

/usr/bin/python3 "$source_dir/tests/testing/SmtpServer.py" --spool "$work/spool" --ready "$work/ready" \
    --cert "$work/cert.pem" --key "$work/key.pem" --max-data 0 >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 200); do
    [ -s "$work/ready" ] && break
    sleep 0.05
done
if [ ! -s "$work/ready" ]; then
    echo "the SMTP server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi
read -r plain_port _ <"$work/ready"

printf '[SETTING]\nSMTP=127.0.0.1\nPORT=%s\nNAME=Sender\nEMAIL=sender@example.org\nSaveMail=1\n' \
    "$plain_port" >"$work/home/skyquill.ini"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom >"$work/attachment.bin"
printf 'A mail with a large attachment.\n' >"$work/body.txt"

status=0
VIVORIZUD_HOME="$work/home" XDG_RUNTIME_DIR="$work/rt" /usr/bin/time -v -o "$work/time.txt" \
    "$bin_dir/skyquill" --send --to receiver@example.org --subject "Large attachment" \
    --body-file "$work/body.txt" --attach "$work/attachment.bin" >"$work/out.txt" 2>"$work/err.txt" ||
    status=$?
rm -f "$work/attachment.bin"

peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$work/time.txt")
elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): *//p' "$work/time.txt")
if [ "$status" -ne 0 ] || [ "$(cat "$work/out.txt")" != "Mail transfer success." ]; then
    echo "the send failed (exit $status):" >&2
    cat "$work/out.txt" "$work/err.txt" >&2
    exit 1
fi
stored=$(stat -c %s "$work/spool/mail1.eml" 2>/dev/null || echo 0)
# base64 makes 4 bytes of 3 plus a line end every 76 characters.
want=$((size_mb * 1024 * 1024 / 3 * 4))
if [ "$stored" -lt "$want" ]; then
    echo "the server stored $stored bytes, fewer than the attachment's $want in base64" >&2
    exit 1
fi
outbox=$(stat -c %s "$work/home/houtbox.hdb" 2>/dev/null || echo 0)
if [ "$outbox" -lt "$stored" ]; then
    echo "the Outbox holds $outbox bytes, fewer than the $stored sent" >&2
    exit 1
fi

echo "skyquill --send, ${size_mb} MB attachment: peak RSS $((peak_kb / 1024)) MB ($peak_kb kB), limit ${limit_mb} MB, wall $elapsed, $stored bytes sent"
if [ "$peak_kb" -ge "$((limit_mb * 1024))" ]; then
    echo "peak memory reached the limit" >&2
    exit 1
fi
