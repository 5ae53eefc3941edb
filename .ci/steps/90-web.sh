#!/usr/bin/env bash
# The page (web/): the library compiled to WebAssembly by Debian's emscripten with warnings as
# errors, the static site built by `make web`, and its tests in a real browser: Debian's
# chromium, headless, driven by puppeteer-core from npm at the version package-lock.json pins
# (no install script is run, and nothing else is downloaded). The native build in build/ is
# the reference for every document. The conformance suite runs on the module under node and,
# for the cases a page can run, through the page.
source "$(dirname "$0")/../lib.sh"

packages=(emscripten chromium nodejs)
# A nodejs of another packager may bring npm itself, which Debian's npm would then conflict with.
command -v npm >/dev/null || packages+=(npm)
ci_install --no-install-recommends "${packages[@]}"
start=$SECONDS
echo "== $(emcc --version | head -n 1); node $(node --version); $(chromium --version 2>/dev/null)"

make all CMAKE_FLAGS="-DLURVO_WERROR=ON"
make web CMAKE_FLAGS="-DLURVO_WERROR=ON"

# The conformance suite on the module under node, both builds, through its adapter; the same
# objects as the page's modules, linked for node's real file system.
conformance_start=$SECONDS
cmake --build build-web -j "$(nproc)" --target lurvo_node lurvo_node_simd
for module in lurvo_node lurvo_node_simd; do
  echo "-- the conformance suite, $module under node"
  python3 -B conformance/run --quiet --jobs "$(nproc)" --skip-topic usage \
    node conformance/adapters/wasm_node.cjs "build-web/web/$module.js"
done
echo "== the conformance suite under node: $((SECONDS - conformance_start)) s"

cd tests/web
npm ci --no-audit --no-fund --ignore-scripts
node --test browser.test.mjs
# A subset of the suite's cases through the page (its arithmetic is the node modules', held to
# every case above): documents of every size, the numbers and vertices, cuts of each kind.
conformance_start=$SECONDS
node --test conformance.test.mjs
echo "== the conformance cases in chromium: $((SECONDS - conformance_start)) s"
echo "== 90-web.sh: $((SECONDS - start)) s"
