#!/usr/bin/env bash
# The page (web/): the library compiled to WebAssembly by Debian's emscripten with warnings as
# errors, the static site built by `make web`, and its tests in a real browser: Debian's
# chromium, headless, driven by puppeteer-core from npm at the version package-lock.json pins
# (no install script is run, and nothing else is downloaded). The native build in build/ is
# the reference for every document.
source "$(dirname "$0")/../lib.sh"

packages=(emscripten chromium nodejs)
# A nodejs of another packager may bring npm itself, which Debian's npm would then conflict with.
command -v npm >/dev/null || packages+=(npm)
ci_install --no-install-recommends "${packages[@]}"
start=$SECONDS
echo "== $(emcc --version | head -n 1); node $(node --version); $(chromium --version 2>/dev/null)"

make all CMAKE_FLAGS="-DLURVO_WERROR=ON"
make web CMAKE_FLAGS="-DLURVO_WERROR=ON"
cd tests/web
npm ci --no-audit --no-fund --ignore-scripts
node --test browser.test.mjs
echo "== 90-web.sh: $((SECONDS - start)) s"
