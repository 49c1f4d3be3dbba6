#!/usr/bin/env bash
# Renders every module of a Zandrup build with a few seeded note lists and slot-parameter
# settings, through two builds, and compares the outputs sample for sample.
#   tools/vergleich/renders-vergleichen.sh <build-before> <build-after> [rate]
# Exit 0 when every render is byte-identical; the differing renders are listed otherwise.
set -euo pipefail
vorher="$1" nachher="$2" rate="${3:-48000}"
# Every module a kernel drives (the sequencer devices and shorrin have processors of their own).
module=(tavrik mulvo bruntar sefiro stoquin quadrev parvex vesk rivolt glimmet caddrow quessa harlune dunvek
        scrivane cyrrel purlo grebbin colvane pyrrel moffra
        fennik lorrow ossiv nebbin striva lucenth teintel bondray
        glebra fronwy kraddle snarrow harpik hunvey tesselk tollup copelle amdrel plekka cyrrelnotes vandril vintrel)
effekte=" fennik lorrow ossiv nebbin striva lucenth teintel bondray "
# Note devices play into sefiro after them.
notengeber=" glebra fronwy kraddle snarrow harpik hunvey tesselk tollup copelle amdrel plekka cyrrelnotes vandril vintrel "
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
  elif [[ "$notengeber" == *" $2 "* ]]; then printf '%s\nsefiro\n' "$2" > "$d/demo.modules"
  else printf '%s\n' "$2" > "$d/demo.modules"; fi
  # shellcheck disable=SC2046
  VYXPURLO_WERKSATZ="$1/purlo/werksatz" "$1/tools/vyx-render" --demo "$d" --plugin "$1/vst3/Zandrup.vst3" --out "$4" \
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
