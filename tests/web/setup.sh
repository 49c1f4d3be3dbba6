#!/usr/bin/env bash
# Installs what the page tests need: Debian's Chromium and the locked npm packages.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"
fehlt=()
command -v chromium >/dev/null 2>&1 || fehlt+=(chromium)
command -v node >/dev/null 2>&1 || fehlt+=(nodejs)
command -v npm >/dev/null 2>&1 || fehlt+=(npm)
if [ ${#fehlt[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${fehlt[@]}" >/dev/null
fi
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
