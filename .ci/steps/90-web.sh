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

# docs/web.md's commands: the native build and the site with warnings as errors, npm ci (no
# audit or funding request to the registry) and the browser tests.
CMAKE_FLAGS="-DLURVO_WERROR=ON" npm_config_audit=false npm_config_fund=false \
  run_doc_example web-tests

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

# A subset of the suite's cases through the page (its arithmetic is the node modules', held to
# every case above): documents of every size, the numbers and vertices, cuts of each kind.
conformance_start=$SECONDS
(cd tests/web && node --test conformance.test.mjs)
echo "== the conformance cases in chromium: $((SECONDS - conformance_start)) s"

# The README's make web and make serve-web, the second of which serves the site until it is
# stopped: in a session of its own, stopped once its page has been fetched and found to be the
# site's.
echo "-- the README's make web and make serve-web"
log=$(mktemp)
setsid bash -c 'source .ci/lib.sh && run_doc_example web' >"$log" 2>&1 &
server=$!
stop_server() {
  kill -- "-$server" 2>/dev/null || true
  rm -f "$log"
}
trap stop_server EXIT
python3 - build-web/site/index.html <<'FETCH' || { cat "$log"; exit 1; }
import sys, time, urllib.request

with open(sys.argv[1], "rb") as handle:
    site = handle.read()
for attempt in range(120):
    try:
        with urllib.request.urlopen("http://127.0.0.1:8000/", timeout=5) as page:
            served = page.read()
        break
    except OSError:
        time.sleep(1)
else:
    sys.exit("nothing served on http://127.0.0.1:8000/ within two minutes")
if served != site:
    sys.exit("http://127.0.0.1:8000/ is not build-web/site/index.html")
print("make serve-web: http://127.0.0.1:8000/ serves build-web/site/index.html")
FETCH
stop_server
trap - EXIT
echo "== 90-web.sh: $((SECONDS - start)) s"
