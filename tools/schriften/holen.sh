#!/usr/bin/env bash
# Unpacks the free fonts of the pages from their npm packages into web/gemeinsam/schriften/
# (git-ignored); the build embeds them from there. Without them pages and editors fall
# back to system fonts.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
ziel=../../web/gemeinsam/schriften
command -v npm >/dev/null 2>&1 || { echo "[vyx] npm missing: pages use system fonts" >&2; exit 0; }
if [ ! -d node_modules/@fontsource/anton ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
mkdir -p "$ziel"
while read -r paket datei aus; do
  [ -s "$ziel/$aus" ] && [ "$ziel/$aus" -nt package-lock.json ] && continue
  node woff-zu-ttf.js "node_modules/@fontsource/$paket/files/$datei" "$ziel/$aus"
done <<'LISTE'
anton anton-latin-400-normal.woff Anton-Regular.ttf
permanent-marker permanent-marker-latin-400-normal.woff PermanentMarker-Regular.ttf
space-grotesk space-grotesk-latin-400-normal.woff SpaceGrotesk-Regular.ttf
space-grotesk space-grotesk-latin-500-normal.woff SpaceGrotesk-Medium.ttf
space-grotesk space-grotesk-latin-700-normal.woff SpaceGrotesk-Bold.ttf
special-elite special-elite-latin-400-normal.woff SpecialElite-Regular.ttf
LISTE
