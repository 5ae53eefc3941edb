// The page's worker, started by app.js: one job at a time, a later one taken once the last is
// done (the globe's reader reads the outline, then the whole).
//
//   { job: "convert", source, build }   the document, a Blob sent to the page with the
//                                       outcome ({ type: "done", ok, blob, ... })
//   { job: "polygons", source, build, stride, port }
//                                       the polygons' unit vectors for the globe, every
//                                       stride-th point of each (and its last), in batches
//                                       of rings (rings.js) sent to `port`, then { type: "end" }
//
// and { job: "warm", build }, which loads the module ahead of a job.
// `source` is a File (mounted, read lazily) or { name, blob } (the sample); `build` is
// "auto", "simd" or "scalar". Messages back: { type: "ready", build, version },
// { type: "progress", bytesRead, total } and { type: "done", ... }. The converting worker's
// "done" carries a `timing` of where the run's time went (milliseconds; times "...At" on the
// clock that performance.timeOrigin sets, the same for every worker and the page), which
// bench/web_benchmark.mjs reports.
// A cancelled run is ended by terminating its worker.
"use strict";

importScripts("lurvo_wasm.js", "rings.js");

// The document's parts: each Blob is made of this many bytes, copied from one buffer that the
// worker keeps and fills again. Large, since every Blob costs the browser time of its own
// (a document in 1 MiB Blobs takes about twice as long as in Blobs of tens of megabytes); not
// a multiple of the library's 1 MiB loads, so that every large document has loads split across
// two parts, and the tests' documents hold that splitting to the native bytes.
const BLOB_PART_BYTES = 24000000;
const PROGRESS_MILLISECONDS = 50;
// The globe's rings are sent in batches of about this many vertices.
const RING_BATCH_VERTICES = 1 << 16;

const now = () => performance.timeOrigin + performance.now();

function sizeOf(source) {
  return source instanceof File ? source.size : source.blob.size;
}

// The buffer that gathers a part, made when the worker first converts and reused by every
// part, so that the document's bytes are copied once into memory that is already the
// process's (first touches of fresh memory cost more than the copy itself), and once more by
// the browser into each part's Blob. A part is never handed over as a buffer: the worker takes
// no message during the one call that converts, so a buffer given away could not come back,
// and each part would need fresh memory. A spare worker does not make it: 24 MB at rest.
let partBuffer = null;
function gatheringBuffer() {
  if (partBuffer === null) {
    partBuffer = new Uint8Array(BLOB_PART_BYTES);
  }
  return partBuffer;
}

// Converts `source` into a Blob of the document, sent to the page with the outcome: the
// browser keeps a Blob's bytes itself (on disk when they are many), so the worker holds no
// more than a part, and the document is never one string or one buffer. A failed run's parts
// are dropped: a partial document is not offered.
function convert(lurvo, source) {
  const path = lurvo.mount(source);
  const total = sizeOf(source);
  const buffer = gatheringBuffer();
  const parts = [];
  let used = 0;
  let documentBytes = 0;
  let lastProgress = 0;
  let copyOutMilliseconds = 0;
  let chunks = 0;
  const startedAt = now();
  const result = lurvo.convert(path, (bytes) => {
    const copyAt = performance.now();
    for (let at = 0; at < bytes.length; ) {
      const count = Math.min(bytes.length - at, buffer.length - used);
      buffer.set(bytes.subarray(at, at + count), used);
      used += count;
      at += count;
      if (used === buffer.length) {
        parts.push(new Blob([buffer]));
        used = 0;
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
  let blob = null;
  if (result.ok) {
    parts.push(new Blob([buffer.subarray(0, used)]));
    blob = new Blob(parts, { type: "application/xml" });
  }
  parts.length = 0;
  const assembledAt = now();
  const timing = { startedAt, convertedAt, assembledAt, copyOutMilliseconds, chunks, ...lurvo.timing };
  postMessage({ type: "done", ...result, documentBytes, blob, timing });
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
  try {
    const lurvo = await loaded(build);
    postMessage({ type: "ready", build: lurvo.build, version: lurvo.version() });
    if (job === "convert") {
      convert(lurvo, source);
    } else {
      readPolygons(lurvo, source, stride, port);
    }
  } catch (error) {
    postMessage({ type: "failed", message: String(error && error.message ? error.message : error) });
  }
};
