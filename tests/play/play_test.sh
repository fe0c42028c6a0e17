#!/usr/bin/env bash
# scripts/play as a newcomer runs it, headless: where the game runs and keeps
# its saves, and what it makes of options given without an image.
#   play_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# A clean environment: no display, nothing of the host's settings.
play() {
  local home=$1 xdg=$2
  shift 2
  env -i PATH="$PATH" HOME="$home" ${xdg:+XDG_DATA_HOME="$xdg"} TOLVERN_BUILD_DIR="$build_dir" \
    "$source_dir/scripts/play" "$@" >"$scratch/out" 2>"$scratch/err"
}

fail() {
  echo "FAILED: $*"
  sed 's/^/  stderr: /' "$scratch/err"
  status=1
}

# The play folder: $XDG_DATA_HOME/tolvern, else ~/.local/share/tolvern, with
# the four folders made by the script; the battery RAM of a game lands there.
for where in xdg home; do
  home=$scratch/$where-home
  mkdir -p "$home"
  if [[ $where == xdg ]]; then xdg=$scratch/xdg folder=$scratch/xdg/tolvern; else xdg= folder=$home/.local/share/tolvern; fi
  if ! play "$home" "$xdg" "$build_dir/testroms/mapper.sms"; then fail "$where: scripts/play IMAGE did not end with status 0"; continue; fi
  for sub in data saves marquees roms; do
    [[ -d $folder/$sub ]] || fail "$where: no $folder/$sub"
  done
  [[ -f $folder/saves/mapper.sram ]] || fail "$where: the game's battery RAM is not in $folder/saves"
  [[ -f $folder/play.png ]] || fail "$where: no snapshot in $folder"
done

# Options alone: the menu opens (and plays the demo) instead of taking
# "--fm" for an image; one line says where the options belong.
home=$scratch/options-home
mkdir -p "$home"
if ! play "$home" "" --fm 1; then
  fail "scripts/play --fm 1 did not end with status 0"
else
  grep -q "options go after an image" "$scratch/err" || fail "scripts/play --fm 1 does not say where options go"
  grep -q "cannot read" "$scratch/err" && fail "scripts/play --fm 1 took --fm for an image"
  [[ -f $home/.local/share/tolvern/play.png ]] || fail "scripts/play --fm 1 did not play the demo from the menu"
  # The demo's tune is recorded; the menu alone leaves a WAV of its header.
  wav_bytes=$(stat -c %s "$home/.local/share/tolvern/play.wav" 2>/dev/null || echo 0)
  (( wav_bytes > 44 )) || fail "scripts/play --fm 1 recorded no sound: the demo did not start from the menu"
fi

[[ $status -eq 0 ]] && echo "the play folder and options without an image behave"
exit $status
