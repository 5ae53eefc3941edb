// The page's speed beside the native program's: a benchmark that prints figures, not a test.
//
//   make all web && (cd tests/web && npm ci)
//   node bench/web_benchmark.mjs                              # 10^6 and 10^7 vertices, 5 rounds
//   node bench/web_benchmark.mjs --sizes 1000000 --rounds 9 --builds simd --dir /dev/shm
//   node bench/web_benchmark.mjs --builds simd --before OTHER/build-web/site   # against another
//                                                             # site, e.g. one built from main
//   node bench/web_benchmark.mjs --builds simd --variants "one:workers=1;two:workers=2"
//
// For each size, a file of generated vertices (make_shoreline) is converted in rounds that
// alternate the native program (build/lurvo run as a child in a new directory: its wall time,
// start to exit, the document written to disk) and the page in headless chromium for each
// WebAssembly build (the page's own figure: from the file chosen to the document ready as a
// Blob, the globe's first pass running beside it). Each round also records whether the page
// stayed responsive while it converted: the longest main-thread task (long-task entries, 50 ms
// and more) and the longest gap between animation frames. After the document, the page draws
// the whole data on the globe; the time until that is drawn is printed too, apart.
//
// --before SITE adds, to every round, the page of another built site (the same builds), so that
// a change is measured against the page before it in the same rounds.
//
// Each round also gives the split of the page's time (the workers' own timings, which the page
// keeps on its time figure: the module's conversion, copying the document out of the module's
// memory, reading the file's slices and copying them in, the parts made Blobs, the last Blob,
// the messages between; for a page whose workers convert ranges side by side, also the reading
// worker's stretches, and the converters' stretches summed over the ranges beside the busiest
// converter's own) and the page's floor, measured in the same browser beside it: the time
// from a document's bytes already in a worker's memory, in parts of the page's size, to a Blob
// of them received by the page.
//
// --memory also measures the tab's memory (chromium's processes, from /proc): at rest with the
// page's spare workers warm, each further warm worker's share, and the peak while the largest
// size converts and its globe is drawn.
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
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
const measureMemory = process.argv.includes("--memory");
const beforeSite = option("before", null);
// --variants "one:workers=1;wide:workers=4&range=2000000": more pages of the site, each the
// first build's page with these parameters (web/app.js: ?workers, ?range).
const extraVariants = (option("variants", "") || "").split(";").filter(Boolean).map((variant) => {
  const [label, query] = variant.split(":");
  return { label, query };
});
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
  console.log(`  ${label.padEnd(60)} median ${format(median).padStart(10)}   (${format(min)} to ${format(max)})`);
};

async function loadAgain(page) {
  await page.reload({ waitUntil: "networkidle0" });
  await new Promise((resolve) => setTimeout(resolve, 2000));
}

async function convertInPage(page, file) {
  // Only the tab in front draws frames.
  await page.bringToFront();
  await page.evaluate(() => window.__lurvoWatch.start());
  const previousLink = await page.evaluate(
    () => document.querySelector('a[download="output.xml"]')?.href ?? null,
  );
  // The pointer on the file chooser a second before the file is chosen, as a user's is while
  // the file dialog is open: the page starts the workers of a large file's run then.
  await page.hover("#file-input");
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await chooseFile(page, file);
  const outcome = await waitForOutcome(page, { previousLink, timeout: 600000 });
  const responsiveness = await page.evaluate(() => window.__lurvoWatch.stop());
  if (outcome.alert) throw new Error(`the page failed: ${outcome.alert}`);
  const split = splitOf(JSON.parse(await page.$eval("#figure-time", (e) => e.dataset.split)));
  const documentBytes = Number(await page.$eval("#figure-size", (e) => e.value));
  const readyAt = Date.now();
  await page.waitForFunction(() => document.getElementById("globe").dataset.drawn === "whole", {
    timeout: 600000,
    polling: 50,
  });
  // The page loaded again, so that the browser lets go of its document (several tabs' large
  // documents together would exceed the memory that the browser keeps Blobs in, and the next
  // runs would write theirs to disk), and its spare workers warm again.
  await loadAgain(page);
  return {
    milliseconds: outcome.milliseconds,
    ...responsiveness,
    globeMilliseconds: Date.now() - readyAt,
    split,
    documentBytes,
  };
}

// The page's time from the file chosen to the document offered, in stretches (each worker's own
// timing, on the clock they share). "copyOut" is the time in the converting worker's callback:
// the copy into parts and, where that worker makes the parts' Blobs (as the page now does),
// those. A page whose converting worker handed its parts to an assembling worker (as the page
// did once) has that worker's stretches too. A page whose workers convert ranges side by side
// has the reading worker's stretches and the converters', summed over all ranges (so more than
// the wall time they take together), the busiest converter's own time, and the last range's
// Blob on its way to the page: the page then makes the document's Blob of the ranges' and its
// link, which wait on the browser's own process while it still takes in the ranges' bytes.
const SPLIT = [
  ["start", "file chosen to the first conversion's start"],
  ["module", "module's conversion (the call, less what follows)"],
  ["copyOut", "the document out of the module into parts, their Blobs"],
  ["read", "reading the file's slices in a converter (FileReaderSync)"],
  ["copyIn", "copying the slices into the module's memory"],
  ["readerRead", "reading worker: the file's slices (one stream)"],
  ["readerWalk", "reading worker: the walks to each slice's last boundary"],
  ["readerWait", "reading worker: waiting for a converter to take a range"],
  ["busiest", "the busiest converter, from its first range's start to its last's end"],
  ["lastPart", "conversion's end to its last part handed over"],
  ["catchUp", "assembler: last part handed over to taken"],
  ["lastBlob", "the last part's Blob and the document's"],
  ["handOver", "the last range's Blob to the page, received"],
  ["offer", "document's Blob to document offered"],
  ["partBlobs", "(beside) the parts made Blobs, in the assembler"],
];
function splitOf({ chosenAt, offeredAt, convert, assemble }) {
  const zero = { lastPart: 0, catchUp: 0, partBlobs: 0, readerRead: 0, readerWalk: 0, readerWait: 0, busiest: 0, handOver: 0 };
  if (convert.ranges) {
    const ranges = convert.ranges;
    const sum = (f) => ranges.reduce((total, range) => total + f(range), 0);
    const busy = new Map();
    for (const range of ranges) {
      const [from, to] = busy.get(range.worker) || [Infinity, 0];
      busy.set(range.worker, [Math.min(from, range.startedAt), Math.max(to, range.assembledAt)]);
    }
    const lastAssembled = Math.max(...ranges.map((range) => range.assembledAt));
    const lastReceived = Math.max(...ranges.map((range) => range.receivedAt));
    const reader = convert.reader || { readMilliseconds: 0, walkMilliseconds: 0, waitMilliseconds: 0 };
    return {
      ...zero,
      total: offeredAt - chosenAt,
      start: Math.min(...ranges.map((range) => range.startedAt)) - chosenAt,
      module: sum((r) => r.convertedAt - r.startedAt - r.copyOutMilliseconds - r.readMilliseconds - r.copyInMilliseconds),
      copyOut: sum((r) => r.copyOutMilliseconds),
      read: sum((r) => r.readMilliseconds),
      copyIn: sum((r) => r.copyInMilliseconds),
      readerRead: reader.readMilliseconds,
      readerWalk: reader.walkMilliseconds,
      readerWait: reader.waitMilliseconds,
      busiest: Math.max(...[...busy.values()].map(([from, to]) => to - from)),
      lastBlob: sum((r) => r.assembledAt - r.convertedAt),
      handOver: lastReceived - lastAssembled,
      offer: offeredAt - lastReceived,
      converters: convert.converters,
      ranges: ranges.length,
    };
  }
  const call = convert.convertedAt - convert.startedAt;
  const stretches = {
    ...zero,
    total: offeredAt - chosenAt,
    start: convert.startedAt - chosenAt,
    module: call - convert.copyOutMilliseconds - convert.readMilliseconds - convert.copyInMilliseconds,
    copyOut: convert.copyOutMilliseconds,
    read: convert.readMilliseconds,
    copyIn: convert.copyInMilliseconds,
    converters: 1,
    ranges: 1,
  };
  if (assemble) {
    return {
      ...stretches,
      lastPart: assemble.endSentAt - convert.convertedAt,
      catchUp: assemble.endAt - assemble.endSentAt,
      lastBlob: assemble.assembledAt - assemble.endAt,
      offer: offeredAt - assemble.assembledAt,
      partBlobs: assemble.partMilliseconds,
    };
  }
  return {
    ...stretches,
    lastBlob: convert.assembledAt - convert.convertedAt,
    offer: offeredAt - convert.assembledAt,
  };
}

// The floor: a worker of its own holds `bytes` of document in parts of `partBytes`, every page
// of them touched, then makes them a Blob and hands it to the page. Answers the milliseconds
// from the worker's start of the Blob to the page's receipt, for a Blob of the parts at once and
// for one Blob a part, then a Blob of those (as the page does).
const FLOOR_PART_BYTES = 6000000;
async function floorMilliseconds(page, bytes) {
  return page.evaluate(async (bytes, partBytes) => {
    const code = `
      const now = () => performance.timeOrigin + performance.now();
      onmessage = (event) => {
        const { bytes, partBytes, perPart } = event.data;
        const parts = [];
        for (let left = bytes; left > 0; left -= partBytes) {
          const part = new Uint8Array(Math.min(partBytes, left));
          part.fill(60);
          parts.push(part);
        }
        const startedAt = now();
        const blob = new Blob(perPart ? parts.map((part) => new Blob([part])) : parts);
        postMessage({ blob, startedAt });
      };`;
    const url = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
    const result = {};
    for (const perPart of [false, true]) {
      const worker = new Worker(url);
      const { blob, startedAt } = await new Promise((resolve) => {
        worker.onmessage = (event) => resolve(event.data);
        worker.postMessage({ bytes, partBytes, perPart });
      });
      const receivedAt = performance.timeOrigin + performance.now();
      if (blob.size !== bytes) throw new Error(`a Blob of ${blob.size} bytes`);
      result[perPart ? "perPart" : "atOnce"] = receivedAt - startedAt;
      worker.terminate();
    }
    URL.revokeObjectURL(url);
    return result;
  }, bytes, FLOOR_PART_BYTES);
}

// chromium's processes, the browser's own and its descendants, by kind ("browser", "renderer",
// "gpu-process", "utility", "zygote"): resident and proportional set sizes in MB, from /proc.
function chromiumMemory(rootPid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // A process that ended meanwhile.
    }
  }
  const byKind = {};
  const pending = [rootPid];
  while (pending.length > 0) {
    const pid = pending.pop();
    pending.push(...(children.get(pid) || []));
    try {
      const command = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      const kind = (command.match(/--type=([a-z-]+)/) || [null, "browser"])[1];
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const field = (name) => Number((rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m")) || [0, 0])[1]) / 1024;
      const sum = byKind[kind] || (byKind[kind] = { rss: 0, pss: 0, processes: 0 });
      sum.rss += field("Rss");
      sum.pss += field("Pss");
      sum.processes += 1;
    } catch {
      // A process that ended meanwhile, or a thread's.
    }
  }
  return byKind;
}

const mb = (value) => `${value.toFixed(0)} MB`;
function memoryLine(label, byKind) {
  const total = Object.values(byKind).reduce((sum, kind) => sum + kind.pss, 0);
  const renderer = byKind.renderer || { rss: 0, pss: 0 };
  const own = byKind.browser || { rss: 0, pss: 0 };
  console.log(`  ${label.padEnd(44)} tab (renderer) ${mb(renderer.pss).padStart(7)} PSS, ${mb(renderer.rss).padStart(7)} RSS;` +
    ` browser process ${mb(own.pss)} PSS; all of chromium ${mb(total)} PSS`);
}

// Samples chromium's memory every 20 ms while `body` runs; answers the peaks, by kind, and of
// the whole.
async function peakMemory(rootPid, body) {
  const peak = {};
  let peakTotal = 0;
  const sample = () => {
    const byKind = chromiumMemory(rootPid);
    let total = 0;
    for (const [kind, { rss, pss }] of Object.entries(byKind)) {
      const p = peak[kind] || (peak[kind] = { rss: 0, pss: 0 });
      p.rss = Math.max(p.rss, rss);
      p.pss = Math.max(p.pss, pss);
      total += pss;
    }
    peakTotal = Math.max(peakTotal, total);
  };
  const timer = setInterval(sample, 20);
  try {
    await body();
  } finally {
    clearInterval(timer);
  }
  sample();
  return { peak, peakTotal };
}

const settle = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// The tab's memory: at rest (the page loaded, its spare workers warm), the share of one more
// warm worker and of one more worker without a module, and the peak of a conversion of `file`
// with its globe drawn (SIMD build, a browser of its own and one tab).
async function measureTabMemory(site, file) {
  const browser = await launchChromium();
  try {
    const rootPid = browser.process().pid;
    const { page } = await openPage(browser, `${site.url}?wasm=simd`);
    for (const other of await browser.pages()) if (other !== page) await other.close();
    await page.waitForNetworkIdle({ idleTime: 500 });
    await settle(3000);
    console.log(`\nthe tab's memory (SIMD build; PSS counts shared pages once)`);
    const rest = chromiumMemory(rootPid);
    memoryLine("at rest, the spare workers warm", rest);
    for (const [label, warm] of [["a warm worker (module loaded)", true], ["a worker without a module", false]]) {
      const extra = 4;
      await page.evaluate((extra, warm) => {
        window.__extraWorkers = Array.from({ length: extra }, () => {
          const worker = new Worker("convert_worker.js");
          if (warm) worker.postMessage({ job: "warm", build: "simd" });
          return worker;
        });
      }, extra, warm);
      await settle(4000);
      const more = chromiumMemory(rootPid);
      const share = ((more.renderer?.pss || 0) - (rest.renderer?.pss || 0)) / extra;
      console.log(`  ${label.padEnd(44)} ${mb(share)} PSS each (${extra} more started)`);
      await page.evaluate(() => window.__extraWorkers.forEach((worker) => worker.terminate()));
      await settle(2000);
    }
    // What a spare saves: a new worker's start to its module loaded and warmed up, ready for
    // a job (an empty file's polygons).
    const starts = [];
    for (let k = 0; k < 5; k++) {
      starts.push(await page.evaluate(async () => {
        const startedAt = performance.now();
        const worker = new Worker("convert_worker.js");
        worker.postMessage({ job: "warm", build: "simd" });
        const channel = new MessageChannel();
        await new Promise((resolve) => {
          worker.onmessage = (event) => event.data.type === "ready" && resolve();
          const source = { name: "empty.b", blob: new Blob([]) };
          worker.postMessage({ job: "polygons", source, build: "simd", stride: 1, port: channel.port1 }, [channel.port1]);
        });
        worker.terminate();
        return performance.now() - startedAt;
      }));
      await settle(500);
    }
    line("a new worker's start, ready for a job", starts);
    const { peak, peakTotal } = await peakMemory(rootPid, async () => {
      await chooseFile(page, file);
      const outcome = await waitForOutcome(page, { timeout: 600000 });
      if (outcome.alert) throw new Error(`the page failed: ${outcome.alert}`);
      await page.waitForFunction(() => document.getElementById("globe").dataset.drawn === "whole", {
        timeout: 600000,
        polling: 50,
      });
    });
    console.log(`  ${"peak while converting and drawing".padEnd(44)} tab (renderer) ${mb(peak.renderer.pss).padStart(7)} PSS, ` +
      `${mb(peak.renderer.rss).padStart(7)} RSS; browser process ${mb(peak.browser.pss)} PSS; all of chromium ${mb(peakTotal)} PSS`);
    await settle(3000);
    memoryLine("afterwards, the document offered", chromiumMemory(rootPid));
  } finally {
    await browser.close();
  }
}

const site = await serveSite(SITE);
const before = beforeSite ? await serveSite(path.resolve(beforeSite)) : null;
const browser = await launchChromium();
try {
  console.log(`processor: ${processor()}; ${await browser.version()}`);
  console.log(`files and native documents in ${directory}; ${rounds} rounds, native and page alternating`);
  if (before) console.log(`"before": the site in ${path.resolve(beforeSite)}`);
  // The pages, each a tab of its own: every build of the site, then of the site before.
  const pages = {};
  const variants = [
    ...builds.map((build) => ({ name: build, url: `${site.url}?wasm=${build}` })),
    ...extraVariants.map(({ label, query }) => ({ name: `${builds[0]} ${label}`, url: `${site.url}?wasm=${builds[0]}&${query}` })),
    ...(before ? builds.map((build) => ({ name: `${build} before`, url: `${before.url}?wasm=${build}` })) : []),
  ];
  for (const { name, url } of variants) {
    const { page } = await openPage(browser, "about:blank");
    await page.evaluateOnNewDocument(watchResponsiveness);
    await page.goto(url, { waitUntil: "networkidle0" });
    pages[name] = page;
  }
  const names = variants.map((variant) => variant.name);
  const { page: floorPage } = await openPage(browser, "about:blank");
  for (const size of sizes) {
    const file = makeShoreline(path.join(directory, `bench_${size}.b`), size, 3);
    const native = [];
    const floors = [];
    const results = Object.fromEntries(names.map((name) => [name, []]));
    for (let round = 0; round < rounds; round++) {
      const run = await runNative(file);
      if (run.status !== 0) throw new Error(`native lurvo failed: ${run.stderr}`);
      native.push(run.milliseconds);
      // The pages in another order each round, so that none is always the first after native.
      const order = names.map((_, k) => names[(k + round) % names.length]);
      for (const name of order) results[name].push(await convertInPage(pages[name], file));
      floors.push(await floorMilliseconds(floorPage, results[names[0]][round].documentBytes));
    }
    console.log(`\n${size.toLocaleString("en")} vertices (${(results[names[0]][0].documentBytes / 1e6).toFixed(0)} MB document)`);
    line("native lurvo, wall time (start to exit)", native);
    line("floor: parts in memory to a Blob, at once", floors.map((f) => f.atOnce));
    line("floor: the same, a Blob a part, then of those", floors.map((f) => f.perPart));
    const floor = floors.map((f) => Math.min(f.atOnce, f.perPart));
    line("floor / native (paired rounds)", floor.map((f, i) => f / native[i]), times);
    for (const build of names) {
      const runs = results[build];
      line(`page, ${build}: file chosen to document ready`, runs.map((r) => r.milliseconds));
      line(`page, ${build}: ratio to native (paired rounds)`, runs.map((r, i) => r.milliseconds / native[i]), times);
      line(`page, ${build}: ratio to the floor + 25% (paired)`, runs.map((r, i) => r.milliseconds / (1.25 * floor[i])), times);
      if (build !== names[0]) {
        const first = results[names[0]];
        line(`page, ${build}: ratio to page, ${names[0]} (paired)`, runs.map((r, i) => r.milliseconds / first[i].milliseconds), times);
      }
      line(`page, ${build}: longest main-thread task (0: none of 50 ms)`, runs.map((r) => r.longestTask));
      line(`page, ${build}: longest gap between frames`, runs.map((r) => r.longestGap));
      line(`page, ${build}: document ready to whole globe drawn`, runs.map((r) => r.globeMilliseconds));
      const shape = runs[0].split;
      console.log(`    ${build}: ${shape.converters} converting worker(s), ${shape.ranges} range(s)`);
      for (const [key, label] of SPLIT) {
        if (runs.some((r) => r.split[key] !== 0)) line(`  ${build}: ${label}`, runs.map((r) => r.split[key]));
      }
    }
    if (measureMemory && size === Math.max(...sizes)) await measureTabMemory(site, file);
    rmSync(file);
  }
} finally {
  await browser.close();
  await site.close();
  await before?.close();
  rmSync(directory, { recursive: true, force: true });
}
