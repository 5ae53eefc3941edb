// What the page's browser tests and its benchmark share: the built site served on the loopback
// address, Debian's chromium started headless in a new profile, the native program run as a
// child, and the page driven through its file input.
//
//   const site = await serveSite(siteDirectory);     // http://127.0.0.1:PORT/, every request kept
//   const browser = await launchChromium();
//   const page = await openPage(browser, site.url);
//   await chooseFile(page, "data/land-110m.b");
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import {
  createReadStream,
  existsSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  symlinkSync,
} from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import puppeteer from "puppeteer-core";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const SITE = process.env.LURVO_WEB_SITE || path.join(ROOT, "build-web", "site");
export const NATIVE_BUILD = process.env.LURVO_NATIVE_BUILD || path.join(ROOT, "build");

const MIME_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".wasm": "application/wasm",
  ".b": "application/octet-stream",
};

// Serves `root` as a static server would (GET and HEAD of files, nothing else) on 127.0.0.1 at
// a free port. Every request's path is kept in `requests`.
export async function serveSite(root) {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    const pathname = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = path.join(root, pathname === "/" ? "index.html" : pathname);
    if (!file.startsWith(root + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      "Content-Type": MIME_TYPES[path.extname(file)] || "application/octet-stream",
      "Content-Length": statSync(file).size,
    });
    if (request.method === "HEAD") {
      response.end();
    } else {
      createReadStream(file).pipe(response);
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// chromium from LURVO_CHROMIUM, or the first of chromium and chromium-browser on the PATH.
export function findChromium() {
  if (process.env.LURVO_CHROMIUM) {
    return process.env.LURVO_CHROMIUM;
  }
  for (const directory of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(directory, name);
      if (directory && existsSync(candidate)) {
        return candidate;
      }
    }
  }
  throw new Error("chromium not found: install Debian's chromium or set LURVO_CHROMIUM");
}

// Headless chromium in a new, empty profile that is removed when the browser closes. It is
// sandboxed unless this process runs as root, where chromium's sandbox cannot start.
export async function launchChromium() {
  const profile = mkdtempSync(path.join(tmpdir(), "lurvo-chromium-"));
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) {
    args.push("--no-sandbox");
  }
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    args,
    userDataDir: profile,
    protocolTimeout: 600000,
  });
  // close() waits for the browser's process to end; only then is the profile left alone.
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  };
  return browser;
}

// A new tab on `url`, its console errors, page errors, failed requests and every request
// (workers' too) recorded.
export async function openPage(browser, url, { width = 1200, height = 900 } = {}) {
  const page = await browser.newPage();
  const record = { consoleErrors: [], pageErrors: [], failedRequests: [], requests: [] };
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warn") {
      record.consoleErrors.push(`${message.type()}: ${message.text()}`);
    }
  });
  page.on("pageerror", (error) => record.pageErrors.push(String(error)));
  page.on("request", (request) => record.requests.push(request.url()));
  page.on("requestfailed", (request) => record.failedRequests.push(request.url()));
  page.on("response", (response) => {
    if (response.status() >= 400) {
      record.failedRequests.push(`${response.status()} ${response.url()}`);
    }
  });
  await page.setViewport({ width, height });
  await page.goto(url, { waitUntil: "load" });
  return { page, record };
}

// Chooses `file` in the page's file input, as a user would.
export async function chooseFile(page, file) {
  const input = await page.$("#file-input");
  await input.uploadFile(file);
}

// Waits until the run ends: the document offered, or the alert says why not. Answers what
// the page shows.
// A link that was offered before the run (`previousLink`, its href) does not count.
export async function waitForOutcome(page, { timeout = 300000, previousLink = null } = {}) {
  await page.waitForFunction(
    (previous) => {
      const link = document.querySelector('a[download="output.xml"]');
      return (link !== null && link.href !== previous) ||
        document.getElementById("error").textContent !== "";
    },
    { timeout, polling: 20 },
    previousLink,
  );
  return page.evaluate(() => ({
    link: document.querySelector('a[download="output.xml"]')?.href ?? null,
    alert: document.getElementById("error").textContent,
    status: document.getElementById("status").textContent,
    milliseconds: Number(document.getElementById("figure-time").value),
  }));
}

// Sends the browser's downloads of `page` to `directory`, each under a new name; answers a
// function that waits for the next download to complete, answering its suggested name and
// its path.
export async function captureDownloads(browser, page, directory) {
  const session = await browser.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", {
    behavior: "allowAndName",
    downloadPath: directory,
    eventsEnabled: true,
  });
  const begun = new Map();
  const waiting = [];
  const finished = [];
  session.on("Browser.downloadWillBegin", (event) => {
    begun.set(event.guid, event.suggestedFilename);
  });
  session.on("Browser.downloadProgress", (event) => {
    if (event.state === "completed" || event.state === "canceled") {
      const done = {
        state: event.state,
        name: begun.get(event.guid),
        file: path.join(directory, event.guid),
      };
      const next = waiting.shift();
      if (next) next(done);
      else finished.push(done);
    }
  });
  return () =>
    finished.length > 0
      ? Promise.resolve(finished.shift())
      : new Promise((resolve) => waiting.push(resolve));
}

export function sha256OfFile(file) {
  return new Promise((resolve, reject) => {
    const hash = createHash("sha256");
    createReadStream(file)
      .on("data", (chunk) => hash.update(chunk))
      .on("end", () => resolve(hash.digest("hex")))
      .on("error", reject);
  });
}

// The native program run as its users run it, in a new directory, on `input` named there as
// `name`: answers its status, standard error, the document's SHA-256 (null when it wrote
// none) and the wall time in milliseconds.
export async function runNative(input, name = path.basename(input)) {
  const directory = mkdtempSync(path.join(tmpdir(), "lurvo-native-"));
  try {
    symlinkSync(path.resolve(input), path.join(directory, name));
    const started = process.hrtime.bigint();
    const child = spawn(path.join(NATIVE_BUILD, "lurvo"), [name], {
      cwd: directory,
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const status = await new Promise((resolve) => child.on("close", resolve));
    const milliseconds = Number(process.hrtime.bigint() - started) / 1e6;
    const output = path.join(directory, "output.xml");
    const sha256 = existsSync(output) ? await sha256OfFile(output) : null;
    return { status, stderr, sha256, milliseconds };
  } finally {
    rmSync(directory, { recursive: true, force: true });
  }
}

// A shoreline file of `vertices` generated vertices made by the project's make_shoreline.
export function makeShoreline(file, vertices, seed = 1) {
  const made = spawnSync(path.join(NATIVE_BUILD, "make_shoreline"), [file, String(vertices),
    String(seed)]);
  if (made.status !== 0) {
    throw new Error(`make_shoreline failed: ${made.stderr}`);
  }
  return file;
}

export function readBytes(file) {
  return readFileSync(file);
}
