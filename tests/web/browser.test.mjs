// The page in a real browser: Debian's chromium, headless, driven by puppeteer-core, on the
// site that `make web` built (build-web/site/), served on 127.0.0.1 by this test itself. The
// native program (build/lurvo, from `make all`) is the reference for every document.
//
//   cd tests/web && npm ci && node --test browser.test.mjs
//
// LURVO_WEB_SCREENSHOT=PATH also writes the globe's screenshot there (docs/web-globe.png is
// docs/web.md's).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
  copyFileSync,
  existsSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  truncateSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import {
  NATIVE_BUILD,
  ROOT,
  SITE,
  captureDownloads,
  chooseFile,
  launchChromium,
  makeShoreline,
  openPage,
  runNative,
  serveSite,
  sha256OfFile,
  waitForOutcome,
} from "./harness.mjs";
import { Land, View, expectedPixels, readRings } from "./globe_truth.mjs";

const PROGRAM_PREFIX = "lurvo:  ";
// The page's colours (web/globe.js): land on the near side, and the translucent sea.
const LAND = [127, 174, 110];
const SEA = [216, 232, 244];
// What the globe's pixels look like on the page (web/style.css's paper under the canvas), and in
// tools/render_svg.py's pictures drawn over the same paper: land on the far side is #8a968a
// under the sea's veil, rgba(216, 232, 244, 0.8); render_svg.py's --back hidden paints the sea
// opaque.
const PAPER = [247, 249, 251];
const over = (colour, alpha, under) => colour.map((c, i) => alpha * c + (1 - alpha) * under[i]);
const GLOBE_COLOURS = {
  near: LAND,
  far: over(SEA, 0.8, [138, 150, 138]),
  sea: over(SEA, 0.8, PAPER),
  outside: PAPER,
};
const SVG_HIDDEN_COLOURS = { ...GLOBE_COLOURS, sea: SEA };

let site;
let browser;
// A blank page, outside the site, that decodes screenshots.
let decoder;
let work;
const files = {};
// Every request of every page the tests open, workers' included.
const allRequests = [];

// The polygons and whole vertices of a shoreline file, counted as a conversion reads it, and
// the bytes after the last whole polygon where the file ends inside a header.
function countShoreline(file) {
  const bytes = readFileSync(file);
  let offset = 0;
  let polygons = 0;
  let vertices = 0;
  while (bytes.length - offset >= 36) {
    const count = bytes.readInt32BE(offset + 4);
    offset += 36;
    polygons += 1;
    const points = Math.max(0, count);
    const whole = Math.min(points, Math.floor((bytes.length - offset) / 8));
    vertices += whole;
    offset += 8 * whole;
    if (whole < points) return { polygons, vertices, trailing: 0 };
  }
  return { polygons, vertices, trailing: bytes.length - offset };
}

// The offsets where the polygons of a shoreline file begin, as the format lays them out.
function polygonStarts(bytes) {
  const starts = [];
  for (let offset = 0; bytes.length - offset >= 36;) {
    starts.push(offset);
    offset += 36 + 8 * Math.max(0, bytes.readInt32BE(offset + 4));
  }
  return starts;
}

async function newPage(options) {
  const opened = await openPage(browser, site.url, options);
  opened.page.on("request", (request) => allRequests.push(request.url()));
  allRequests.push(...opened.record.requests);
  return opened;
}

// Converts through the file input (or `start`) and downloads the document by its link.
async function convertAndDownload(page, nextDownload, start) {
  const previousLink = await page.evaluate(
    () => document.querySelector('a[download="output.xml"]')?.href ?? null,
  );
  await start();
  const outcome = await waitForOutcome(page, { previousLink });
  assert.equal(outcome.alert, "", "no failure is shown");
  await page.click('a[download="output.xml"]');
  const download = await nextDownload();
  assert.equal(download.state, "completed");
  assert.equal(download.name, "output.xml");
  return { ...outcome, sha256: await sha256OfFile(download.file), file: download.file };
}

async function figures(page) {
  return page.evaluate(() => ({
    polygons: document.getElementById("figure-polygons").value,
    vertices: document.getElementById("figure-vertices").value,
  }));
}

// A screenshot of the globe's canvas as drawn (a PNG, base64). Now and then (about one in
// forty here) a screenshot catches the canvas blank, not even the sea at its centre drawn, the
// drawing reaching the screen a moment later: such a one is taken again.
async function globeScreenshot(page) {
  const globe = await page.$("#globe");
  let png;
  for (let attempt = 0; attempt < 20; attempt++) {
    png = await globe.screenshot({ encoding: "base64" });
    const [centre] = (await pixelsOf({ png }, null, null)).pixels;
    if (colourName(centre, { paper: PAPER }) === null) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return png;
}

// The globe's pixels (RGBA) where the unit vectors of [lon, lat] points lie, read from a
// screenshot of the canvas as the user sees it, seen from the view the canvas states; null
// for a point on the far side. The screenshot is decoded in a page of its own, outside the
// site's policy.
async function globePixels(page, points) {
  const png = await globeScreenshot(page);
  const view = await page.$eval("#globe", (c) => [Number(c.dataset.lon), Number(c.dataset.lat)]);
  const scale = await page.evaluate(() => window.devicePixelRatio || 1);
  return decoder.evaluate(
    async (png, [viewLonDegrees, viewLatDegrees], scale, points) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const ctx = canvas.getContext("2d");
      ctx.drawImage(image, 0, 0);
      const degree = Math.PI / 180;
      const viewLon = viewLonDegrees * degree;
      const viewLat = viewLatDegrees * degree;
      const toward = [
        Math.cos(viewLat) * Math.cos(viewLon),
        Math.cos(viewLat) * Math.sin(viewLon),
        Math.sin(viewLat),
      ];
      const east = [-Math.sin(viewLon), Math.cos(viewLon), 0];
      const north = [
        -Math.sin(viewLat) * Math.cos(viewLon),
        -Math.sin(viewLat) * Math.sin(viewLon),
        Math.cos(viewLat),
      ];
      const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
      // The globe fills the square canvas but for a margin of 2 CSS pixels.
      const radius = canvas.width / 2 - 2 * scale;
      return points.map(([lon, lat]) => {
        const p = [
          Math.cos(lat * degree) * Math.cos(lon * degree),
          Math.cos(lat * degree) * Math.sin(lon * degree),
          Math.sin(lat * degree),
        ];
        if (dot(p, toward) <= 0) return null;
        const x = Math.round(canvas.width / 2 + dot(p, east) * radius);
        const y = Math.round(canvas.height / 2 - dot(p, north) * radius);
        return Array.from(ctx.getImageData(x, y, 1, 1).data);
      });
    },
    png,
    view,
    scale,
    points,
  );
}

function assertColour(pixel, rgb, what) {
  assert.ok(pixel, `${what} is on the near side`);
  const distance = Math.max(...rgb.map((channel, i) => Math.abs(channel - pixel[i])));
  assert.ok(distance <= 12, `${what}: pixel ${pixel} is not near ${rgb}`);
}

// The native program's document of `input`, written in a directory of its own: its path.
function nativeDocument(input) {
  const directory = mkdtempSync(path.join(work, "native-"));
  const name = path.basename(input);
  copyFileSync(input, path.join(directory, name));
  const run = spawnSync(path.join(NATIVE_BUILD, "lurvo"), [name], {
    cwd: directory,
    stdio: ["ignore", "ignore", "pipe"],
  });
  assert.equal(run.status, 0, `native ${name}: ${run.stderr}`);
  return path.join(directory, "output.xml");
}

// The globe's canvas in a window 700 pixels wide: one column, the canvas at its widest; and
// tall enough for the page to show it whole without scrolling, which would move it while its
// screenshot is taken.
const GLOBE_WINDOW = { width: 700, height: 1800 };
const GLOBE_SIZE = 640;
const GLOBE_GRID_STEP = 8;

// The RGB of the pixels at `at` ([x, y] each; by default its centre) of a square image of
// `size` pixels (by default its own width; a PNG in base64, or an SVG document) drawn over the
// page's paper, and the image's own size. Decoded in a page of its own, outside the site's policy.
async function pixelsOf(image, size, at) {
  return decoder.evaluate(
    async (image, size, at) => {
      const element = new Image();
      element.src = image.png !== undefined
        ? `data:image/png;base64,${image.png}`
        : `data:image/svg+xml;charset=utf-8,${encodeURIComponent(image.svg)}`;
      await element.decode();
      size = size ?? element.naturalWidth;
      at = at ?? [[Math.floor(size / 2), Math.floor(size / 2)]];
      const canvas = document.createElement("canvas");
      canvas.width = size;
      canvas.height = size;
      const ctx = canvas.getContext("2d");
      ctx.fillStyle = "rgb(247, 249, 251)";
      ctx.fillRect(0, 0, size, size);
      ctx.drawImage(element, 0, 0);
      const data = ctx.getImageData(0, 0, size, size).data;
      const pixels = at.map(([x, y]) => Array.from(data.subarray(4 * (y * size + x), 4 * (y * size + x) + 3)));
      return { width: element.naturalWidth, height: element.naturalHeight, pixels };
    },
    image,
    size,
    at,
  );
}

// The name of the colour among `colours` within 12 of `pixel` in every channel, or null.
function colourName(pixel, colours) {
  let best = null;
  let bestDistance = 12;
  for (const [name, rgb] of Object.entries(colours)) {
    const distance = Math.max(...rgb.map((channel, i) => Math.abs(channel - pixel[i])));
    if (distance <= bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

// Holds every certain pixel of the truth's grid against the drawn one; adds the pixels checked
// to `counts`, by class.
function assertGlobeMatches(drawn, truth, colours, counts, what) {
  assert.deepEqual([drawn.width, drawn.height], [GLOBE_SIZE, GLOBE_SIZE], `${what}: the image's size`);
  const wrong = [];
  truth.forEach((pixel, k) => {
    if (pixel.expected === null) return;
    const got = colourName(drawn.pixels[k], colours);
    if (got === pixel.expected) {
      counts[got] = (counts[got] || 0) + 1;
    } else {
      wrong.push(`(${pixel.x}, ${pixel.y}) ${pixel.expected} drawn ${got ?? drawn.pixels[k].join(",")}`);
    }
  });
  assert.ok(wrong.length === 0, `${what}: ${wrong.length} pixels wrong, ${wrong.slice(0, 6).join("; ")}`);
}

// Holds the page's globe, as now drawn, and render_svg.py's picture of the same view of the
// document at `xmlPath` (the polygons `land`) against what the document's polygons say every pixel shows.
async function checkGlobe(page, { name, land, xmlPath }, counts) {
  await page.waitForFunction(() => document.getElementById("globe").dataset.drawn === "whole");
  // The frame that shows the drawing reaches the screen after the drawing itself.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const state = await page.$eval("#globe", (c) => ({
    lon: Number(c.dataset.lon),
    lat: Number(c.dataset.lat),
    back: c.dataset.back === "shown",
    size: Math.round(c.clientWidth * devicePixelRatio),
  }));
  assert.equal(state.size, GLOBE_SIZE, "the canvas's size in device pixels");
  const truth = expectedPixels(land, new View(state.lon, state.lat), {
    size: GLOBE_SIZE,
    margin: 2,
    step: GLOBE_GRID_STEP,
    back: state.back,
  });
  const at = truth.map((pixel) => [pixel.x, pixel.y]);
  const what = `${name} from above (${state.lon}, ${state.lat}), the far side ${state.back ? "shown" : "hidden"}`;
  const png = await globeScreenshot(page);
  assertGlobeMatches(await pixelsOf({ png }, GLOBE_SIZE, at), truth, GLOBE_COLOURS, counts.page, `the page, ${what}`);
  const svg = spawnSync("python3", [
    path.join(ROOT, "tools", "render_svg.py"), xmlPath,
    "--lon", String(state.lon), "--lat", String(state.lat), "--size", String(GLOBE_SIZE),
    "--back", state.back ? "faint" : "hidden",
  ], { encoding: "utf8", maxBuffer: 1 << 28 });
  assert.equal(svg.status, 0, svg.stderr);
  const colours = state.back ? GLOBE_COLOURS : SVG_HIDDEN_COLOURS;
  assertGlobeMatches(await pixelsOf({ svg: svg.stdout }, GLOBE_SIZE, at), truth, colours, counts.svg, `render_svg.py, ${what}`);
  return state;
}

// Sets the far-side box by the keyboard to `shown`, unless it is so already.
async function showFarSide(page, shown) {
  if ((await page.$eval("#far-side", (box) => box.checked)) !== shown) {
    await page.focus("#far-side");
    await page.keyboard.press("Space");
  }
}

before(async () => {
  for (const needed of [path.join(SITE, "index.html"), path.join(NATIVE_BUILD, "lurvo")]) {
    assert.ok(existsSync(needed), `${needed} is missing: run make web and make all first`);
  }
  work = mkdtempSync(path.join(tmpdir(), "lurvo-web-tests-"));
  files.million = makeShoreline(path.join(work, "million.b"), 1000000, 7);
  // 17.6 MB: more than one of the slices (16 MiB) in which the page reads a file.
  files.twoSlices = makeShoreline(path.join(work, "two_slices.b"), 2200000, 5);
  files.tenMillion = makeShoreline(path.join(work, "ten_million.b"), 10000000, 11);
  // About 200 polygons, a few of them of 20,000 points and more.
  files.islands = makeShoreline(path.join(work, "islands.b"), 300000, 13);
  files.empty = path.join(work, "empty.b");
  writeFileSync(files.empty, Buffer.alloc(0));
  // The sample without its last 5 bytes: its last point list is cut inside a record.
  const sample = readFileSync(path.join(ROOT, "data", "land-110m.b"));
  files.cut = path.join(work, "cut.b");
  writeFileSync(files.cut, sample.subarray(0, sample.length - 5));
  // Bytes of no shoreline file: its headers claim counts of up to two billion points.
  let state = 0x2545f491;
  const noise = Buffer.alloc(4096);
  for (let i = 0; i < noise.length; i++) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    noise[i] = state >>> 24;
  }
  files.noise = path.join(work, "noise.b");
  writeFileSync(files.noise, noise);
  site = await serveSite(SITE);
  browser = await launchChromium();
  decoder = await browser.newPage();
});

after(async () => {
  await browser?.close();
  await site?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

describe("the page", () => {
  test("loads without a console error, its icon included, under a policy that keeps it to its origin", async () => {
    const { page, record } = await newPage();
    await page.waitForNetworkIdle({ idleTime: 300 });
    assert.deepEqual(record.consoleErrors, []);
    assert.deepEqual(record.pageErrors, []);
    assert.deepEqual(record.failedRequests, []);
    assert.ok(record.requests.some((url) => url.endsWith("/favicon.svg")), "the icon is loaded");
    const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
    for (const directive of ["default-src 'none'", "connect-src 'self'", "worker-src 'self'"]) {
      assert.ok(policy.includes(directive), `the policy has ${directive}`);
    }
    // The policy holds: a request to another origin (another loopback address) is refused
    // by the browser before anything is sent.
    const refused = await page.evaluate(async () => {
      const violation = new Promise((resolve) =>
        document.addEventListener("securitypolicyviolation", (e) => resolve(e.violatedDirective)),
      );
      const fetched = await fetch("http://127.0.0.2:9/").then(
        () => "fetched",
        () => "refused",
      );
      return [fetched, await violation];
    });
    assert.deepEqual(refused, ["refused", "connect-src"]);
    await page.close();
  });

  for (const build of ["simd", "scalar"]) {
    test(`${build} build: the samples, an empty file and ${build === "simd" ? "one and 2.2" : "a"} million generated vertices give the native program's documents`, async () => {
      const { page, record } = await newPage();
      await page.goto(`${site.url}?wasm=${build}`, { waitUntil: "load" });
      const downloads = mkdtempSync(path.join(work, "downloads-"));
      const nextDownload = await captureDownloads(browser, page, downloads);
      const inputs = [
        path.join(ROOT, "data", "land-110m.b"),
        path.join(ROOT, "data", "land-50m.b"),
        path.join(ROOT, "data", "synthetic_islands.b"),
        files.empty,
        files.million,
        ...(build === "simd" ? [files.twoSlices] : []),
      ];
      for (const input of inputs) {
        const native = await runNative(input);
        assert.equal(native.status, 0, `native ${input}: ${native.stderr}`);
        const converted = await convertAndDownload(page, nextDownload, () => chooseFile(page, input));
        assert.equal(converted.sha256, native.sha256, `${path.basename(input)}: the document differs`);
        rmSync(converted.file);
        const expected = countShoreline(input);
        await page.waitForFunction(() => document.getElementById("figure-vertices").value !== "");
        assert.deepEqual(await figures(page), {
          polygons: String(expected.polygons),
          vertices: String(expected.vertices),
        });
        assert.ok(converted.milliseconds > 0, "the time taken is shown");
      }
      // The last file's whole data drawn, built in slices when large (2.2 million vertices).
      await page.waitForFunction(() => document.getElementById("globe").dataset.drawn === "whole", {
        timeout: 120000,
      });
      const version = await page.$eval("#version", (e) => e.textContent);
      assert.match(version, new RegExp(`^lurvo \\d+\\.\\d+\\.\\d+, WebAssembly \\(${build === "simd" ? "SIMD" : "scalar"}\\)$`));
      assert.deepEqual(record.consoleErrors, []);
      await page.close();
    });
  }

  test("a file dropped on the page and the sample's button give the native program's document", async () => {
    const { page } = await newPage();
    const nextDownload = await captureDownloads(browser, page, mkdtempSync(path.join(work, "drop-")));
    const native = await runNative(path.join(ROOT, "data", "land-110m.b"));
    const dropped = await convertAndDownload(page, nextDownload, () =>
      page.evaluate(async () => {
        const bytes = await (await fetch("land-110m.b")).arrayBuffer();
        const transfer = new DataTransfer();
        transfer.items.add(new File([bytes], "dropped.b"));
        const zone = document.getElementById("drop-zone");
        zone.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true }));
      }),
    );
    assert.equal(dropped.sha256, native.sha256);
    assert.equal(await page.$eval("#status", (e) => e.textContent), "dropped.b converted.");
    // The sample's button, by the keyboard alone.
    await page.focus("#sample-button");
    const sample = await convertAndDownload(page, nextDownload, () => page.keyboard.press("Enter"));
    assert.equal(sample.sha256, native.sha256);
    await page.close();
  });

  test("a cut point list and a file of noise: the program's sentences in the alert, and no document offered", async () => {
    const { page, record } = await newPage();
    for (const [input, name] of [
      [files.cut, "cut.b"],
      [files.noise, "noise.b"],
    ]) {
      const native = await runNative(input);
      assert.equal(native.status, 1);
      assert.ok(native.stderr.startsWith(PROGRAM_PREFIX));
      const sentence = native.stderr.slice(PROGRAM_PREFIX.length).trimEnd();
      assert.match(sentence, new RegExp(`^Error reading file ${name.replace(".", "\\.")} for polygon -?\\d+, point \\d+\\.$`));
      // A complete document first, which the failed run must withdraw.
      await chooseFile(page, path.join(ROOT, "data", "land-110m.b"));
      await waitForOutcome(page);
      await chooseFile(page, input);
      const outcome = await waitForOutcome(page);
      assert.equal(outcome.alert, sentence);
      assert.equal(outcome.link, null);
      assert.equal(await page.$$eval("a[download]", (links) => links.length), 0);
      assert.equal(await page.$eval("#error", (e) => e.getAttribute("role")), "alert");
      assert.equal(outcome.status, "No document: the conversion did not finish.");
      // The globe's reading of the same file ends at the same place: what arrived is counted.
      await page.waitForFunction(() => document.getElementById("figure-vertices").value !== "");
      assert.deepEqual(await figures(page), {
        polygons: String(countShoreline(input).polygons),
        vertices: String(countShoreline(input).vertices),
      });
    }
    assert.deepEqual(record.consoleErrors, []);
    await page.close();
  });

  test("a file that ends inside a polygon header: the document of the polygons before it, and a notice of the bytes ignored", async () => {
    const { page, record } = await newPage();
    const nextDownload = await captureDownloads(browser, page, mkdtempSync(path.join(work, "trailing-")));
    const sample = readFileSync(path.join(ROOT, "data", "land-110m.b"));
    for (const [name, bytes] of [
      // Whole polygons of the sample, then the first bytes of a header.
      ["cut1000.b", sample.subarray(0, 1000)],
      ["one.b", Buffer.from([7])],
    ]) {
      const input = path.join(work, name);
      writeFileSync(input, bytes);
      const { trailing } = countShoreline(input);
      assert.ok(trailing > 0 && trailing < 36);
      const ignored = trailing === 1 ? "its last 1 byte" : `its last ${trailing} bytes`;
      const native = await runNative(input);
      assert.equal(native.status, 0);
      assert.equal(native.stderr, "");
      const converted = await convertAndDownload(page, nextDownload, () => chooseFile(page, input));
      assert.equal(converted.sha256, native.sha256, `${name}: the document differs`);
      assert.equal(converted.status, `${name} converted.`);
      const notice = await page.$eval("#notice", (e) => ({ text: e.textContent, hidden: e.hidden, role: e.getAttribute("role") }));
      assert.deepEqual(notice, {
        text: `${name} ends inside a polygon header: ${ignored}, after the last whole polygon, were ignored, as the lurvo program ignores them.`,
        hidden: false,
        role: "status",
      });
    }
    // A file converted to its end says nothing of the kind, and the notice goes with the
    // document it was about.
    await convertAndDownload(page, nextDownload, () => chooseFile(page, path.join(ROOT, "data", "synthetic_islands.b")));
    assert.deepEqual(await page.$eval("#notice", (e) => [e.textContent, e.hidden]), ["", true]);
    assert.deepEqual(record.consoleErrors, []);
    await page.close();
  });

  test("ranges converted side by side: the program's documents of files cut beside large polygons and at trailing bytes, and its sentence for a point list cut in the file's middle", async () => {
    // Three converting workers and ranges of 100 kB, whose cuts fall inside the large polygons
    // as often as between small ones: the reader's cuts are then their neighbours' ends.
    const { page, record } = await newPage();
    await page.goto(`${site.url}?workers=3&range=100000`, { waitUntil: "load" });
    const nextDownload = await captureDownloads(browser, page, mkdtempSync(path.join(work, "ranges-")));
    const islands = readFileSync(files.islands);
    const starts = polygonStarts(islands);
    const large = starts.filter((start, i) => islands.readInt32BE(start + 4) >= 20000);
    assert.ok(large.length >= 2, `${large.length} large polygons`);
    const trailing = path.join(work, "trailing_islands.b");
    writeFileSync(trailing, Buffer.concat([islands, Buffer.alloc(17, 5)]));
    // A header in the file's middle that announces two billion points: the rest of the file
    // is its point list, cut short where the file ends.
    const middle = starts.find((start) => start > islands.length / 2);
    const claimed = Buffer.alloc(36);
    claimed.writeInt32BE(777, 0);
    claimed.writeInt32BE(0x7fffffff, 4);
    const cutInMiddle = path.join(work, "cut_in_middle.b");
    writeFileSync(cutInMiddle, Buffer.concat([islands.subarray(0, middle), claimed, islands.subarray(middle)]));
    for (const [input, trailingBytes] of [[files.islands, 0], [trailing, 17]]) {
      const native = await runNative(input);
      assert.equal(native.status, 0, native.stderr);
      const converted = await convertAndDownload(page, nextDownload, () => chooseFile(page, input));
      assert.equal(converted.sha256, native.sha256, `${path.basename(input)}: the document differs`);
      const split = JSON.parse(await page.$eval("#figure-time", (e) => e.dataset.split));
      assert.equal(split.convert.converters, 3);
      const edges = split.convert.ranges.map((range) => `${range.from}-${range.to}`).join(" ");
      assert.ok(split.convert.ranges.length >= 6, `ranges ${edges}`);
      // A cut that fell inside a large polygon is the end of the polygon before it.
      assert.ok(split.convert.ranges.some((range) => range.from > 0 && large.includes(range.from)), `ranges ${edges}`);
      assert.equal(new Set(split.convert.ranges.map((range) => range.worker)).size, 3, "every converter took ranges");
      // Each range holds whole polygons: it starts where one does.
      for (const range of split.convert.ranges) {
        assert.ok(range.from === 0 || starts.includes(range.from), `a range starts at ${range.from}`);
      }
      const notice = await page.$eval("#notice", (e) => e.hidden ? null : e.textContent);
      assert.equal(notice === null ? 0 : Number(notice.match(/its last (\d+) bytes/)[1]), trailingBytes);
      await page.waitForFunction(() => document.getElementById("figure-vertices").value !== "");
      const expected = countShoreline(input);
      assert.deepEqual(await figures(page), { polygons: String(expected.polygons), vertices: String(expected.vertices) });
    }
    const native = await runNative(cutInMiddle);
    assert.equal(native.status, 1);
    const sentence = native.stderr.slice(PROGRAM_PREFIX.length).trimEnd();
    assert.match(sentence, /^Error reading file cut_in_middle\.b for polygon 777, point \d+\.$/);
    await chooseFile(page, cutInMiddle);
    const outcome = await waitForOutcome(page);
    assert.equal(outcome.alert, sentence);
    assert.equal(outcome.link, null);
    assert.equal(await page.$$eval("a[download]", (links) => links.length), 0);
    assert.deepEqual(record.consoleErrors, []);
    await page.close();
  });

  test("the document's parts as files of the private file system, in memory, and in memory again where a write is refused: the program's bytes each; a tab keeps only its last two documents' parts, and removes a gone tab's", async () => {
    const storeNames = (page) =>
      page.evaluate(async () => {
        const names = {};
        for await (const [name, handle] of (await navigator.storage.getDirectory()).entries()) {
          try {
            const parts = [];
            if (handle.kind === "directory") for await (const part of handle.keys()) parts.push(part);
            names[name] = parts.sort();
          } catch (error) {
            // Removed meanwhile, by the sweep of a page's load.
          }
        }
        return names;
      });
    // A directory as a tab that has gone (closed, crashed) leaves it, its lock let go, and one
    // of a tab still open, which holds its lock.
    const { page: first } = await newPage();
    await first.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      for (const name of ["lurvo-documents-gone", "lurvo-documents-living"]) {
        const directory = await root.getDirectoryHandle(name, { create: true });
        await directory.getFileHandle("run1-part0.xml", { create: true });
      }
      await new Promise((held) => {
        navigator.locks.request("lurvo-documents-living", () => {
          held();
          return new Promise(() => {});
        });
      });
    });
    const native = await runNative(files.islands);
    const cases = [
      ["?workers=3&range=100000", true],
      ["?workers=3&range=100000&parts=memory", false],
      ["?workers=1", false, "refused"],
    ];
    for (const [query, stored, refused] of cases) {
      const { page } = await newPage();
      await page.goto(`${site.url}${query}`, { waitUntil: "load" });
      if (refused) {
        // Every write of the private file system refused, as a full disk or the origin's quota
        // refuses it, in the page's workers (the globe's and the two spares): the part is
        // converted again into memory.
        while (page.workers().length < 3) await new Promise((resolve) => setTimeout(resolve, 20));
        for (const worker of page.workers()) {
          // A worker of the page before (the load's first) may be ending meanwhile.
          await worker.evaluate(() => {
            if (typeof FileSystemSyncAccessHandle === "undefined") return;
            FileSystemSyncAccessHandle.prototype.write = () => {
              throw new DOMException("The disk is full.", "QuotaExceededError");
            };
          }).catch(() => {});
        }
      }
      const nextDownload = await captureDownloads(browser, page, mkdtempSync(path.join(work, "parts-")));
      const before = Object.entries(await storeNames(page)).flatMap(([name, parts]) => parts.map((part) => `${name}/${part}`));
      // A refused write's page converts once: the spares that replace its workers afterwards
      // write as any.
      const storedAsSaid = async (run) => {
        const split = JSON.parse(await page.$eval("#figure-time", (e) => e.dataset.split));
        assert.deepEqual([...new Set(split.convert.ranges.map((range) => range.stored))], [stored], `${query}, run ${run}`);
      };
      for (let run = 1; run <= (refused ? 1 : 2); run++) {
        const converted = await convertAndDownload(page, nextDownload, () => chooseFile(page, files.islands));
        assert.equal(converted.sha256, native.sha256, `${query}, run ${run}: the document differs`);
        await storedAsSaid(run);
      }
      if (stored) {
        // A large document's download, begun just before the next run withdraws it, still
        // reads its parts whole: they stay until the withdrawal after.
        const previousLink = await page.$eval('a[download="output.xml"]', (link) => link.href);
        await chooseFile(page, files.tenMillion);
        const large = await waitForOutcome(page, { previousLink });
        assert.equal(large.alert, "");
        await storedAsSaid(3);
        await page.click('a[download="output.xml"]');
        await chooseFile(page, files.islands);
        const download = await nextDownload();
        assert.equal(download.state, "completed", "the withdrawn document's download");
        assert.equal(await sha256OfFile(download.file), (await runNative(files.tenMillion)).sha256);
        await waitForOutcome(page, { previousLink: large.link });
        await storedAsSaid(4);
      }
      const names = await storeNames(page);
      const own = Object.entries(names).filter(([name]) => /^lurvo-documents-[0-9a-f-]{36}$/.test(name));
      assert.equal(names["lurvo-documents-gone"], undefined, "a gone tab's directory is removed");
      assert.deepEqual(names["lurvo-documents-living"], ["run1-part0.xml"], "a living tab's is kept");
      if (stored) {
        // The parts of the first two runs went with the withdrawals after theirs; the third's
        // (withdrawn last) and the fourth's (offered) are there.
        const mine = own.filter(([, parts]) => parts.length > 0);
        assert.equal(mine.length, 1, JSON.stringify(names));
        const runs = new Set(mine[0][1].map((part) => part.match(/^run(\d+)-/)[1]));
        assert.deepEqual([...runs].sort(), ["3", "4"], JSON.stringify(names));
      } else {
        // Parts in memory leave no file; a refused write's file is removed.
        const after = Object.entries(names).flatMap(([name, parts]) => parts.map((part) => `${name}/${part}`));
        assert.deepEqual(after.filter((part) => !before.includes(part)), []);
      }
      await page.close();
    }
    await first.close();
  });

  test("a file that shrinks while it is read: the sentence of a failed read, and no document offered", async () => {
    const { page, record } = await newPage();
    const input = path.join(work, "shrinking.b");
    copyFileSync(files.tenMillion, input);
    await chooseFile(page, input);
    // The first of the file's slices has been read; the rest are read from a shorter file.
    await page.waitForFunction(() => document.getElementById("progress").value > 0, { polling: 5 });
    truncateSync(input, 1 << 20);
    const outcome = await waitForOutcome(page);
    assert.match(outcome.alert, /^Error reading file shrinking\.b( for polygon -?\d+, point \d+)?\.$/);
    assert.equal(outcome.link, null);
    assert.equal(outcome.status, "No document: the conversion did not finish.");
    assert.equal(await page.$$eval("a[download]", (links) => links.length), 0);
    assert.equal(await page.$eval("#save-button", (b) => b.hidden), true);
    assert.deepEqual(record.pageErrors, []);
    await page.close();
  });

  test("Save as… streams the document into the file picked, and a failed write says so and leaves the link", async () => {
    const page = await browser.newPage();
    page.on("request", (request) => allRequests.push(request.url()));
    // The file picker and the writable of its file are the test's own: every write kept, and
    // the writes refused past `refuseAfter` bytes.
    await page.evaluateOnNewDocument(() => {
      const picked = { calls: [], writes: 0, bytes: 0, chunks: [], closed: false, refuseAfter: Infinity };
      window.__picked = picked;
      window.showSaveFilePicker = async (options) => {
        picked.calls.push(options.suggestedName);
        if (picked.closePicker) throw new DOMException("The user aborted a request.", "AbortError");
        return {
          name: "picked.xml",
          createWritable: async () => {
            Object.assign(picked, { writes: 0, bytes: 0, chunks: [], closed: false });
            return new WritableStream({
              write(chunk) {
                if (picked.bytes + chunk.byteLength > picked.refuseAfter) {
                  throw new DOMException("There is not enough space on the disk.", "QuotaExceededError");
                }
                picked.writes += 1;
                picked.bytes += chunk.byteLength;
                picked.chunks.push(chunk);
              },
              close() {
                picked.closed = true;
              },
            });
          },
        };
      };
    });
    await page.goto(site.url, { waitUntil: "load" });
    const native = await runNative(files.million);
    await chooseFile(page, files.million);
    await waitForOutcome(page);
    // By the keyboard: the button follows the link.
    await page.focus("#save-button");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("status").textContent === "Saved as picked.xml.");
    const saved = await page.evaluate(async () => {
      const picked = window.__picked;
      const digest = await crypto.subtle.digest("SHA-256", await new Blob(picked.chunks).arrayBuffer());
      const sha256 = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
      return { calls: picked.calls, writes: picked.writes, bytes: picked.bytes, closed: picked.closed, sha256 };
    });
    assert.equal(saved.sha256, native.sha256, "the file picked holds the program's document");
    assert.deepEqual(saved.calls, ["output.xml"]);
    assert.equal(saved.closed, true);
    assert.ok(saved.writes > 1, `streamed in ${saved.writes} writes`);
    assert.equal(await page.$eval("#error", (e) => e.textContent), "");

    // A write refused after the first megabyte: the alert, the file not closed, the link kept.
    await page.evaluate(() => {
      window.__picked.refuseAfter = 1 << 20;
    });
    await page.click("#save-button");
    await page.waitForFunction(() => document.getElementById("error").textContent !== "");
    const failed = await page.evaluate(() => ({
      alert: document.getElementById("error").textContent,
      status: document.getElementById("status").textContent,
      closed: window.__picked.closed,
      bytes: window.__picked.bytes,
      links: document.querySelectorAll('a[download="output.xml"]').length,
    }));
    assert.ok(failed.bytes <= 1 << 20, `${failed.bytes} bytes taken`);
    delete failed.bytes;
    assert.deepEqual(failed, {
      alert: "Could not write file picked.xml.",
      status: "Not saved: the document is still offered by its link.",
      closed: false,
      links: 1,
    });

    // The picker closed without a choice: nothing written, nothing said.
    await page.evaluate(() => {
      window.__picked.closePicker = true;
    });
    await page.click("#save-button");
    await page.waitForFunction(() => window.__picked.calls.length === 3);
    assert.deepEqual(
      await page.evaluate(() => [document.getElementById("status").textContent, window.__picked.closed]),
      ["Not saved: the document is still offered by its link.", false],
    );
    await page.close();
  });

  test("a conversion cancelled while it reads leaves nothing of it, and the next one runs", async () => {
    const { page } = await newPage();
    await chooseFile(page, files.tenMillion);
    await page.waitForFunction(() => document.getElementById("progress").value > 0, {
      polling: 5,
    });
    assert.equal(await page.$eval("#cancel-button", (b) => b.disabled), false);
    await page.click("#cancel-button");
    assert.match(await page.$eval("#status", (e) => e.textContent), /^Cancelled/);
    // Long enough for the cancelled run to have finished, had it gone on.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const after = await page.evaluate(() => ({
      links: document.querySelectorAll("a[download]").length,
      alert: document.getElementById("error").textContent,
      status: document.getElementById("status").textContent,
      vertices: document.getElementById("figure-vertices").value,
      drawn: document.getElementById("globe").dataset.drawn,
      cancelDisabled: document.getElementById("cancel-button").disabled,
    }));
    assert.deepEqual(after, {
      links: 0,
      alert: "",
      status: "Cancelled: nothing of that conversion is kept.",
      vertices: "",
      drawn: "empty",
      cancelDisabled: true,
    });
    const nextDownload = await captureDownloads(browser, page, mkdtempSync(path.join(work, "after-cancel-")));
    const native = await runNative(path.join(ROOT, "data", "synthetic_islands.b"));
    const converted = await convertAndDownload(page, nextDownload, () =>
      chooseFile(page, path.join(ROOT, "data", "synthetic_islands.b")),
    );
    assert.equal(converted.sha256, native.sha256);
    await page.close();
  });

  test("the globe draws the sample's land where it lies and turns by keyboard and by dragging", async () => {
    const { page } = await newPage({ width: 1200, height: 900 });
    await page.click("#sample-button");
    await page.waitForFunction(() => document.getElementById("globe").dataset.drawn === "whole");
    // Seen from above 10° E, 35° N: land in the Sahara, in Russia and in Brazil's east;
    // sea in the Atlantic and the Gulf of Guinea.
    assert.deepEqual(
      await page.$eval("#globe", (c) => [c.dataset.lon, c.dataset.lat]),
      ["10", "35"],
    );
    const [sahara, russia, brazil, atlantic, guinea] = await globePixels(page, [
      [15, 20],
      [45, 58],
      [-42, -8],
      [-45, 40],
      [3, -4],
    ]);
    assertColour(sahara, LAND, "the Sahara");
    assertColour(russia, LAND, "Russia");
    assertColour(brazil, LAND, "Brazil");
    assertColour(atlantic, SEA, "the Atlantic");
    assertColour(guinea, SEA, "the Gulf of Guinea");
    const screenshot = path.join(work, "globe.png");
    writeFileSync(screenshot, Buffer.from(await globeScreenshot(page), "base64"));
    if (process.env.LURVO_WEB_SCREENSHOT) {
      copyFileSync(screenshot, path.resolve(ROOT, process.env.LURVO_WEB_SCREENSHOT));
    }

    // Nine steps east by the keyboard: seen from above 100° E, China lies in the middle.
    await page.focus("#globe");
    for (let i = 0; i < 9; i++) await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => document.getElementById("globe").dataset.drawn === "whole");
    assert.equal(await page.$eval("#globe", (c) => c.dataset.lon), "100");
    const [china, atlanticAgain] = await globePixels(page, [[100, 35], [-45, 40]]);
    assertColour(china, LAND, "China");
    assert.equal(atlanticAgain, null, "the Atlantic has turned away");
    await page.keyboard.press("Home");
    assert.equal(await page.$eval("#globe", (c) => c.dataset.lon), "10");

    // Dragging to the right turns the globe westward.
    const box = await (await page.$("#globe")).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 100, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    const lon = Number(await page.$eval("#globe", (c) => c.dataset.lon));
    assert.ok(lon < 10 - 5, `dragging right turned the view west (to ${lon})`);
    await page.close();
  });

  // Views the arrow keys reach from the first (10 degrees a press): both poles, the
  // antimeridian, and the horizon across every continent; the far side hidden in some.
  const TOUR = [
    { keys: [], back: true },
    { keys: ["ArrowRight", 9], back: true },
    { keys: ["ArrowDown", 9], back: false },
    { keys: ["ArrowRight", 9], back: true },
    { keys: ["ArrowUp", 14], back: true },
    { keys: ["ArrowUp", 1], back: false },
    { keys: ["ArrowDown", 12], back: true },
    { keys: ["ArrowLeft", 7], back: true },
    { keys: ["ArrowDown", 6], back: true },
  ];
  const KEY_TURNS = { ArrowRight: [10, 0], ArrowLeft: [-10, 0], ArrowUp: [0, 10], ArrowDown: [0, -10] };

  test("the globe shows land where the document's polygons are, near side and far, from many views, in the page and in render_svg.py", async () => {
    const { page } = await newPage(GLOBE_WINDOW);
    // The sample, and generated islands that overlap (their overlap is sea) and cross the
    // antimeridian.
    for (const input of [path.join(ROOT, "data", "land-110m.b"), path.join(ROOT, "data", "synthetic_islands.b")]) {
      const xmlPath = nativeDocument(input);
      const subject = { name: path.basename(input), land: new Land(readRings(readFileSync(xmlPath, "latin1"))), xmlPath };
      const previousLink = await page.evaluate(() => document.querySelector('a[download="output.xml"]')?.href ?? null);
      await chooseFile(page, input);
      await waitForOutcome(page, { previousLink });
      await page.focus("#globe");
      await page.keyboard.press("Home");
      let view = { lon: 10, lat: 35 };
      const counts = { page: {}, svg: {} };
      for (const { keys, back } of TOUR) {
        await page.focus("#globe");
        for (let i = 0; i < (keys[1] || 0); i++) {
          await page.keyboard.press(keys[0]);
          const [dLon, dLat] = KEY_TURNS[keys[0]];
          view = {
            lon: ((((view.lon + dLon + 180) % 360) + 360) % 360) - 180,
            lat: Math.max(-90, Math.min(90, view.lat + dLat)),
          };
        }
        await showFarSide(page, back);
        const state = await checkGlobe(page, subject, counts);
        assert.deepEqual([state.lon, state.lat, state.back], [view.lon, view.lat, back]);
        // The legend names the far side's land only while it shows, and so does the globe's name.
        const said = await page.evaluate(() => [
          document.getElementById("legend-far").checkVisibility(),
          document.getElementById("globe").getAttribute("aria-label"),
        ]);
        assert.equal(said[0], back);
        assert.ok(said[1].includes(back ? "The far side's land shows faint through the sea." : "The far side is hidden."), said[1]);
      }
      // Enough pixels of every kind were held to the truth for each renderer.
      for (const [renderer, byClass] of Object.entries(counts)) {
        for (const [kind, least] of [["near", 500], ["far", 100], ["sea", 2000], ["outside", 1000]]) {
          assert.ok((byClass[kind] || 0) >= least, `${subject.name}, ${renderer}: ${byClass[kind] || 0} ${kind} pixels checked`);
        }
      }
    }
    await page.close();
  });

  test("without OffscreenCanvas the page draws the globe itself; without a file picker it offers the link alone", async () => {
    const page = await browser.newPage();
    page.on("request", (request) => allRequests.push(request.url()));
    await page.evaluateOnNewDocument(() => {
      delete HTMLCanvasElement.prototype.transferControlToOffscreen;
      delete window.showSaveFilePicker;
    });
    await page.setViewport(GLOBE_WINDOW);
    await page.goto(site.url, { waitUntil: "load" });
    await page.click("#sample-button");
    await waitForOutcome(page);
    await page.waitForFunction(() => document.getElementById("globe").dataset.drawn === "whole");
    const [sahara, atlantic] = await globePixels(page, [[15, 20], [-45, 40]]);
    assertColour(sahara, LAND, "the Sahara");
    assertColour(atlantic, SEA, "the Atlantic");
    // Every pixel as the document says, with the far side shown and hidden.
    const xmlPath = nativeDocument(path.join(ROOT, "data", "land-110m.b"));
    const subject = { name: "land-110m.b", land: new Land(readRings(readFileSync(xmlPath, "latin1"))), xmlPath };
    const counts = { page: {}, svg: {} };
    await checkGlobe(page, subject, counts);
    await showFarSide(page, false);
    await checkGlobe(page, subject, counts);
    assert.ok(counts.page.far > 0 && counts.page.near > 0, "land of both sides was checked");
    assert.equal(await page.$eval("#save-button", (b) => b.hidden), true);
    assert.equal(await page.$$eval('a[download="output.xml"]', (links) => links.length), 1);
    await page.close();
    // Where the browser has the picker, the document may be saved through it as well.
    const { page: withPicker } = await newPage();
    await withPicker.click("#sample-button");
    await waitForOutcome(withPicker);
    assert.equal(await withPicker.$eval("#save-button", (b) => b.hidden), false);
    await withPicker.close();
  });

  test("reads in a phone-sized window, and every control has a name and is reached by Tab", async () => {
    const { page } = await newPage({ width: 360, height: 740 });
    const layout = await page.evaluate(() => ({
      overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      globeWidth: document.getElementById("globe").getBoundingClientRect().width,
    }));
    assert.ok(layout.overflow <= 0, `no sideways scrolling (${layout.overflow} px too wide)`);
    assert.ok(layout.globeWidth > 250 && layout.globeWidth <= 360, `the globe fits (${layout.globeWidth} px)`);
    // Cancel stays where it is as the count of bytes read grows, here and in a wide window, so
    // that a click aimed at it while a file is read finds it.
    for (const width of [360, 1200]) {
      await page.setViewport({ width, height: 740 });
      const boxes = await page.evaluate(() => {
        const count = document.getElementById("progress-text");
        const texts = ["", "0 of 80.2 MB read", "476.4 MB of 476.4 MB read", "12,345.6 MB of 12,345.6 MB read"];
        const boxes = texts.map((text) => {
          count.textContent = text;
          const box = document.getElementById("cancel-button").getBoundingClientRect();
          return `${box.x},${box.y},${box.width}`;
        });
        count.textContent = "";
        return boxes;
      });
      assert.equal(new Set(boxes).size, 1, `at ${width} px, Cancel at ${boxes.join(" | ")}`);
    }
    await page.setViewport({ width: 360, height: 740 });

    const reached = [];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press("Tab");
      reached.push(await page.evaluate(() => document.activeElement.id));
    }
    for (const id of ["file-input", "sample-button", "globe", "far-side"]) {
      assert.ok(reached.includes(id), `Tab reaches #${id} (reached ${reached})`);
    }
    const snapshot = await page.accessibility.snapshot({ interestingOnly: true });
    const named = [];
    const walk = (node) => {
      if (node.name) named.push(`${node.role}: ${node.name}`);
      (node.children || []).forEach(walk);
    };
    walk(snapshot);
    for (const expected of [
      /^button: Choose a shoreline file/,
      /^button: Convert the sample, land-110m\.b$/,
      /^progressbar: Read$/,
      /^button: Cancel$/,
      /^image: The globe seen from above 10° E, 35° N\. The far side's land shows faint through the sea\./,
      /^StaticText: Land on the near side$/,
      /^StaticText: Land on the far side, seen through the globe$/,
      /^StaticText: Sea: lakes too, and where two polygons overlap$/,
      /^checkbox: Show the far side through the globe$/,
    ]) {
      assert.ok(named.some((line) => expected.test(line)), `${expected} among ${named.join(" | ")}`);
    }
    await page.close();
  });

  test("no request left the page's origin", () => {
    assert.ok(allRequests.length > 0);
    // The workers' requests are seen too: the module is fetched by a worker.
    assert.ok(allRequests.some((url) => url.endsWith(".wasm")), "the workers' requests are recorded");
    const elsewhere = allRequests.filter(
      (url) => !url.startsWith(`${site.origin}/`) && !url.startsWith("blob:") && !url.startsWith("data:"),
    );
    assert.deepEqual(elsewhere, []);
  });
});
