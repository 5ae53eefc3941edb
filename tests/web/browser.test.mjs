// The page in a real browser: Debian's chromium, headless, driven by puppeteer-core, on the
// site that `make web` built (build-web/site/), served on 127.0.0.1 by this test itself. The
// native program (build/lurvo, from `make all`) is the reference for every document.
//
//   cd tests/web && npm ci && node --test browser.test.mjs
//
// LURVO_WEB_SCREENSHOT=PATH also writes the globe's screenshot there (docs/web-globe.png is
// docs/web.md's).
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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

const PROGRAM_PREFIX = "lurvo:  ";
// The page's colours (web/globe.js): land on the near side, and the translucent sea.
const LAND = [127, 174, 110];
const SEA = [216, 232, 244];

let site;
let browser;
// A blank page, outside the site, that decodes screenshots.
let decoder;
let work;
const files = {};
// Every request of every page the tests open, workers' included.
const allRequests = [];

// The polygons and whole vertices of a shoreline file, counted as a conversion reads it.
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
    if (whole < points) break;
  }
  return { polygons, vertices };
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

// The globe's pixels (RGBA) where the unit vectors of [lon, lat] points lie, read from a
// screenshot of the canvas as the user sees it, seen from the view the canvas states; null
// for a point on the far side. The screenshot is decoded in a page of its own, outside the
// site's policy.
async function globePixels(page, points) {
  const globe = await page.$("#globe");
  const png = await globe.screenshot({ encoding: "base64" });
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

before(async () => {
  for (const needed of [path.join(SITE, "index.html"), path.join(NATIVE_BUILD, "lurvo")]) {
    assert.ok(existsSync(needed), `${needed} is missing: run make web and make all first`);
  }
  work = mkdtempSync(path.join(tmpdir(), "lurvo-web-tests-"));
  files.million = makeShoreline(path.join(work, "million.b"), 1000000, 7);
  // 17.6 MB: more than one of the slices (16 MiB) in which the page reads a file.
  files.twoSlices = makeShoreline(path.join(work, "two_slices.b"), 2200000, 5);
  files.tenMillion = makeShoreline(path.join(work, "ten_million.b"), 10000000, 11);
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
    const globe = await page.$("#globe");
    await globe.screenshot({ path: screenshot });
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
    const box = await globe.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 100, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    const lon = Number(await page.$eval("#globe", (c) => c.dataset.lon));
    assert.ok(lon < 10 - 5, `dragging right turned the view west (to ${lon})`);
    await page.close();
  });

  test("without OffscreenCanvas the page draws the globe itself; without a file picker it offers the link alone", async () => {
    const page = await browser.newPage();
    page.on("request", (request) => allRequests.push(request.url()));
    await page.evaluateOnNewDocument(() => {
      delete HTMLCanvasElement.prototype.transferControlToOffscreen;
      delete window.showSaveFilePicker;
    });
    await page.goto(site.url, { waitUntil: "load" });
    await page.click("#sample-button");
    await waitForOutcome(page);
    await page.waitForFunction(() => document.getElementById("globe").dataset.drawn === "whole");
    const [sahara, atlantic] = await globePixels(page, [[15, 20], [-45, 40]]);
    assertColour(sahara, LAND, "the Sahara");
    assertColour(atlantic, SEA, "the Atlantic");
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

    const reached = [];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press("Tab");
      reached.push(await page.evaluate(() => document.activeElement.id));
    }
    for (const id of ["file-input", "sample-button", "globe"]) {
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
      /^image: The globe seen from above 10° E, 35° N\./,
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
