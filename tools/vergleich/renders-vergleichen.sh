#!/usr/bin/env bash
# Renders every module of a Zandrup build with a few seeded note lists and slot-parameter
# settings, through two builds, and compares the outputs sample for sample.
#   tools/vergleich/renders-vergleichen.sh <build-before> <build-after> [rate]
# Exit 0 when every render is byte-identical; the differing renders are listed otherwise.
set -euo pipefail
vorher="$1" nachher="$2" rate="${3:-48000}"
module=(tavrik mulvo bruntar sefiro stoquin quadrev fennik lorrow ossiv nebbin striva)
effekte=" fennik lorrow ossiv nebbin striva "
arbeit="$(mktemp -d)"
trap 'rm -rf "$arbeit"' EXIT

# A seeded note list: eight notes over two seconds.
noten() {
  awk -v s="$1" 'BEGIN { srand(s); for (i = 0; i < 8; ++i)
    printf "%.3f %d %d %.3f\n", rand() * 1.5, 36 + int(rand() * 48), 40 + int(rand() * 87), 0.1 + rand() * 0.8 }'
}
# Seeded values for the first slot's sixteen parameters (seed 1: the module's defaults).
parameter() {
  [ "$1" = 1 ] && return 0
  awk -v s="$1" -v b="$2" 'BEGIN { srand(s * 7919); for (i = 1; i <= 16; ++i)
    printf "--param u%d_%d=%.4f\n", b, i, rand() }'
}

rendern() { # build modul seed out
  local d="$arbeit/$2-$3-$(basename "$1")"
  mkdir -p "$d"
  noten "$3" > "$d/demo.notes"
  local block=1
  if [[ "$effekte" == *" $2 "* ]]; then printf 'tavrik\n%s\n' "$2" > "$d/demo.modules"; block=2
  else printf '%s\n' "$2" > "$d/demo.modules"; fi
  # shellcheck disable=SC2046
  "$1/tools/vyx-render" --demo "$d" --plugin "$1/vst3/Zandrup.vst3" --out "$4" \
    --rate "$rate" --seconds 2.5 --bits 32 $(parameter "$3" "$block") >/dev/null 2>&1
}

fehler=0
for m in "${module[@]}"; do
  for seed in 1 2 3; do
    rendern "$vorher" "$m" "$seed" "$arbeit/a.wav"
    rendern "$nachher" "$m" "$seed" "$arbeit/b.wav"
    if cmp -s "$arbeit/a.wav" "$arbeit/b.wav"; then echo "same     $m seed $seed"
    else echo "DIFFERS  $m seed $seed"; fehler=1; fi
  done
done
exit $fehler
