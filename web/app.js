// The page: a shoreline file chosen, dropped or taken from the sample is converted by a worker
// (convert_worker.js) into a document offered as output.xml once complete, and drawn on the
// globe (globe_worker.js) from what another worker reads: every few points of each polygon
// while it converts, all of them afterwards. No vertex passes through the page itself.
// Nothing leaves the machine; the file is read where it lies.
//
// ?wasm=scalar or ?wasm=simd chooses the module's build (the default takes SIMD where the
// browser has it), so that both can be compared. ?workers=N converts every file with N
// converting workers (N = 1: one that reads the file itself), and ?range=BYTES in ranges of
// about that many bytes, in place of what the page chooses (planFor), so that the tests and
// the benchmark can hold any split to the program's bytes and weigh one against another.
// ?parts=memory keeps the document's parts in memory even where the browser has a private file
// system for them (documentStore), for the same reasons.
"use strict";

(() => {
  // Below this many vertices the globe's first pass reads every point; above, every n-th.
  const OUTLINE_VERTICES = 60000;
  // The most vertices the globe holds: a larger file's whole is every n-th point (no canvas
  // shows more detail, and 16 million take 190 MB of the globe worker's memory).
  const WHOLE_VERTICES = 16000000;
  const SHORE_POINT_BYTES = 8;
  const KEY_STEP_DEGREES = 10;
  // Below this size a file is converted by one worker, which reads it itself: the browser's
  // reading of the file takes longer than the module's conversion of it, and ranges side by
  // side cost a reading worker's start and messages besides (at 10^6 vertices, an 8 MB file,
  // one worker takes 134 ms and four 154; at 10^7 both about 0.7 s: docs/web.md).
  const ONE_WORKER_BYTES = 32 << 20;
  // The most workers that convert ranges of one file side by side: where the module converts
  // more slowly than the browser reads (the scalar build, a slower machine), ranges side by
  // side keep up with the reading; past four, the reading alone sets the time.
  const MOST_CONVERTERS = 4;
  // The file is read in slices of at most this size, each cut into ranges of whole polygons of
  // about `rangeBytes` (planFor): a read costs the browser a millisecond and more of its own,
  // a large one less for each byte.
  const MOST_SLICE_BYTES = 16 << 20;
  const LEAST_RANGE_BYTES = 1 << 20;
  const MOST_RANGE_BYTES = 8 << 20;
  // A file of more than a slice is cut into this many ranges for each converter, so that one
  // that started later or runs slower is evened out by the others.
  const RANGES_PER_CONVERTER = 2;

  const $ = (id) => document.getElementById(id);
  const fileInput = $("file-input");
  const dropZone = $("drop-zone");
  const sampleButton = $("sample-button");
  const cancelButton = $("cancel-button");
  const progress = $("progress");
  const progressText = $("progress-text");
  const statusLine = $("status");
  const alertLine = $("error");
  const result = $("result");
  const notice = $("notice");
  const saveButton = $("save-button");
  const canvas = $("globe");
  const farSide = $("far-side");
  const farLegend = $("legend-far");
  const figures = {
    polygons: $("figure-polygons"),
    vertices: $("figure-vertices"),
    time: $("figure-time"),
    size: $("figure-size"),
  };
  const versionLine = $("version");

  const parameters = new URLSearchParams(location.search);
  const requestedBuild = parameters.get("wasm");
  const build = requestedBuild === "simd" || requestedBuild === "scalar" ? requestedBuild : "auto";
  const wholeNumber = (name) => {
    const value = Number(parameters.get(name));
    return Number.isInteger(value) && value > 0 ? value : null;
  };
  const requestedPlan = { converters: wholeNumber("workers"), rangeBytes: wholeNumber("range") };

  // Where the document's parts are kept: files of the origin's private file system, which a
  // converting worker writes as the program writes its file (a Blob's bytes would all pass
  // through the browser's process, which takes about twice the program's time for them), or,
  // where the browser has no such file system, Blobs (null). Each tab keeps its parts in a
  // directory of its own, held by a Web Lock of its name while the tab lives: a tab removes the
  // directories of tabs that are gone (closed or crashed, their lock let go), never a living
  // tab's. A run's parts are removed once its document is withdrawn or its conversion failed.
  const STORE_PREFIX = "lurvo-documents-";
  const documentStore = (() => {
    if (parameters.get("parts") === "memory" || !navigator.storage?.getDirectory ||
        !navigator.locks || typeof crypto.randomUUID !== "function") {
      return null;
    }
    const directory = STORE_PREFIX + crypto.randomUUID();
    const root = () => navigator.storage.getDirectory();
    let runs = 0;
    navigator.locks.request(directory, () => new Promise(() => {})).catch(() => {});
    (async () => {
      for await (const [name, handle] of (await root()).entries()) {
        if (name === directory || !name.startsWith(STORE_PREFIX) || handle.kind !== "directory") continue;
        await navigator.locks.request(name, { ifAvailable: true }, async (lock) => {
          if (lock) await (await root()).removeEntry(name, { recursive: true });
        });
      }
    })().catch(() => {});
    // The run whose document the page offers, and the one offered before it: a download or a
    // "Save as…" of that one may still be reading its files when the next run withdraws it
    // (the browser ends such a download once they are gone), so they stay until the withdrawal
    // after (the origin keeps at most two documents).
    let offered = null;
    let kept = null;
    return {
      // A new run: its number, and the names of its parts, { directory, name } for range
      // `index`.
      newRun() {
        const number = ++runs;
        return { number, partName: (index) => ({ directory, name: `run${number}-part${index}.xml` }) };
      },
      offer(number) {
        offered = number;
      },
      withdraw() {
        if (offered !== null) [kept, offered] = [offered, null];
        return this.removeParts();
      },
      // Removes the parts of every run begun so far (not those of a run begun meanwhile) but
      // the two documents'. A part whose worker was just ended may still be held open for a
      // moment; it is removed with the next withdrawal, or with the tab.
      async removeParts() {
        const upTo = runs;
        const keep = [offered, kept];
        try {
          const held = await (await root()).getDirectoryHandle(directory, { create: false });
          for await (const name of held.keys()) {
            const run = Number(/^run(\d+)-/.exec(name)?.[1]);
            if (run <= upTo && !keep.includes(run)) await held.removeEntry(name).catch(() => {});
          }
        } catch (error) {
          // No directory yet: nothing kept.
        }
      },
    };
  })();

  // The globe is drawn by a worker of its own on the canvas handed over to it, or on the page
  // where the browser cannot hand a canvas over. Either way it gets the same messages.
  const START_VIEW = { lon: 10, lat: 35 };
  let view = { ...START_VIEW };
  let revision = 0;
  // A reloaded page may keep the box's state: the globe starts as the box says.
  let backShown = farSide.checked;
  function canvasSize() {
    const scale = window.devicePixelRatio || 1;
    return { size: Math.max(1, Math.round(canvas.clientWidth * scale)), scale };
  }
  function onDrawn(message) {
    if (message.revision === revision) canvas.dataset.drawn = message.which;
  }
  const globe = (() => {
    const init = { type: "init", ...canvasSize(), ...view, back: backShown, revision };
    if (typeof canvas.transferControlToOffscreen === "function") {
      const worker = new Worker("globe_worker.js");
      worker.onmessage = (event) => onDrawn(event.data);
      const offscreen = canvas.transferControlToOffscreen();
      worker.postMessage({ ...init, canvas: offscreen }, [offscreen]);
      return { post: (message, transfer = []) => worker.postMessage(message, transfer) };
    }
    const host = new GlobeHost(onDrawn);
    host.handle({ ...init, canvas });
    return { post: (message) => host.handle(message) };
  })();
  function tellGlobe(message, transfer) {
    revision += 1;
    canvas.dataset.drawn = "pending";
    globe.post({ ...message, revision }, transfer);
  }
  // A port on which a polygons worker sends the globe its rings for `which` set.
  function globePort(which) {
    const channel = new MessageChannel();
    tellGlobe({ type: "source", port: channel.port2, which }, [channel.port2]);
    return channel.port1;
  }
  // Turns the view by degrees: east is positive longitude, north positive latitude (the
  // latitude stays within the poles).
  function setView(lon, lat) {
    view = { lon: ((((lon + 180) % 360) + 360) % 360) - 180, lat: Math.max(-90, Math.min(90, lat)) };
    describeView(view);
    tellGlobe({ type: "view", ...view });
  }
  function turn(dLon, dLat) {
    setView(view.lon + dLon, view.lat + dLat);
  }
  let run = null;
  let documentUrl = null;

  const number = new Intl.NumberFormat("en");
  function bytesText(bytes) {
    if (bytes < 1e6) return `${number.format(Math.round(bytes / 100) / 10)} kB`;
    return `${number.format(Math.round(bytes / 1e5) / 10)} MB`;
  }

  function setFigure(element, value, text) {
    element.value = value;
    element.textContent = text;
  }

  function describeView(view) {
    const lon = Math.round(view.lon);
    const lat = Math.round(view.lat);
    const ew = lon < 0 ? `${-lon}° W` : `${lon}° E`;
    const ns = lat < 0 ? `${-lat}° S` : `${lat}° N`;
    canvas.dataset.lon = String(view.lon);
    canvas.dataset.lat = String(view.lat);
    const back = backShown
      ? "The far side's land shows faint through the sea."
      : "The far side is hidden.";
    canvas.dataset.back = backShown ? "shown" : "hidden";
    canvas.setAttribute(
      "aria-label",
      `The globe seen from above ${ew}, ${ns}. ${back} Arrow keys turn it; Home returns to the start.`,
    );
  }
  describeView(view);

  function showFarSide(shown) {
    backShown = shown;
    farLegend.hidden = !shown;
    describeView(view);
    tellGlobe({ type: "back", shown });
  }
  farSide.addEventListener("change", () => showFarSide(farSide.checked));
  farLegend.hidden = !backShown;

  function withdrawDocument() {
    result.replaceChildren();
    result.hidden = true;
    notice.textContent = "";
    notice.hidden = true;
    saveButton.hidden = true;
    if (documentUrl) {
      URL.revokeObjectURL(documentUrl);
      documentUrl = null;
    }
    documentStore?.withdraw();
  }

  function endRun() {
    if (run) {
      run.workers.forEach((worker) => worker.terminate());
      run = null;
      replenishWorkers();
    }
    cancelButton.disabled = true;
  }

  // Workers started ahead, their module loaded and warmed up, so that a run starts at once
  // (a worker's start, about 0.1 s, costs more than a small file's whole run): a run takes one
  // that reads the polygons for the globe (the outline, then the whole) and one that converts,
  // or for a large file one that reads it and several that convert its ranges (planFor). At
  // rest the page keeps the two a small file's run takes, about 7 MB of the tab's memory each;
  // the others a large file's run takes are started once the user reaches for a file (the
  // pointer over the file chooser or the keyboard on it, a file dragged over the page), and
  // let go a minute later unless a run took them. Spares are replaced only once a conversion
  // has ended, so that no module compiles beside one. The oldest, the warmest, is taken first.
  const SPARE_WORKERS = 2;
  const UNUSED_SPARES_MILLISECONDS = 60000;
  const spares = [];
  let sparesWanted = SPARE_WORKERS;
  let sparesTimer = null;
  function spawnWorker() {
    const worker = new Worker("convert_worker.js");
    worker.postMessage({ job: "warm", build });
    return worker;
  }
  function takeWorker() {
    return spares.shift() || spawnWorker();
  }
  function replenishWorkers() {
    while (spares.length < sparesWanted) spares.push(spawnWorker());
  }
  function prepareForLargeFile() {
    if (run && !run.converted) return;
    // The globe's reader, the file's reader and the converters.
    const { converters } = planFor(MOST_SLICE_BYTES * MOST_CONVERTERS);
    sparesWanted = converters > 1 ? 2 + converters : SPARE_WORKERS;
    replenishWorkers();
    clearTimeout(sparesTimer);
    sparesTimer = setTimeout(() => {
      sparesWanted = SPARE_WORKERS;
      while (spares.length > sparesWanted) spares.pop().terminate();
    }, UNUSED_SPARES_MILLISECONDS);
  }

  // A worker for one job of the run `current`: a spare, or `worker` again for its next job
  // (which it takes once the last is done). The failure of a worker that makes the document
  // fails the run; one that reads for the globe leaves the globe as it is.
  function startWorker(current, job, source, extra, onMessage, transfer = [], worker = null) {
    if (worker === null) {
      worker = takeWorker();
      current.workers.push(worker);
    }
    worker.onmessage = (event) => {
      if (run === current) onMessage(event.data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      if (run === current && job !== "polygons") {
        fail(`The converter could not run: ${event.message || "no reason given"}.`);
      }
    };
    worker.postMessage({ job, source, build, ...extra }, transfer);
    return worker;
  }

  // How a file of `total` bytes is converted: by one worker that reads it itself, or by
  // `converters` workers side by side (as many as the machine has cores to spare, one kept for
  // the page and one for the reader), each converting ranges of whole polygons of about
  // `rangeBytes` that a reading worker cuts from slices of `sliceBytes`. A file of a slice or
  // less is read at once and cut into a range for each converter.
  function planFor(total) {
    const cores = navigator.hardwareConcurrency || 2;
    const converters = requestedPlan.converters ??
      (total < ONE_WORKER_BYTES ? 1 : Math.max(1, Math.min(MOST_CONVERTERS, cores - 2)));
    const ranges = total <= MOST_SLICE_BYTES ? converters : converters * RANGES_PER_CONVERTER;
    const rangeBytes = requestedPlan.rangeBytes ??
      Math.min(MOST_RANGE_BYTES, Math.max(LEAST_RANGE_BYTES, Math.ceil(total / ranges)));
    const sliceBytes = Math.min(MOST_SLICE_BYTES, converters * rangeBytes);
    return { converters, rangeBytes, sliceBytes };
  }

  // Converts `source` in ranges, each into a Blob of its part of the document, and calls
  // `onDone` with the document's Blob (the parts' Blobs in file order) and the outcome of the
  // last range; or `onFailed` with the outcome of the first range, in file order, that failed
  // (a failure ends the conversion where it is, as the program's does, so the ranges after it
  // do not count). Progress is the bytes converted of all ranges.
  function convertInRanges(current, source, total, { converters, rangeBytes, sliceBytes }, handlers) {
    const ranges = []; // by index: the range, and once converted its outcome
    const waiting = []; // ranges for the next free converter
    const idle = []; // converters without a range
    let lastIndex = null; // the range that reaches the file's end, once sent
    let reader = null;
    let settled = false;
    const workers = [];
    // The conversion's workers end once it has an outcome; the globe's go on.
    const finish = () => {
      settled = true;
      workers.forEach((worker) => worker.terminate());
    };
    const report = () => {
      let done = 0;
      for (const range of ranges) done += range.outcome ? range.to - range.from : range.bytesRead;
      handlers.onProgress(done);
    };
    const settle = () => {
      if (settled) return;
      let index = 0;
      while (index < ranges.length && ranges[index].outcome?.ok) index += 1;
      const first = ranges[index];
      if (first && first.outcome && !first.outcome.ok) {
        finish();
        handlers.onFailed(first.outcome);
      } else if (lastIndex !== null && index > lastIndex) {
        const blobs = ranges.map((range) => range.outcome.blob);
        const documentBytes = ranges.reduce((sum, range) => sum + range.outcome.documentBytes, 0);
        const timing = {
          reader: current.readerTiming,
          ranges: ranges.map(({ from, to, worker, outcome }) => ({ from, to, worker, ...outcome.timing })),
          converters,
          rangeBytes,
          sliceBytes,
        };
        finish();
        handlers.onDone({
          ...ranges[lastIndex].outcome,
          blob: new Blob(blobs, { type: "application/xml" }),
          documentBytes,
          timing,
        });
      }
    };
    const dispatch = () => {
      while (waiting.length > 0 && idle.length > 0) {
        const range = waiting.shift();
        const converter = idle.shift();
        range.worker = converter.number;
        const pieces = range.pieces || null;
        delete range.pieces;
        const store = current.store ? current.store.partName(range.index) : null;
        converter.worker.postMessage({ job: "part", source, build, ...range, pieces, store },
          pieces ? [...new Set(pieces.map((piece) => piece.buffer))] : []);
      }
    };
    const add = (range) => {
      ranges[range.index] = { ...range, bytesRead: 0, outcome: null };
      waiting.push(ranges[range.index]);
      if (range.ends) lastIndex = range.index;
      dispatch();
    };
    for (let number = 0; number < converters; number++) {
      const converter = { number, worker: null };
      converter.worker = startWorker(current, "warm", source, {}, (message) => {
        if (message.type === "ready") {
          handlers.onReady(message);
        } else if (message.type === "progress") {
          ranges[message.index].bytesRead = message.bytesRead;
          report();
        } else if (message.type === "failed") {
          fail(`The converter could not run: ${message.message}`);
        } else if (message.type === "done") {
          message.timing.receivedAt = performance.timeOrigin + performance.now();
          ranges[message.index].outcome = message;
          report();
          if (reader) reader.postMessage({ job: "credit", count: 1 });
          idle.push(converter);
          dispatch();
          settle();
        }
      });
      workers.push(converter.worker);
      idle.push(converter);
    }
    if (converters === 1) {
      add({ index: 0, from: 0, to: total, begins: true, ends: true });
      return;
    }
    reader = startWorker(current, "read", source, { sliceBytes, rangeBytes, credits: converters + 1 }, (message) => {
      if (message.type === "range") {
        add(message);
      } else if (message.type === "done") {
        current.readerTiming = message.timing;
      } else if (message.type === "failed") {
        fail(`The converter could not run: ${message.message}`);
      }
    });
    workers.push(reader);
  }

  function fail(sentence) {
    alertLine.textContent = sentence;
    statusLine.textContent = "No document: the conversion did not finish.";
    endRun();
    documentStore?.removeParts();
  }

  // A new run: whatever ran before is ended and its document withdrawn.
  function convert(source, startedAt) {
    endRun();
    withdrawDocument();
    tellGlobe({ type: "clear" });
    alertLine.textContent = "";
    for (const element of Object.values(figures)) setFigure(element, "", "");
    const total = source instanceof File ? source.size : source.blob.size;
    const name = source.name;
    const current = { workers: [], startedAt, converted: false, store: documentStore?.newRun() };
    run = current;
    cancelButton.disabled = false;
    progress.max = Math.max(1, total);
    progress.value = 0;
    progressText.textContent = `0 of ${bytesText(total)} read`;
    statusLine.textContent = `Converting ${name}…`;

    const estimatedVertices = total / SHORE_POINT_BYTES;
    const stride = Math.max(1, Math.ceil(estimatedVertices / OUTLINE_VERTICES));
    // The first pass: an outline while converting, the whole already for a small file.
    const port = globePort(stride === 1 ? "whole" : "outline");
    const counted = (message) => {
      if (message.type === "done") {
        setFigure(figures.polygons, message.polygons, number.format(message.polygons));
        setFigure(figures.vertices, message.vertices, number.format(message.vertices));
      }
    };
    const reader = startWorker(current, "polygons", source, { stride, port }, counted, [port]);

    const offer = (converted) => {
      if (current.store) documentStore.offer(current.store.number);
      offerDocument(converted.blob, name);
      tellTrailingBytes(converted.trailingBytes, name);
      const offeredAt = performance.now();
      const milliseconds = offeredAt - current.startedAt;
      setFigure(figures.time, milliseconds.toFixed(1), `${number.format(Math.round(milliseconds))} ms`);
      // Where the time went, for bench/web_benchmark.mjs: the workers' timings, and the page's
      // own moments on the clock they share.
      figures.time.dataset.split = JSON.stringify({
        chosenAt: performance.timeOrigin + current.startedAt,
        offeredAt: performance.timeOrigin + offeredAt,
        convert: converted.timing,
      });
      setFigure(figures.size, converted.documentBytes, bytesText(converted.documentBytes));
      statusLine.textContent = `${name} converted.`;
      setTimeout(replenishWorkers, 0);
      if (stride > 1) {
        // The whole data for the globe (every n-th point of a very large file), read again now
        // that the document is ready, by the worker that read the outline.
        const wholeStride = Math.max(1, Math.ceil(estimatedVertices / WHOLE_VERTICES));
        const wholePort = globePort("whole");
        startWorker(current, "polygons", source, { stride: wholeStride, port: wholePort }, counted,
          [wholePort], reader);
      }
    };
    convertInRanges(current, source, total, planFor(total), {
      onReady: (message) => {
        versionLine.textContent = `lurvo ${message.version}, WebAssembly (${message.build === "simd" ? "SIMD" : "scalar"})`;
      },
      onProgress: (bytesRead) => {
        progress.value = bytesRead;
        progressText.textContent = `${bytesText(bytesRead)} of ${bytesText(total)} read`;
      },
      onFailed: (outcome) => {
        current.converted = true;
        cancelButton.disabled = true;
        // Only the converting workers end: the globe's reading goes on to where the
        // conversion stopped, and the figures count what arrived.
        alertLine.textContent = outcome.message;
        statusLine.textContent = "No document: the conversion did not finish.";
        documentStore?.removeParts();
        setTimeout(replenishWorkers, 0);
      },
      onDone: (converted) => {
        current.converted = true;
        cancelButton.disabled = true;
        offer(converted);
      },
    });
  }

  function offerDocument(blob, name) {
    documentUrl = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = documentUrl;
    link.download = "output.xml";
    link.id = "download-link";
    link.textContent = `Download output.xml (${bytesText(blob.size)}, from ${name})`;
    result.replaceChildren(link);
    result.hidden = false;
    if (typeof window.showSaveFilePicker === "function") {
      saveButton.hidden = false;
      saveButton.onclick = () => saveWithPicker(blob);
      result.append(" ", saveButton);
    }
  }

  // A file that ends inside a polygon header converts, as the program converts it, to the
  // polygons before it: the user is told what was left out.
  function tellTrailingBytes(count, name) {
    if (!(count > 0)) return;
    const bytes = count === 1 ? "1 byte" : `${number.format(count)} bytes`;
    notice.textContent =
      `${name} ends inside a polygon header: its last ${bytes}, after the last whole polygon, ` +
      "were ignored, as the lurvo program ignores them.";
    notice.hidden = false;
  }

  // Where the browser lets the page write a file the user picks, the document is streamed
  // from its Blob into that file.
  async function saveWithPicker(blob) {
    let handle;
    try {
      handle = await window.showSaveFilePicker({
        suggestedName: "output.xml",
        types: [{ description: "XML document", accept: { "application/xml": [".xml"] } }],
      });
    } catch (error) {
      return;  // the user closed the picker
    }
    alertLine.textContent = "";
    statusLine.textContent = `Saving as ${handle.name}…`;
    try {
      // The writes reach the picked file only when the writable closes: a failed one leaves
      // the file as it was.
      const writable = await handle.createWritable();
      await blob.stream().pipeTo(writable);
      statusLine.textContent = `Saved as ${handle.name}.`;
    } catch (error) {
      statusLine.textContent = "Not saved: the document is still offered by its link.";
      alertLine.textContent = `Could not write file ${handle.name}.`;
    }
  }

  dropZone.addEventListener("pointerenter", prepareForLargeFile);
  fileInput.addEventListener("focus", prepareForLargeFile);
  window.addEventListener("dragenter", prepareForLargeFile);
  fileInput.addEventListener("change", () => {
    const startedAt = performance.now();
    const file = fileInput.files && fileInput.files[0];
    if (file) convert(file, startedAt);
    fileInput.value = "";
  });

  sampleButton.addEventListener("click", async () => {
    const startedAt = performance.now();
    endRun();
    withdrawDocument();
    alertLine.textContent = "";
    statusLine.textContent = "Loading the sample land-110m.b…";
    try {
      const response = await fetch("land-110m.b");
      if (!response.ok) throw new Error(response.statusText);
      convert({ name: "land-110m.b", blob: await response.blob() }, startedAt);
    } catch (error) {
      alertLine.textContent = "Could not load the sample land-110m.b.";
    }
  });

  cancelButton.addEventListener("click", () => {
    if (!run || run.converted) return;
    endRun();
    withdrawDocument();
    tellGlobe({ type: "clear" });
    for (const element of Object.values(figures)) setFigure(element, "", "");
    progress.value = 0;
    progressText.textContent = "";
    statusLine.textContent = "Cancelled: nothing of that conversion is kept.";
  });

  // A file dropped anywhere on the page is taken; the browser must not open it instead.
  for (const type of ["dragover", "drop"]) {
    window.addEventListener(type, (event) => event.preventDefault());
  }
  dropZone.addEventListener("dragover", (event) => {
    event.preventDefault();
    dropZone.classList.add("dragging");
  });
  dropZone.addEventListener("dragleave", () => dropZone.classList.remove("dragging"));
  window.addEventListener("drop", (event) => {
    const startedAt = performance.now();
    dropZone.classList.remove("dragging");
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) convert(file, startedAt);
  });

  // Turning the globe: dragging (a pointer of any kind) and the keyboard.
  let dragFrom = null;
  canvas.addEventListener("pointerdown", (event) => {
    dragFrom = { x: event.clientX, y: event.clientY };
    canvas.setPointerCapture(event.pointerId);
  });
  canvas.addEventListener("pointermove", (event) => {
    if (!dragFrom) return;
    const degreesPerPixel = 360 / (Math.PI * canvas.clientWidth);
    turn(-(event.clientX - dragFrom.x) * degreesPerPixel, (event.clientY - dragFrom.y) * degreesPerPixel);
    dragFrom = { x: event.clientX, y: event.clientY };
  });
  const endDrag = () => {
    dragFrom = null;
  };
  canvas.addEventListener("pointerup", endDrag);
  canvas.addEventListener("pointercancel", endDrag);
  canvas.addEventListener("keydown", (event) => {
    const step = event.shiftKey ? 1 : KEY_STEP_DEGREES;
    const turns = {
      ArrowLeft: [-step, 0],
      ArrowRight: [step, 0],
      ArrowUp: [0, step],
      ArrowDown: [0, -step],
    };
    if (event.key in turns) {
      turn(...turns[event.key]);
    } else if (event.key === "Home") {
      setView(START_VIEW.lon, START_VIEW.lat);
    } else {
      return;
    }
    event.preventDefault();
  });
  replenishWorkers();
  new ResizeObserver(() => tellGlobe({ type: "resize", ...canvasSize() })).observe(canvas);
})();
