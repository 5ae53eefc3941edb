// The page's speed beside the native program's: a benchmark that prints figures, not a test.
//
//   make all web && (cd tests/web && npm ci)
//   node bench/web_benchmark.mjs                              # 10^6 and 10^7 vertices, 5 rounds
//   node bench/web_benchmark.mjs --sizes 1000000 --rounds 9 --builds simd --dir /dev/shm
//
// For each size, a file of generated vertices (make_shoreline) is converted in rounds that
// alternate the native program (build/lurvo run as a child in a new directory: its wall time,
// start to exit, the document written to disk) and the page in headless chromium for each
// WebAssembly build (the page's own figure: from the file chosen to the document ready as a
// Blob, the globe's first pass running beside it). Each round also records whether the page
// stayed responsive while it converted: the longest main-thread task (long-task entries, 50 ms
// and more) and the longest gap between animation frames. After the document, the page draws
// the whole data on the globe; the time until that is drawn is printed too, apart.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { cpus, tmpdir } from "node:os";
import path from "node:path";

import {
  SITE,
  chooseFile,
  launchChromium,
  makeShoreline,
  openPage,
  runNative,
  serveSite,
  waitForOutcome,
} from "../tests/web/harness.mjs";

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const sizes = option("sizes", "1000000,10000000").split(",").map(Number);
const rounds = Number(option("rounds", "5"));
const builds = option("builds", "simd,scalar").split(",");
const directory = mkdtempSync(path.join(option("dir", tmpdir()), "lurvo-web-bench-"));

// Installed before the page's own scripts: frame gaps and long tasks, kept from `start()` on.
function watchResponsiveness() {
  const watch = { running: false, lastFrame: 0, longestGap: 0, longestTask: 0 };
  window.__lurvoWatch = watch;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (watch.running) watch.longestTask = Math.max(watch.longestTask, entry.duration);
    }
  }).observe({ type: "longtask", buffered: false });
  const frame = (now) => {
    if (watch.running) {
      if (watch.lastFrame > 0) watch.longestGap = Math.max(watch.longestGap, now - watch.lastFrame);
      watch.lastFrame = now;
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  watch.start = () => Object.assign(watch, { running: true, lastFrame: 0, longestGap: 0, longestTask: 0 });
  watch.stop = () => {
    watch.running = false;
    return { longestGap: watch.longestGap, longestTask: watch.longestTask };
  };
}

// The processor's name, family and widest vector extension, as /proc/cpuinfo gives them.
function processor() {
  let text = "";
  try {
    text = readFileSync("/proc/cpuinfo", "utf8");
  } catch {
    return `${cpus()[0].model}, ${cpus().length} logical cores`;
  }
  const field = (name) => (text.match(new RegExp(`^${name}\\s*: (.*)$`, "m")) || [])[1] || "?";
  const flags = field("flags").split(" ");
  const vector = flags.includes("avx512f") ? "AVX-512" : flags.includes("avx2") ? "AVX2" : "no AVX2";
  return `${field("model name")} (family ${field("cpu family")}, ${field("cpu MHz")} MHz, ${vector}), ${cpus().length} logical cores`;
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted.length % 2
    ? sorted[(sorted.length - 1) / 2]
    : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
  return { min: sorted[0], median, max: sorted[sorted.length - 1] };
}

const ms = (value) => `${value.toFixed(1)} ms`;
const times = (value) => `${value.toFixed(2)}x`;
const line = (label, values, format = ms) => {
  const { min, median, max } = summary(values);
  console.log(`  ${label.padEnd(52)} median ${format(median).padStart(10)}   (${format(min)} to ${format(max)})`);
};

async function convertInPage(page, file) {
  // Only the tab in front draws frames.
  await page.bringToFront();
  await page.evaluate(() => window.__lurvoWatch.start());
  const previousLink = await page.evaluate(
    () => document.querySelector('a[download="output.xml"]')?.href ?? null,
  );
  await chooseFile(page, file);
  const outcome = await waitForOutcome(page, { previousLink, timeout: 600000 });
  const responsiveness = await page.evaluate(() => window.__lurvoWatch.stop());
  if (outcome.alert) throw new Error(`the page failed: ${outcome.alert}`);
  const readyAt = Date.now();
  await page.waitForFunction(() => document.getElementById("globe").dataset.drawn === "whole", {
    timeout: 600000,
    polling: 50,
  });
  return { milliseconds: outcome.milliseconds, ...responsiveness, globeMilliseconds: Date.now() - readyAt };
}

const site = await serveSite(SITE);
const browser = await launchChromium();
try {
  console.log(`processor: ${processor()}; ${await browser.version()}`);
  console.log(`files and native documents in ${directory}; ${rounds} rounds, native and page alternating`);
  const pages = {};
  for (const build of builds) {
    const { page } = await openPage(browser, "about:blank");
    await page.evaluateOnNewDocument(watchResponsiveness);
    await page.goto(`${site.url}?wasm=${build}`, { waitUntil: "networkidle0" });
    pages[build] = page;
  }
  for (const size of sizes) {
    const file = makeShoreline(path.join(directory, `bench_${size}.b`), size, 3);
    const native = [];
    const results = Object.fromEntries(builds.map((build) => [build, []]));
    for (let round = 0; round < rounds; round++) {
      const run = await runNative(file);
      if (run.status !== 0) throw new Error(`native lurvo failed: ${run.stderr}`);
      native.push(run.milliseconds);
      for (const build of builds) results[build].push(await convertInPage(pages[build], file));
    }
    console.log(`\n${size.toLocaleString("en")} vertices`);
    line("native lurvo, wall time (start to exit)", native);
    for (const build of builds) {
      const runs = results[build];
      line(`page, ${build}: file chosen to document ready`, runs.map((r) => r.milliseconds));
      line(`page, ${build}: ratio to native (paired rounds)`, runs.map((r, i) => r.milliseconds / native[i]), times);
      line(`page, ${build}: longest main-thread task (0: none of 50 ms)`, runs.map((r) => r.longestTask));
      line(`page, ${build}: longest gap between frames`, runs.map((r) => r.longestGap));
      line(`page, ${build}: document ready to whole globe drawn`, runs.map((r) => r.globeMilliseconds));
    }
    rmSync(file);
  }
} finally {
  await browser.close();
  await site.close();
  rmSync(directory, { recursive: true, force: true });
}
