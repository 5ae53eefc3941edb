// The page's worker: one job a worker, started by app.js.
//
//   { job: "convert", source, build, port }
//                                       the document, in parts sent to `port`
//   { job: "assemble", port }           the parts from `port` made a Blob, sent to the page
//                                       as { type: "assembled", blob } when complete
//   { job: "polygons", source, build, stride, port }
//                                       the polygons' unit vectors for the globe, every
//                                       stride-th point of each (and its last), in batches
//                                       of rings (rings.js) sent to `port`, then { type: "end" }
//
// and { job: "warm", build }, which loads the module ahead of a job.
// `source` is a File (mounted, read lazily) or { name, blob } (the sample); `build` is
// "auto", "simd" or "scalar". Messages back: { type: "ready", build, version },
// { type: "progress", bytesRead, total } and { type: "done", ... }. The converting worker's
// "done" and the assembler's "assembled" carry a `timing` of where the run's time went
// (milliseconds; times "...At" on the clock that performance.timeOrigin sets, the same for
// every worker and the page), which bench/web_benchmark.mjs reports.
// A cancelled run is ended by terminating its worker.
"use strict";

importScripts("lurvo_wasm.js", "rings.js");

// Small enough that the last part, whose copying into a Blob nothing overlaps, costs little;
// not a multiple of the library's 1 MiB loads, so that every large document has loads split
// across two parts, and the tests' documents hold that splitting to the native bytes.
const BLOB_PART_BYTES = 6000000;
const PROGRESS_MILLISECONDS = 50;
// The globe's rings are sent in batches of about this many vertices.
const RING_BATCH_VERTICES = 1 << 16;

const now = () => performance.timeOrigin + performance.now();

function sizeOf(source) {
  return source instanceof File ? source.size : source.blob.size;
}

// Converts `source`, handing the document in parts of BLOB_PART_BYTES to the assembler's
// `port`, each part's buffer transferred (not copied), so that the copying of the bytes into
// Blobs, which costs about as much as the conversion itself, runs in the assembler's thread
// beside it. The assembler is told at the end whether the document is complete.
function convert(lurvo, source, port) {
  const path = lurvo.mount(source);
  const total = sizeOf(source);
  let buffer = new Uint8Array(BLOB_PART_BYTES);
  let used = 0;
  let documentBytes = 0;
  let lastProgress = 0;
  let copyOutMilliseconds = 0;
  let chunks = 0;
  const startedAt = now();
  const handOver = () => {
    port.postMessage({ type: "part", bytes: buffer.buffer, size: used }, [buffer.buffer]);
    buffer = new Uint8Array(BLOB_PART_BYTES);
    used = 0;
  };
  const result = lurvo.convert(path, (bytes) => {
    const copyAt = performance.now();
    for (let at = 0; at < bytes.length; ) {
      const count = Math.min(bytes.length - at, buffer.length - used);
      buffer.set(bytes.subarray(at, at + count), used);
      used += count;
      at += count;
      if (used === buffer.length) {
        handOver();
      }
    }
    documentBytes += bytes.length;
    chunks += 1;
    const copied = performance.now();
    copyOutMilliseconds += copied - copyAt;
    if (copied - lastProgress >= PROGRESS_MILLISECONDS) {
      lastProgress = copied;
      postMessage({ type: "progress", bytesRead: lurvo.bytesRead(path) ?? 0, total });
    }
    return true;
  });
  const convertedAt = now();
  postMessage({ type: "progress", bytesRead: total, total });
  if (result.ok) {
    handOver();
  }
  // A failed run's parts are dropped: a partial document is not offered.
  port.postMessage({ type: "end", complete: result.ok, sentAt: now() });
  port.close();
  const timing = {
    startedAt,
    convertedAt,
    copyOutMilliseconds,
    chunks,
    ...lurvo.timing,
  };
  postMessage({ type: "done", ...result, documentBytes, timing });
}

// The document's parts from a converting worker, each into a Blob: the browser keeps a Blob's
// bytes itself (on disk when they are many), so no worker holds more than a part, and the
// document is never one string or one buffer. Sends the page the whole Blob once complete.
function assemble(port) {
  const parts = [];
  let partMilliseconds = 0;
  port.onmessage = (event) => {
    const message = event.data;
    if (message.type === "part") {
      const madeAt = performance.now();
      parts.push(new Blob([new Uint8Array(message.bytes, 0, message.size)]));
      partMilliseconds += performance.now() - madeAt;
    } else if (message.type === "end") {
      const endAt = now();
      port.close();
      if (message.complete) {
        const blob = new Blob(parts, { type: "application/xml" });
        const timing = { partMilliseconds, parts: parts.length, endSentAt: message.sentAt, endAt, assembledAt: now() };
        postMessage({ type: "assembled", blob, timing });
      }
      parts.length = 0;
    }
  };
}

function readPolygons(lurvo, source, stride, port) {
  const path = lurvo.mount(source);
  const batcher = new RingBatcher(RING_BATCH_VERTICES, (batch, transfer) =>
    port.postMessage(batch, transfer),
  );
  const result = lurvo.readPolygons(path, stride, (header, xyz) => {
    batcher.add(xyz);
    if (batcher.used >= RING_BATCH_VERTICES) {
      batcher.flush();
    }
  });
  batcher.flush();
  port.postMessage({ type: "end" });
  port.close();
  postMessage({ type: "done", ...result });
}

// The module, loaded once: a worker may be started ahead of its job ({ job: "warm" }), so
// that a conversion does not wait for the module to compile.
let loading = null;
function loaded(build) {
  if (loading === null) {
    loading = LurvoWasm.load(build).then((lurvo) => {
      lurvo.warmUp();
      return lurvo;
    });
  }
  return loading;
}

onmessage = async (event) => {
  const { job, source, build, stride, port } = event.data;
  if (job === "warm") {
    loaded(build).catch(() => {});
    return;
  }
  if (job === "assemble") {
    assemble(port);
    return;
  }
  try {
    const lurvo = await loaded(build);
    postMessage({ type: "ready", build: lurvo.build, version: lurvo.version() });
    if (job === "convert") {
      convert(lurvo, source, port);
    } else {
      readPolygons(lurvo, source, stride, port);
    }
  } catch (error) {
    postMessage({ type: "failed", message: String(error && error.message ? error.message : error) });
  }
};
