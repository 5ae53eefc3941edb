// The page's worker, started by app.js: one job at a time, a later one taken once the last is
// done (a converting worker takes range after range; the globe's reader reads the outline,
// then the whole).
//
//   { job: "part", source, build, index, from, to, begins, ends, pieces, store }
//                         converts the file's bytes [from, to), a stretch between polygon
//                         boundaries, as part `index` of the document (begins: it starts at
//                         the file's first byte; ends: it reaches the file's end): a Blob sent
//                         to the page with the outcome ({ type: "done", ok, blob, index, ... }).
//                         The bytes are `pieces` ({ buffer, offset, length } each, end to end)
//                         where the reader read them already, else read here from `source`,
//                         slice by slice. With `store` ({ directory, name }), the part is
//                         written to that file of the origin's private file system, and the
//                         Blob sent is the File.
//   { job: "read", source, build, sliceBytes, rangeBytes, credits }
//                         reads `source` once, slice by slice, and cuts each slice at the last
//                         polygon boundary below every rangeBytes-th byte and below its end:
//                         each stretch sent to the page as { type: "range", index, from, to,
//                         begins, ends, pieces } for a converting worker. A slice more is read
//                         only while the page has granted credits ({ job: "credit", count },
//                         one for each range sent), so that the bytes in memory stay bounded.
//   { job: "polygons", source, build, stride, port }
//                         the polygons' unit vectors for the globe, every stride-th point of
//                         each (and its last), in batches of rings (rings.js) sent to `port`,
//                         then { type: "end" }
//
// and { job: "warm", build }, which loads the module ahead of a job.
// `source` is a File (mounted, read lazily) or { name, blob } (the sample); `build` is
// "auto", "simd" or "scalar". Messages back: { type: "ready", build, version },
// { type: "progress", index, bytesRead } and { type: "done", ... }. Every "done" of a part and
// of the reader carries a `timing` of where its time went (milliseconds; times "...At" on the
// clock that performance.timeOrigin sets, the same for every worker and the page), which
// bench/web_benchmark.mjs reports.
// A cancelled run is ended by terminating its workers.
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
// A polygon the reader has not seen whole after this many bytes (a damaged header may announce
// two billion points) is left with the rest of the file to the worker that converts it, which
// reads it slice by slice: the reader holds no more than this and a slice.
const LONGEST_HELD_POLYGON = 64 << 20;

const now = () => performance.timeOrigin + performance.now();

function blobOf(source) {
  return source instanceof File ? source : source.blob;
}

// The buffer that gathers a part, made when the worker first converts and reused by every
// part, so that the document's bytes are copied once into memory that is already the
// process's (first touches of fresh memory cost more than the copy itself), and once more by
// the browser into each part's Blob. A part is never handed over as a buffer: the worker takes
// no message during the one call that converts, so a buffer given away could not come back,
// and each part would need fresh memory. A spare worker does not make it.
let partBuffer = null;
function gatheringBuffer() {
  if (partBuffer === null) {
    partBuffer = new Uint8Array(BLOB_PART_BYTES);
  }
  return partBuffer;
}

// Converts bytes [from, to) of `source` as part `index` of its document and sends the part to
// the page with the outcome: a file of the origin's private file system when the page names
// one (`store`: { directory, name }) and the browser lets it be written, else a Blob made of
// parts gathered in memory. Either way the browser keeps the bytes itself and the worker holds
// no more than a part's buffer and a slice (or the range the reader handed it), so the document
// is never one string or one buffer. A failed part's bytes are dropped: a partial document is
// not offered.
async function convertRange(lurvo, job) {
  const startedAt = now();
  const { source, index, from, to, pieces } = job;
  const held = pieces && pieces.map(({ buffer, offset, length }) => new Uint8Array(buffer, offset, length));
  const mount = () =>
    held
      ? lurvo.mount({ name: source.name, pieces: held })
      : lurvo.mount({ name: source.name, blob: blobOf(source).slice(from, to) });
  const progress = progressReporter(lurvo, index);
  const stored = job.store ? await convertRangeToFile(lurvo, job, mount, progress) : null;
  const converted = stored ?? convertRangeToBlob(lurvo, job, mount, progress);
  // The range's bytes go with the mount of the next job; the module keeps none of them.
  const { result, blob, documentBytes, convertedAt, chunks, copyOutMilliseconds } = converted;
  const timing = {
    startedAt,
    convertedAt,
    assembledAt: now(),
    copyOutMilliseconds,
    chunks,
    stored: stored !== null,
    ...lurvo.timing,
  };
  postMessage({ type: "done", ...result, index, bytes: to - from, documentBytes, blob, timing });
}

// A callback for each chunk that posts the bytes read so far, at most every
// PROGRESS_MILLISECONDS.
function progressReporter(lurvo, index) {
  let lastProgress = 0;
  return (path) => {
    const at = performance.now();
    if (at - lastProgress >= PROGRESS_MILLISECONDS) {
      lastProgress = at;
      postMessage({ type: "progress", index, bytesRead: lurvo.bytesRead(path) ?? 0 });
    }
  };
}

// The part into memory: the module's chunks copied into the gathering buffer, each full buffer
// made a Blob, the part a Blob of those.
function convertRangeToBlob(lurvo, { begins, ends }, mount, progress) {
  const path = mount();
  const buffer = gatheringBuffer();
  const parts = [];
  let used = 0;
  let documentBytes = 0;
  let copyOutMilliseconds = 0;
  let chunks = 0;
  const result = lurvo.convertPart(path, { begins, ends }, (bytes) => {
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
    copyOutMilliseconds += performance.now() - copyAt;
    progress(path);
    return true;
  });
  const convertedAt = now();
  let blob = null;
  if (result.ok) {
    parts.push(new Blob([buffer.subarray(0, used)]));
    blob = parts.length === 1 ? parts[0] : new Blob(parts);
  }
  return { result, blob, documentBytes, convertedAt, chunks, copyOutMilliseconds };
}

// The part into a file of the origin's private file system, written straight from the module's
// memory by a synchronous access handle (no copy, and the bytes go to the disk as the program's
// do, where a Blob's go through the browser's process first): the file, a File once closed,
// is the part. Answers null, having removed what it wrote, when the browser refuses the file
// system, the file or a write (no such storage, the origin's quota or the disk full), so that
// the part is converted again into memory; a conversion that fails on its own (a read error, a
// cut point list) answers its outcome with no part.
async function convertRangeToFile(lurvo, { begins, ends, store }, mount, progress) {
  let directory;
  let handle;
  let file;
  try {
    const root = await navigator.storage.getDirectory();
    directory = await root.getDirectoryHandle(store.directory, { create: true });
    file = await directory.getFileHandle(store.name, { create: true });
    handle = await file.createSyncAccessHandle();
    handle.truncate(0);
  } catch (error) {
    if (handle) handle.close();
    return null;
  }
  const path = mount();
  let documentBytes = 0;
  let refused = false;
  let copyOutMilliseconds = 0;
  let chunks = 0;
  const result = lurvo.convertPart(path, { begins, ends }, (bytes) => {
    const writeAt = performance.now();
    try {
      const written = handle.write(bytes, { at: documentBytes });
      documentBytes += written;
      refused = written !== bytes.length;
    } catch (error) {
      refused = true;
    }
    chunks += 1;
    copyOutMilliseconds += performance.now() - writeAt;
    progress(path);
    return !refused;
  });
  const convertedAt = now();
  let blob = null;
  try {
    handle.close();
    if (result.ok && !refused) blob = await file.getFile();
  } catch (error) {
    refused = true;
  }
  if (refused || !result.ok) {
    await directory.removeEntry(store.name).catch(() => {});
    if (refused) return null;
  }
  return { result, blob, documentBytes, convertedAt, chunks, copyOutMilliseconds };
}

// The reader's credits: one range may be read and sent for each.
let credits = 0;
let creditGranted = null;
function grantCredits(count) {
  credits += count;
  if (creditGranted !== null && credits > 0) {
    const resolve = creditGranted;
    creditGranted = null;
    resolve();
  }
}
function credit() {
  if (credits > 0) return Promise.resolve();
  return new Promise((resolve) => (creditGranted = resolve));
}

// The bytes [from, to) of the Uint8Arrays `pieces` end to end, as views of them.
function viewsOf(pieces, from, to) {
  const views = [];
  let start = 0;
  for (const piece of pieces) {
    const a = Math.max(from, start);
    const b = Math.min(to, start + piece.length);
    if (a < b) views.push(piece.subarray(a - start, b - start));
    start += piece.length;
  }
  return views;
}

// The same bytes in one new array of their own.
function copyOf(views) {
  const copy = new Uint8Array(views.reduce((sum, view) => sum + view.length, 0));
  let at = 0;
  for (const view of views) {
    copy.set(view, at);
    at += view.length;
  }
  return copy;
}

// The reads of a Blob from its start to its end, each of the next `length` bytes into an array
// of its own (fewer at the Blob's end): one stream read into the arrays themselves, which costs
// the browser about a third of the time that a read of each slice (slice().arrayBuffer(),
// FileReaderSync) costs. A read the browser cannot make rejects.
function sliceReader(blob) {
  const reader = blob.stream().getReader({ mode: "byob" });
  return async (length) => {
    let buffer = new ArrayBuffer(length);
    let filled = 0;
    while (filled < length) {
      const { done, value } = await reader.read(new Uint8Array(buffer, filled, length - filled));
      // The stream hands the array back as a view of the same bytes, moved to a new buffer.
      if (value) buffer = value.buffer;
      if (done) break;
      filled += value.length;
    }
    return new Uint8Array(buffer, 0, filled);
  };
}

// Reads `source` once, in slices of `sliceBytes` (and of more where one polygon holds more),
// and sends it to the page in ranges of whole polygons of about `rangeBytes`: each slice,
// after the bytes of the polygon
// that the slice before left unfinished ("held"), is cut at the last polygon boundary below
// every rangeBytes-th byte and below its end (the library's walk, lurvo_find_polygon_
// boundaries), the bytes beyond the last cut held for the next. The last range is the rest of
// the file, whatever it holds: its conversion judges the file's end (trailing bytes, a cut
// point list). A slice the browser cannot read, or a polygon longer than LONGEST_HELD_POLYGON,
// leaves the rest of the file, from the held polygon on, to a converting worker that reads it
// itself, and so reports a read error as the program would.
async function readRanges(lurvo, source, sliceBytes, rangeBytes) {
  const startedAt = now();
  const blob = blobOf(source);
  const total = blob.size;
  let index = 0;
  let held = new Uint8Array(0);
  let heldFrom = 0; // the file offset of held[0], a polygon boundary
  let at = 0; // the file offset of the next slice
  let readMilliseconds = 0;
  let walkMilliseconds = 0;
  let waitMilliseconds = 0;
  let slices = 0;
  const readSlice = sliceReader(blob);
  // Sends bytes [from, to) of `pieces` (held and the slice) as a range: copied, or, for the
  // last range of a slice, handed over as they are.
  const send = (pieces, from, to, ends, handOver) => {
    const views = viewsOf(pieces, from, to);
    const sent = handOver ? views : [copyOf(views)];
    const transfer = handOver ? pieces.map((piece) => piece.buffer) : sent.map((view) => view.buffer);
    postMessage({
      type: "range",
      index: index++,
      from: heldFrom + from,
      to: heldFrom + to,
      begins: heldFrom + from === 0,
      ends,
      pieces: sent.map((view) => ({ buffer: view.buffer, offset: view.byteOffset, length: view.length })),
    }, transfer);
  };
  const leaveTheRest = () => {
    postMessage({ type: "range", index: index++, from: heldFrom, to: total, begins: heldFrom === 0, ends: true });
  };
  for (;;) {
    const waitAt = performance.now();
    while (credits <= 0) await credit();
    waitMilliseconds += performance.now() - waitAt;
    const readAt = performance.now();
    const end = Math.min(total, at + sliceBytes);
    let slice;
    try {
      slice = await readSlice(end - at);
    } catch (error) {
      slice = null;
    }
    readMilliseconds += performance.now() - readAt;
    slices += 1;
    if (slice === null || slice.length !== end - at) {
      leaveTheRest();
      break;
    }
    at = end;
    const pieces = [held, slice];
    const length = held.length + slice.length;
    const walkAt = performance.now();
    const offsets = [];
    for (let offset = rangeBytes; offset < length; offset += rangeBytes) offsets.push(offset);
    offsets.push(length);
    const path = lurvo.mount({ name: source.name, pieces });
    const cuts = [...new Set(lurvo.findPolygonBoundaries(path, offsets))].filter((cut) => cut > 0);
    walkMilliseconds += performance.now() - walkAt;
    if (at === total) {
      // The last range takes whatever follows the last cut, to the file's end.
      if (cuts.length === 0) cuts.push(length);
      cuts[cuts.length - 1] = length;
    }
    if (cuts.length === 0) {
      // Not one whole polygon yet: the next slice reads on from here.
      if (length > LONGEST_HELD_POLYGON) {
        leaveTheRest();
        break;
      }
      held = held.length === 0 ? slice : copyOf(pieces);
      continue;
    }
    let from = 0;
    const last = cuts[cuts.length - 1];
    // The bytes beyond the last cut, copied out before the slice is handed over.
    const rest = copyOf(viewsOf(pieces, last, length));
    for (const cut of cuts) {
      credits -= 1;
      send(pieces, from, cut, at === total && cut === last, cut === last);
      from = cut;
    }
    if (at === total) break;
    held = rest;
    heldFrom += last;
  }
  const timing = { startedAt, endedAt: now(), readMilliseconds, walkMilliseconds, waitMilliseconds, slices, ranges: index };
  postMessage({ type: "done", ok: true, timing });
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
  const { job, build } = event.data;
  if (job === "warm") {
    loaded(build).catch(() => {});
    return;
  }
  if (job === "credit") {
    grantCredits(event.data.count);
    return;
  }
  try {
    const lurvo = await loaded(build);
    postMessage({ type: "ready", build: lurvo.build, version: lurvo.version() });
    if (job === "part") {
      await convertRange(lurvo, event.data);
    } else if (job === "read") {
      grantCredits(event.data.credits);
      await readRanges(lurvo, event.data.source, event.data.sliceBytes, event.data.rangeBytes);
    } else {
      readPolygons(lurvo, event.data.source, event.data.stride, event.data.port);
    }
  } catch (error) {
    postMessage({ type: "failed", message: String(error && error.message ? error.message : error) });
  }
};
