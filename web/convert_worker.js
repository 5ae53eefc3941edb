// The page's worker: one job a worker, started by app.js.
//
//   { job: "convert", source, build }   the document, in chunks, as a Blob when complete
//   { job: "polygons", source, build, stride, port }
//                                       the polygons' unit vectors for the globe, every
//                                       stride-th point of each (and its last), in batches
//                                       of rings (rings.js) sent to `port`, then { type: "end" }
//
// and { job: "warm", build }, which loads the module ahead of a job.
// `source` is a File (mounted, read lazily) or { name, blob } (the sample); `build` is
// "auto", "simd" or "scalar". Messages back: { type: "ready", build, version },
// { type: "progress", bytesRead, total } and { type: "done", ... }.
// A cancelled run is ended by terminating its worker.
"use strict";

importScripts("lurvo_wasm.js", "rings.js");

const PROGRESS_MILLISECONDS = 50;
// The globe's rings are sent in batches of about this many vertices.
const RING_BATCH_VERTICES = 1 << 16;

function sizeOf(source) {
  return source instanceof File ? source.size : source.blob.size;
}

function convert(lurvo, source) {
  const path = lurvo.mount(source);
  const total = sizeOf(source);
  // Each chunk is copied straight into a Blob of its own: the browser keeps a Blob's bytes
  // itself (on disk when they are many), so the worker holds none of the document, and the
  // document is never one string or one buffer.
  const parts = [];
  let documentBytes = 0;
  let lastProgress = 0;
  const result = lurvo.convert(path, (bytes) => {
    parts.push(new Blob([bytes]));
    documentBytes += bytes.length;
    const now = performance.now();
    if (now - lastProgress >= PROGRESS_MILLISECONDS) {
      lastProgress = now;
      postMessage({ type: "progress", bytesRead: lurvo.bytesRead(path) ?? 0, total });
    }
    return true;
  });
  postMessage({ type: "progress", bytesRead: total, total });
  if (!result.ok) {
    // The whole loads written so far are dropped: a partial document is not offered.
    postMessage({ type: "done", ...result });
    return;
  }
  const blob = new Blob(parts, { type: "application/xml" });
  postMessage({ type: "done", ...result, blob, documentBytes });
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
