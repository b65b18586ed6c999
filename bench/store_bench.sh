#!/usr/bin/env bash
# Mailbox import and compaction side by side with cat/cp of the same bytes.
# Every run starts from synced files, so no side pays for another's writeback.
#   bench/store_bench.sh <build dir configured with -DVIV_BENCH=ON> [mails] [mailbox bytes]
# Needs hyperfine. Prints both hyperfine tables and the ratios.
set -euo pipefail
build=${1:?build folder}
mails=${2:-10000}
boxbytes=${3:-1073741824}
ninja -C "$build" -j2 skyquill store_bench_tool >/dev/null
bin=$build/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/viv-store-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/home" "$work/rt" && chmod 700 "$work/rt"
"$bin/store_bench_tool" corpus "$work/corpus" "$mails"
echo "corpus: $mails mails, $(du -sb "$work/corpus" | cut -f1) bytes"

export XDG_RUNTIME_DIR=$work/rt
# Both sides start from the same files in the page cache; hard links make each
# run's copy of the downloads free to set up.
hyperfine --warmup 1 --runs 5 --export-json "$work/import.json" \
  --prepare "rm -rf '$work/home' '$work/cat.out' && mkdir '$work/home' && cp -al '$work/corpus/.' '$work/home/'" \
  -n import "VIVORIZUD_HOME='$work/home' '$bin/skyquill' UPDATEMAILBOX" \
  -n cat+fsync "cat '$work/home'/dwnld*.eml > '$work/cat.out' && sync -d '$work/cat.out'"

rm -rf "$work/home" "$work/cat.out" "$work/corpus"
mkdir -p "$work/box"
"$bin/store_bench_tool" bigbox "$work/box" "$boxbytes"
cp "$work/box/box.hdb" "$work/box.hdb.orig"
cp "$work/box/box.hdx" "$work/box.hdx.orig"
echo "mailbox: $(stat -c %s "$work/box.hdb.orig") data bytes, survivors $(stat -c %s "$work/box/survivors.bin") bytes"
hyperfine --warmup 1 --runs 5 --export-json "$work/compact.json" \
  --prepare "cp '$work/box.hdb.orig' '$work/box/box.hdb' && cp '$work/box.hdx.orig' '$work/box/box.hdx' && rm -f '$work/cp.out' && cp '$work/box.hdb.orig' '$work/old.hdb' && sync" \
  -n compact "'$bin/store_bench_tool' compact '$work/box/box.hdx'" \
  -n cp+fsync "cp '$work/box/survivors.bin' '$work/cp.out' && sync -d '$work/cp.out'" \
  -n cp+fsync+replace "cp '$work/box/survivors.bin' '$work/cp.out' && sync -d '$work/cp.out' && mv '$work/cp.out' '$work/old.hdb'"
rm -f "$work/old.hdb"
cp "$work/box.hdb.orig" "$work/box/box.hdb" && cp "$work/box.hdx.orig" "$work/box/box.hdx"
"$bin/store_bench_tool" compact "$work/box/box.hdx"

ratio() {
  python3 -c 'import json,sys; r={x["command"]:x["mean"] for x in json.load(open(sys.argv[1]))["results"]}; print("%s / %s = %.2f" % (sys.argv[2], sys.argv[3], r[sys.argv[2]]/r[sys.argv[3]]))' "$@"
}
ratio "$work/import.json" import cat+fsync
ratio "$work/compact.json" compact cp+fsync
# For information: the same copy when it also replaces a file as large as the
# old mailbox, which is what a compaction must do in the end.
ratio "$work/compact.json" compact cp+fsync+replace
