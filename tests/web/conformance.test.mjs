// The conformance suite's cases (conformance/cases/) through the page, in a real browser:
// Debian's chromium, headless, driven by puppeteer-core, on the site that `make web` built.
// Each case whose run is a shoreline file given as the one argument (the page has no command
// line, no current directory and no output.xml to find beforehand) is chosen through the file
// input under its case name input.b, one case after another in a tab: a case that converts must give a document,
// downloaded by the page's link, with the case's bytes (or SHA-256 and size); a case that
// fails must show the program's sentence, without its prefix "lurvo:  ", in the alert, and
// offer no document (the page never offers a partial one).
//
//   make web && cd tests/web && npm ci && node --test conformance.test.mjs
//
// The module's arithmetic is the node modules' (the same objects), which CI holds to every case
// (.ci/steps/90-web.sh); what the page adds is its reading, its workers, its Blobs, its link and
// its alert. So by default the SIMD build, the page's choice, runs documents of every size (none,
// a few lines, several blocks, more than a load), the numbers and vertices, and cuts of each
// kind (inside a header, trailing bytes, inside a point list, one after more than a load), and
// the scalar build a few of the same. LURVO_WEB_CONFORMANCE="*/*" (any patterns of TOPIC/NAME) runs those cases in
// every build instead; LURVO_WEB_CONFORMANCE_BUILDS="scalar" chooses the builds.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import {
  ROOT,
  SITE,
  captureDownloads,
  chooseFile,
  launchChromium,
  openPage,
  serveSite,
  waitForOutcome,
} from "./harness.mjs";

const CASES = path.join(ROOT, "conformance", "cases");
const PROGRAM_PREFIX = "lurvo:  ";

// "topic/*" and "topic/name" patterns.
function matches(name, patterns) {
  return patterns.some((pattern) => {
    const expression = pattern.replace(/[.+^${}()|[\]\\]/g, "\\$&").replace(/\*/g, "[^/]*");
    return new RegExp(`^${expression}$`).test(name);
  });
}

const DEFAULT_PATTERNS = {
  simd: [
    "layout/empty",
    "layout/one_polygon",
    "layout/many_points",
    "layout/fallback_line_across_a_load",
    "layout/over_one_load",
    "numbers/*",
    "sin_cos/*",
    "cuts/header_35_bytes",
    "cuts/trailing_35_bytes",
    "cuts/inside_point",
    "cuts/negative_id",
    "cuts/after_one_load",
  ],
  scalar: ["numbers/exact_halves", "numbers/double_rounding", "sin_cos/*", "layout/over_one_load"],
};

// The cases the page can run, in the suite's order of topics, of those `build` runs.
function pageCases(build) {
  const topics = JSON.parse(readFileSync(path.join(CASES, "topics.json"), "utf8"));
  const chosen = process.env.LURVO_WEB_CONFORMANCE;
  const patterns = chosen ? chosen.split(/\s+/).filter(Boolean) : DEFAULT_PATTERNS[build];
  const cases = [];
  for (const topic of topics) {
    for (const name of readdirSync(path.join(CASES, topic)).sort()) {
      const directory = path.join(CASES, topic, name);
      const spec = JSON.parse(readFileSync(path.join(directory, "case.json"), "utf8"));
      const onlyTheInput =
        JSON.stringify(spec.arguments) === '["input.b"]' &&
        JSON.stringify(spec.files) === '{"input.b":"input.b"}' &&
        spec.directories.length === 0 &&
        Object.keys(spec.links).length === 0;
      if (onlyTheInput && matches(`${topic}/${name}`, patterns)) {
        cases.push({ name: `${topic}/${name}`, directory, spec });
      }
    }
  }
  return cases;
}

const builds = (process.env.LURVO_WEB_CONFORMANCE_BUILDS || "simd scalar").split(/\s+/);
let site;
let browser;
let work;
let nextDownload;

before(async () => {
  assert.ok(existsSync(path.join(SITE, "index.html")), `no site in ${SITE}: run make web first`);
  assert.ok(
    builds.every((build) => pageCases(build).length > 0),
    "no case selected for a build",
  );
  work = mkdtempSync(path.join(tmpdir(), "lurvo-web-conformance-"));
  site = await serveSite(SITE);
  browser = await launchChromium();
  const { page } = await openPage(browser, site.url);
  nextDownload = await captureDownloads(browser, page, work);
  await page.close();
});

after(async () => {
  await browser?.close();
  await site?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

for (const build of builds) {
  describe(`the conformance cases through the page, ${build} build`, () => {
    // One tab for the build's cases, as a user converts one file after another: a new choice
    // withdraws the last document and clears the alert at once.
    let tab;
    before(async () => {
      tab = await openPage(browser, `${site.url}?wasm=${build}`);
    });
    after(async () => {
      assert.deepEqual(tab.record.consoleErrors, []);
      assert.deepEqual(tab.record.pageErrors, []);
      await tab.page.close();
    });

    for (const { name, directory, spec } of pageCases(build)) {
      test(`${name}: ${spec.title}`, async () => {
        const { page } = tab;
        const previousLink = await page.evaluate(
          () => document.querySelector('a[download="output.xml"]')?.href ?? null,
        );
        await chooseFile(page, path.join(directory, "input.b"));
        const outcome = await waitForOutcome(page, { previousLink });
        if (spec.status === 0) {
          assert.equal(outcome.alert, "", "no failure is shown");
          await page.click('a[download="output.xml"]');
          const download = await nextDownload();
          assert.equal(download.state, "completed");
          const document = readFileSync(download.file);
          rmSync(download.file);
          if (spec.output.file) {
            const expected = readFileSync(path.join(directory, spec.output.file));
            assert.ok(document.equals(expected), `${name}: the document differs from the case's`);
          } else {
            assert.equal(document.length, spec.output.size);
            assert.equal(createHash("sha256").update(document).digest("hex"), spec.output.sha256);
          }
        } else {
          assert.ok(spec.stderr.startsWith(PROGRAM_PREFIX) && spec.stderr.endsWith("\n"));
          assert.equal(outcome.alert, spec.stderr.slice(PROGRAM_PREFIX.length, -1));
          assert.equal(outcome.link, null, "no document is offered");
        }
      });
    }
  });
}
