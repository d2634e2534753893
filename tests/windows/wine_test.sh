#!/usr/bin/env bash
# The command-line contract of tickdump.exe, run under Wine, against the
# Linux build: the same report (with CR LF line ends), the same exit status
# and byte-identical PSG files for the same inputs.
#
#   wine_test.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
set -uo pipefail
linux_build=$(cd "$1" && pwd)
exe="$(cd "$2" && pwd)/tickdump.exe"
linux="$linux_build/tickdump"
export WINEDEBUG=-all LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
identical_files=0

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }

# Runs a binary in a folder: report in .out, status in .status. Two platform
# differences are allowed for: CR LF line ends on Windows, and the C runtime's
# spelling of a not-a-number estimate, which glibc gives its sign ("-nan").
run_in() {  # folder binary args...
  local dir=$1 bin=$2
  shift 2
  if [[ $bin == *.exe ]]; then
    # A run that Wine itself could not carry out says nothing about the
    # program: it gets one more try.
    for _ in 1 2; do
      (cd "$dir" && wine "$bin" "$@" >.out 2>.err; echo $? >.status)
      grep -q '^wine client error' "$dir/.err" || break
    done
    sed -i 's/\r$//' "$dir/.out"
  else
    (cd "$dir" && "$bin" "$@" >.out 2>.err; echo $? >.status)
    sed -i 's/-nan/nan/g' "$dir/.out"
  fi
}

# Both builds convert a copy of the same input at the same relative path.
same_as_linux() {  # name input relative-path
  local name=$1 input=$2 rel=$3
  local a="$work/$name/linux" b="$work/$name/windows"
  mkdir -p "$a/$(dirname "$rel")" "$b/$(dirname "$rel")"
  cp "$input" "$a/$rel"
  cp "$input" "$b/$rel"
  run_in "$a" "$linux" "$rel"
  run_in "$b" "$exe" "$rel"
  if diff -r "$a" "$b" >/dev/null && [ ! -s "$b/.err" ]; then
    identical_files=$((identical_files + $(find "$b" -name '*.psg' | wc -l)))
    pass
  else
    fail "$name: $(diff -r "$a" "$b" | head -5)"
  fi
}

# The first start of Wine creates its prefix, which can take a while.
wine "$exe" >/dev/null 2>&1 || true
# Then one server for the whole run: by default it exits a few seconds after
# its last client, and a client that starts while it shuts down loses it
# ("wine client error: ... Connection reset by peer").
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT

inputs="$work/inputs"
mkdir -p "$inputs"
"$linux_build/fuzz/make_corpus" --logs "$inputs"
"$linux_build/bench/make_vgm" "$inputs/bench-50-single.vgm" 200000 50 single
"$linux_build/bench/make_vgm" "$inputs/bench-60-dual.vgm" 200000 60 dual
cp "$(dirname "$0")/../../examples/demo.vgm" "$inputs/demo.vgm"
printf 'Vgm \001' >"$inputs/short.vgm"
for input in "$inputs"/*.vgm; do
  name=$(basename "$input" .vgm)
  same_as_linux "$name" "$input" "$name.vgm"
done
same_as_linux "vgm-in-a-folder-name" "$inputs/demo.vgm" "music/a.vgm.old/b.vgm"
same_as_linux "upper-case" "$inputs/demo.vgm" "SONG.VGM"
same_as_linux "no-extension" "$inputs/dual-60hz-loop-first.vgm" "tune"
same_as_linux "non-ascii" "$inputs/dual-60hz-loop-first.vgm" "müsik/sång ♪.vgm"

# A backslash separates folders on Windows: the output lands in music/a.psg.
dir="$work/backslash"
mkdir -p "$dir/music/a.vgm.old"
cp "$inputs/demo.vgm" "$dir/music/a.vgm.old/b.vgm"
run_in "$dir" "$exe" 'music\a.vgm.old\b.vgm'
if [ "$(cat "$dir/.status")" = 0 ] && cmp -s "$dir/music/a.psg" "$work/vgm-in-a-folder-name/linux/music/a.psg"; then
  pass
else
  fail "backslash separator: status $(cat "$dir/.status"), $(ls -R "$dir" | tr '\n' ' ')"
fi

dir="$work/missing"
mkdir -p "$dir"
run_in "$dir" "$exe" missing.vgm
if [ "$(cat "$dir/.status")" = 1 ] && grep -q '^cannot open missing.vgm: ' "$dir/.out"; then pass; else fail "missing input: $(cat "$dir/.out")"; fi

dir="$work/unwritable"
mkdir -p "$dir/song.psg"
cp "$inputs/demo.vgm" "$dir/song.vgm"
run_in "$dir" "$exe" song.vgm
if [ "$(cat "$dir/.status")" = 1 ] && grep -q '^cannot write song.psg: ' "$dir/.out" && ! grep -q done "$dir/.out" &&
  [ -d "$dir/song.psg" ]; then
  pass
else
  fail "unwritable output: $(cat "$dir/.out")"
fi

# No temporary file (a dot file other than the run's captures) is left in a folder.
no_temporary_files() {  # folder
  [ "$(ls -A "$1" | grep -v '^\.\(out\|err\|status\)$' | grep -c '^\.')" = 0 ]
}

# An existing output is replaced by the new file, and no temporary file stays.
dir="$work/replace"
mkdir -p "$dir"
cp "$inputs/demo.vgm" "$dir/song.vgm"
printf 'an older conversion' >"$dir/song.psg"
run_in "$dir" "$exe" song.vgm
if [ "$(cat "$dir/.status")" = 0 ] && cmp -s "$dir/song.psg" "$work/demo/linux/demo.psg" && no_temporary_files "$dir"; then
  pass
else
  fail "replace an existing output: status $(cat "$dir/.status"), $(ls -A "$dir" | tr '\n' ' ')"
fi

# Dual mode with a folder under the second output name: the write fails and
# the first output from before the run stays as it was.
dir="$work/dual-failure"
mkdir -p "$dir/song.2.psg"
cp "$inputs/dual-60hz-loop-first.vgm" "$dir/song.vgm"
printf 'an older conversion' >"$dir/song.1.psg"
run_in "$dir" "$exe" song.vgm
if [ "$(cat "$dir/.status")" = 1 ] && grep -q '^cannot write song.2.psg: ' "$dir/.out" &&
  [ "$(cat "$dir/song.1.psg")" = 'an older conversion' ] && [ -d "$dir/song.2.psg" ] && no_temporary_files "$dir"; then
  pass
else
  fail "failed dual write: status $(cat "$dir/.status"), $(cat "$dir/.out"), $(ls -A "$dir" | tr '\n' ' ')"
fi

# Runs over several files: both builds convert copies of the same folder
# with the same arguments.
same_run_as_linux() {  # name folder args...
  local name=$1 folder=$2
  shift 2
  local a="$work/$name/linux" b="$work/$name/windows"
  mkdir -p "$work/$name"
  cp -r "$folder" "$a"
  cp -r "$folder" "$b"
  run_in "$a" "$linux" "$@"
  run_in "$b" "$exe" "$@"
  if diff -r "$a" "$b" >/dev/null && [ ! -s "$b/.err" ]; then pass; else fail "$name: $(diff -r "$a" "$b" | head -5)"; fi
}
pack="$work/pack"
mkdir -p "$pack/songs/more"
cp "$inputs/demo.vgm" "$pack/songs/a.vgm"
gzip -c "$inputs/bench-60-dual.vgm" >"$pack/songs/more/b.vgz"
gzip -c "$inputs/demo.vgm" >"$pack/songs/C.VGZ"
cp "$inputs/short.vgm" "$pack/songs/more/short.vgm"
printf 'notes' >"$pack/songs/notes.txt"
# One song as .vgm and .vgz side by side, and a folder named like a VGM file.
cp "$inputs/demo.vgm" "$pack/songs/same.vgm"
gzip -c "$inputs/demo.vgm" >"$pack/songs/same.vgz"
mkdir -p "$pack/coll.vgm.d/sub"
cp "$inputs/bench-50-single.vgm" "$pack/coll.vgm.d/sub/x.vgm"
cp "$inputs/demo.vgm" "$pack/coll.vgm.d/y.vgm"
same_run_as_linux "several-files" "$pack" songs/a.vgm songs/more/short.vgm missing.vgm
same_run_as_linux "a-folder" "$pack" songs
same_run_as_linux "vgz" "$pack" songs/more/b.vgz
same_run_as_linux "several-at-once" "$pack" --jobs=4 songs coll.vgm.d songs/a.vgm
same_run_as_linux "one-at-a-time" "$pack" -j 1 songs coll.vgm.d songs/a.vgm
same_run_as_linux "version" "$pack" --version
# A folder reached through a link to it is the folder itself: its song.vgz
# writes the song.psg of real/song.vgm, and fails.
linked="$work/linked"
mkdir -p "$linked/real"
cp "$inputs/demo.vgm" "$linked/real/song.vgm"
gzip -c "$inputs/demo.vgm" >"$linked/real/song.vgz"
ln -s real "$linked/link"
same_run_as_linux "linked-folder" "$linked" real/song.vgm link/song.vgz

# --compact, on one chip and two, plain and keeping time: the same bytes and
# report lines as the Linux build, and smaller files than without it.
same_run_as_linux "compact" "$pack" --compact songs/a.vgm songs/more/b.vgz
same_run_as_linux "compact-keep-time" "$pack" --compact --keep-time songs/more/short.vgm coll.vgm.d
if grep -q '^compact: songs/more/b.1.psg holds ' "$work/compact/windows/.out" &&
  [ "$(wc -c <"$work/compact/windows/songs/a.psg")" -lt "$(wc -c <"$work/several-files/windows/songs/a.psg")" ]; then
  pass
else
  fail "--compact: $(cat "$work/compact/windows/.out")"
fi

# --sn76489, its noise on a chip of its own, and --format=ym: the same bytes
# and report lines as the Linux build.
sn="$work/sn-pack"
mkdir -p "$sn"
"$linux_build/bench/make_vgm" "$sn/sn.vgm" 200000 50 single sn
cp "$inputs/demo.vgm" "$sn/demo.vgm"
same_run_as_linux "sn76489" "$sn" --sn76489 sn.vgm
same_run_as_linux "sn76489-own-chip" "$sn" --sn76489 --sn-noise=own-chip --keep-time sn.vgm
same_run_as_linux "ym" "$sn" --format=ym demo.vgm sn.vgm
if [ -s "$work/sn76489/windows/sn.psg" ] && [ -s "$work/sn76489-own-chip/windows/sn.2.psg" ] &&
  [ "$(head -c 4 "$work/ym/windows/demo.ym")" = "YM6!" ] &&
  grep -qx 'SN76489 clock in the header: --sn76489 converts its SN76489' "$work/ym/windows/.out"; then
  pass
else
  fail "--sn76489 and --format=ym: $(cat "$work/sn76489/windows/.out" "$work/ym/windows/.out")"
fi

# --to-vgm: the Linux build's PSG files back to VGM, one alone and a pair
# found in a folder; then again beside the VGM files written, which are kept.
psgs="$work/psgs"
mkdir -p "$psgs/pair"
cp "$work/demo/linux/demo.psg" "$psgs/demo.psg"
cp "$work/bench-60-dual/linux/bench-60-dual.1.psg" "$work/bench-60-dual/linux/bench-60-dual.2.psg" "$psgs/pair/"
same_run_as_linux "to-vgm" "$psgs" --to-vgm demo.psg pair
same_run_as_linux "to-vgm-kept" "$work/to-vgm/linux" --to-vgm --ym2149 --rate=60 demo.psg pair
if cmp -s "$work/to-vgm/windows/demo.vgm" "$work/to-vgm/linux/demo.vgm" && grep -qx 'wrote pair/bench-60-dual.vgm' "$work/to-vgm/windows/.out" &&
  grep -qx 'demo.vgm exists: not replaced (--force replaces it)' "$work/to-vgm-kept/windows/.out"; then
  pass
else
  fail "--to-vgm: $(cat "$work/to-vgm/windows/.out" "$work/to-vgm-kept/windows/.out")"
fi

# Windows finds a name in any letter case, letters outside ASCII too:
# Song.vgm and song.vgz write one song.psg, Äpfel.vgm and äpfel.vgz one
# äpfel.psg, and the second of each fails.
dir="$work/letter-case"
mkdir -p "$dir"
cp "$inputs/demo.vgm" "$dir/Song.vgm"
gzip -c "$inputs/demo.vgm" >"$dir/song.vgz"
cp "$inputs/demo.vgm" "$dir/Äpfel.vgm"
gzip -c "$inputs/demo.vgm" >"$dir/äpfel.vgz"
run_in "$dir" "$exe" Song.vgm song.vgz Äpfel.vgm äpfel.vgz
if [ "$(cat "$dir/.status")" = 1 ] &&
  grep -qx 'cannot convert song.vgz: its output song.psg is written from Song.vgm in this run' "$dir/.out" &&
  grep -qx 'cannot convert äpfel.vgz: its output äpfel.psg is written from Äpfel.vgm in this run' "$dir/.out" &&
  grep -qx '== 2 files converted, 2 failed ==' "$dir/.out"; then
  pass
else
  fail "names in another letter case: $(cat "$dir/.out")"
fi

# A file put at a --to-vgm output's name just before the move is kept, and
# --force replaces it: a program of its own that runs the conversion with a
# file created in that moment.
check="$(dirname "$exe")/no_replace_check.exe"
if out=$(cd "$work" && wine "$check" 2>&1); then pass; else fail "no replace: $out"; fi

# An input whose output is another input of the run fails, and stays whole.
dir="$work/input-as-output"
mkdir -p "$dir"
cp "$inputs/demo.vgm" "$dir/b.vgm"
cp "$inputs/demo.vgm" "$dir/b.psg"
run_in "$dir" "$exe" -j 1 b.vgm b.psg
if [ "$(cat "$dir/.status")" = 1 ] && cmp -s "$inputs/demo.vgm" "$dir/b.psg" &&
  grep -qx 'cannot convert b.vgm: its output b.psg is an input of this run' "$dir/.out"; then
  pass
else
  fail "an input as an output: $(cat "$dir/.out")"
fi

dir="$work/usage"
mkdir -p "$dir"
run_in "$dir" "$exe"
if [ "$(cat "$dir/.status")" = 1 ] && [ "$(cat "$dir/.out")" = "usage: tickdump input.psg" ]; then pass; else fail "usage"; fi

echo "$identical_files PSG files byte-identical to the Linux build's"
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
