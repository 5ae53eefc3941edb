// The one place that calls into lurvo's WebAssembly module: loading it, mounting a file,
// converting it into chunks of the document, reading its polygons' unit vectors, the version,
// and an error's sentence and details. Loaded by the worker (importScripts) as a classic
// script; it defines self.LurvoWasm.
//
//   const lurvo = await LurvoWasm.load("simd");
//   const path = lurvo.mount(file);                       // a File, read lazily
//   const result = lurvo.convert(path, (bytes) => { parts.push(new Blob([bytes])); return true; });
//   // result: { ok, outcome, message, polygonId, pointIndex, trailingBytes }
//   // A stretch of a file between polygon boundaries, as a part of its document:
//   const piece = lurvo.mount({ name: file.name, pieces: [bytes] });   // bytes in memory
//   const [cut] = lurvo.findPolygonBoundaries(piece, [bytes.length]);  // its whole polygons
//   lurvo.convertPart(piece, { begins: false, ends: false }, onChunk);
//
// The module's C functions are those of lurvo's C interface, include/lurvo/lurvo_c.h.
"use strict";

(function (scope) {
  // Points read and converted at a time by readPolygons: 3 MiB of wasm memory in all.
  const POINT_BATCH = 1 << 17;
  const MOUNT_POINT = "/input";
  // A mounted File is read in slices of this size, whatever the library asks for: each slice
  // read costs the browser milliseconds of its own, so 1 MiB reads would cost more than the
  // conversion itself.
  const READ_AHEAD_BYTES = 16 << 20;
  // emscripten's errno for an input/output error: what a failed read reports to the library.
  const EIO = 29;

  function concatenate(pieces) {
    const whole = new Float64Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
    let at = 0;
    for (const piece of pieces) {
      whole.set(piece, at);
      at += piece.length;
    }
    return whole;
  }

  // Whether this browser compiles WebAssembly SIMD: a module whose one function returns a
  // v128 constant (it is never instantiated).
  function hasSimd() {
    const probe = new Uint8Array([
      0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 22, 1, 20, 0, 253,
      12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11,
    ]);
    try {
      return WebAssembly.validate(probe);
    } catch (error) {
      return false;
    }
  }

  // lurvo_polygon_header as the module's compiler laid it out (web/polygon_header_layout.cpp):
  // its size and the byte offsets of the fields the page reads.
  function headerLayout(m) {
    const pointer = m._lurvo_web_polygon_header_layout();
    const [size, polygonId, pointCount, , wrapFlag, , eastLimit] = new Uint32Array(
      m.HEAPU8.buffer, pointer, 7);
    return { size, polygonId, pointCount, wrapFlag, eastLimit };
  }

  // The module's build for `variant`: "simd", "scalar", or "auto" (SIMD where the browser has
  // it). Answers a Lurvo object.
  async function load(variant) {
    const simd = variant === "simd" || (variant !== "scalar" && hasSimd());
    const name = simd ? "lurvo_core_simd" : "lurvo_core";
    if (typeof scope.createLurvoModule !== "function") {
      scope.importScripts(name + ".js");
    }
    const module = await scope.createLurvoModule({
      locateFile: (file) => file,
      print: () => {},
      printErr: () => {},
    });
    return new Lurvo(module, simd ? "simd" : "scalar");
  }

  class Lurvo {
    constructor(module, build) {
      this.module = module;
      this.build = build;
      this.mounted = false;
      this.header = headerLayout(module);
      // Where the last conversion spent its time outside the module, in milliseconds: reading
      // the file's slices (FileReaderSync) and copying them into the module's memory.
      this.timing = { readMilliseconds: 0, slices: 0, copyInMilliseconds: 0 };
    }

    version() {
      return this.module.UTF8ToString(this.module._lurvo_version_string());
    }

    // Mounts `source` read-only at /input and makes that the current directory, so that the
    // path given to lurvo, and so its messages, is the file's own name. Answers that path. One
    // file at a time: a second mount replaces the first. `source` is a File or { name, blob },
    // read lazily in slices, or { name, pieces }, a file whose bytes are the Uint8Arrays
    // `pieces` end to end, already in memory (read from them, never copied whole).
    mount(source) {
      const FS = this.module.FS;
      if (!this.readAhead) {
        this.readAhead = new WeakMap();
        FS.filesystems.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) =>
          this.readMounted(stream.node, buffer, offset, length, position);
      }
      if (this.mounted) {
        FS.chdir("/");
        FS.unmount(MOUNT_POINT);
      } else {
        FS.mkdir(MOUNT_POINT);
      }
      const name = source.name && !source.name.includes("/") ? source.name : "input.b";
      // WORKERFS takes a node's size from its contents, which readMounted reads.
      const data = source.pieces
        ? { size: source.pieces.reduce((sum, piece) => sum + piece.length, 0), pieces: source.pieces }
        : source.blob;
      const options = source instanceof File ? { files: [source] } : { blobs: [{ name, data }] };
      FS.mount(FS.filesystems.WORKERFS, options, MOUNT_POINT);
      FS.chdir(MOUNT_POINT);
      this.mounted = true;
      return source instanceof File ? source.name : name;
    }

    // A read of a mounted file's node (its contents a Blob), served from the slice read last
    // when it lies there. A slice the browser cannot read (the file was changed or removed
    // meanwhile) is an input/output error, which the library reports as a failed read.
    readMounted(node, buffer, offset, length, position) {
      const blob = node.contents;
      if (position >= blob.size) {
        return 0;
      }
      if (blob.pieces) {
        return this.readPieces(blob.pieces, buffer, offset, length, position);
      }
      let slice = this.readAhead.get(node);
      if (!slice || position < slice.start || position >= slice.end) {
        const end = Math.min(blob.size, position + Math.max(length, READ_AHEAD_BYTES));
        const readAt = performance.now();
        let bytes;
        try {
          bytes = new Int8Array(this.fileReader().readAsArrayBuffer(blob.slice(position, end)));
        } catch (error) {
          throw new this.module.FS.ErrnoError(EIO);
        }
        this.timing.readMilliseconds += performance.now() - readAt;
        this.timing.slices += 1;
        slice = { start: position, end: position + bytes.length, bytes };
        this.readAhead.set(node, slice);
      }
      const count = Math.min(length, slice.end - position);
      const from = position - slice.start;
      const copyAt = performance.now();
      buffer.set(slice.bytes.subarray(from, from + count), offset);
      this.timing.copyInMilliseconds += performance.now() - copyAt;
      return count;
    }

    // A read of a file held as pieces in memory: from the piece where `position` lies, up to
    // its end.
    readPieces(pieces, buffer, offset, length, position) {
      let start = 0;
      for (const piece of pieces) {
        if (position < start + piece.length) {
          const from = position - start;
          const count = Math.min(length, piece.length - from);
          const copyAt = performance.now();
          buffer.set(piece.subarray(from, from + count), offset);
          this.timing.copyInMilliseconds += performance.now() - copyAt;
          return count;
        }
        start += piece.length;
      }
      return 0;
    }

    fileReader() {
      if (!this.reader) {
        this.reader = new FileReaderSync();
      }
      return this.reader;
    }

    // How far lurvo has read the open file at `path`: its position, or null when it is not open.
    bytesRead(path) {
      const wanted = MOUNT_POINT + "/" + path;
      for (const stream of this.module.FS.streams) {
        if (stream && stream.path === wanted) {
          return stream.position;
        }
      }
      return null;
    }

    // Converts the file at `path`, handing each piece of the document to `onChunk` as a
    // Uint8Array view of the module's memory, valid only during the call (copy what is kept);
    // `onChunk` answers true when it took the bytes (false refuses them, and the conversion
    // ends as a failed write). Answers the outcome.
    convert(path, onChunk) {
      return this.convertPart(path, { begins: true, ends: true }, onChunk);
    }

    // The same for the file at `path` as a part of a document (lurvo_convert_part_to_callback):
    // `begins` when the file starts at its shoreline file's first byte (the document's head,
    // the first polygon's east limit), `ends` when it reaches that file's end (the root end
    // tag, the trailing bytes). Answers the part's outcome.
    convertPart(path, { begins, ends }, onChunk) {
      const m = this.module;
      this.timing = { readMilliseconds: 0, slices: 0, copyInMilliseconds: 0 };
      const write = m.addFunction((context, bytes, size) => {
        try {
          return onChunk(m.HEAPU8.subarray(bytes, bytes + size)) ? 1 : 0;
        } catch (error) {
          return 0;
        }
      }, "iiii");
      return this.withError((error) =>
        this.withStrings([path, "output.xml"], ([input, output]) => {
          try {
            m._lurvo_convert_part_to_callback(input, begins ? 1 : 0, ends ? 1 : 0, write, 0,
              output, error);
          } finally {
            m.removeFunction(write);
          }
        }),
      );
    }

    // The greatest polygon boundary of the file at `path` at or below each of `offsets`
    // (ascending numbers of bytes; lurvo_find_polygon_boundaries): an array of numbers, with
    // the reading's outcome as `result`.
    findPolygonBoundaries(path, offsets) {
      const m = this.module;
      const count = offsets.length;
      const memory = m._malloc(16 * Math.max(1, count));
      try {
        const values = () => new BigUint64Array(m.HEAPU8.buffer, memory, 2 * Math.max(1, count));
        offsets.forEach((offset, i) => (values()[i] = BigInt(offset)));
        const result = this.withError((error) =>
          this.withStrings([path], ([input]) =>
            m._lurvo_find_polygon_boundaries(input, memory, memory + 8 * count, count, error)),
        );
        const boundaries = Array.from(values().subarray(count, 2 * count), Number);
        boundaries.result = result;
        return boundaries;
      } finally {
        m._free(memory);
      }
    }

    // Reads the polygons of the file at `path` and hands each to `onPolygon(header, xyz)`:
    // header { polygonId, pointCount, wrapFlag, eastLimit }, xyz a Float64Array of its
    // points' unit vectors (x, y, z each), every `stride`-th point from its first, and its
    // last. Answers { polygons, vertices, trailingBytes, ok, message, polygonId, pointIndex }:
    // ok is false when a point list was cut short or the file could not be read.
    readPolygons(path, stride, onPolygon) {
      const m = this.module;
      const step = Math.max(1, Math.floor(stride));
      const layout = this.header;
      const header = m._malloc(layout.size);
      const longitudes = m._malloc(POINT_BATCH * 4);
      const latitudes = m._malloc(POINT_BATCH * 4);
      const xyz = m._malloc(POINT_BATCH * 24);
      let polygons = 0;
      let vertices = 0;
      let trailingBytes = 0;
      try {
        const outcome = this.withError((error) =>
          this.withStrings([path], ([input]) => {
            const reader = m._lurvo_reader_open(input, error);
            if (reader === 0) {
              return;
            }
            try {
              while (m._lurvo_reader_next_polygon(reader, header, error) === 1) {
                // WebAssembly's memory is little-endian.
                const fields = new DataView(m.HEAPU8.buffer, header, layout.size);
                const pointCount = Math.max(0, fields.getInt32(layout.pointCount, true));
                const info = {
                  polygonId: fields.getInt32(layout.polygonId, true),
                  pointCount,
                  wrapFlag: fields.getInt16(layout.wrapFlag, true),
                  eastLimit: fields.getInt32(layout.eastLimit, true),
                };
                // The kept points gathered batch by batch: a header's count is not trusted
                // with an allocation (a damaged file may claim two billion points).
                const pieces = [];
                let index = 0;
                while (index < pointCount) {
                  const wanted = Math.min(POINT_BATCH, pointCount - index);
                  const arrived = m._lurvo_reader_read_points(
                    reader, longitudes, latitudes, wanted, error);
                  const piece = this.keepEvery(
                    step, index, arrived, pointCount, longitudes, latitudes, info, xyz);
                  if (piece.length > 0) {
                    pieces.push(piece);
                  }
                  index += arrived;
                  vertices += arrived;
                  if (arrived < wanted) {
                    break;
                  }
                }
                polygons += 1;
                onPolygon(info, pieces.length === 1 ? pieces[0] : concatenate(pieces));
                if (index < pointCount) {
                  return;
                }
              }
              trailingBytes = m._lurvo_reader_trailing_bytes(reader);
            } finally {
              m._lurvo_reader_close(reader);
            }
          }),
        );
        return { ...outcome, polygons, vertices, trailingBytes };
      } finally {
        m._free(header);
        m._free(longitudes);
        m._free(latitudes);
        m._free(xyz);
      }
    }

    // The unit vectors of every `step`-th point (counted from the polygon's first point), and
    // of the polygon's last, among the batch of `arrived` points that begins at point `first`
    // of its polygon: a Float64Array of its own, x y z each.
    keepEvery(step, first, arrived, pointCount, longitudes, latitudes, info, xyz) {
      if (arrived === 0) {
        return new Float64Array(0);
      }
      const m = this.module;
      // The kept points first moved to the front of the arrays, so that only they are
      // converted.
      let kept = arrived;
      if (step > 1) {
        const lon = new Int32Array(m.HEAPU8.buffer, longitudes, arrived);
        const lat = new Int32Array(m.HEAPU8.buffer, latitudes, arrived);
        kept = 0;
        for (let i = (step - (first % step)) % step; i < arrived; i += step) {
          lon[kept] = lon[i];
          lat[kept] = lat[i];
          kept += 1;
        }
        const lastIndex = arrived - 1;
        if (first + lastIndex === pointCount - 1 && (first + lastIndex) % step !== 0) {
          lon[kept] = lon[lastIndex];
          lat[kept] = lat[lastIndex];
          kept += 1;
        }
      }
      if (kept === 0) {
        return new Float64Array(0);
      }
      m._lurvo_to_unit_vectors(longitudes, latitudes, kept, info.wrapFlag, info.eastLimit, xyz);
      return new Float64Array(m.HEAPU8.buffer, xyz, 3 * kept).slice();
    }

    // Runs a conversion and a reading of a small file made here, in memory, so that the
    // engine has compiled the hot loops with its optimizing tier before a real file comes: a
    // long single call would otherwise run much of its course in the baseline tier.
    warmUp() {
      const polygons = 8;
      const points = 4096;
      const bytes = new Uint8Array(polygons * (36 + 8 * points));
      const view = new DataView(bytes.buffer);
      let offset = 0;
      for (let p = 0; p < polygons; p++) {
        view.setInt32(offset, p);
        view.setInt32(offset + 4, points);
        view.setInt16(offset + 32, 1);
        offset += 36;
        for (let i = 0; i < points; i++) {
          view.setInt32(offset, ((i * 7919 + p * 104729) % 360000000) - 180000000);
          view.setInt32(offset + 4, ((i * 3571 + p * 65537) % 180000000) - 90000000);
          offset += 8;
        }
      }
      const FS = this.module.FS;
      const path = "/warm-up.b";
      FS.writeFile(path, bytes);
      for (let round = 0; round < 4; round++) {
        this.convert(path, () => true);
      }
      this.findPolygonBoundaries(path, [bytes.length]);
      this.readPolygons(path, 1, () => {});
      this.readPolygons(path, 7, () => {});
      FS.unlink(path);
    }

    // Runs `body(error)` with a new lurvo_error and answers its outcome:
    // { ok, outcome, message, polygonId, pointIndex, trailingBytes }, the last the bytes after
    // the last whole record that a conversion dropped (1 to 35 of a header at the end of a
    // complete document).
    withError(body) {
      const m = this.module;
      const error = m._lurvo_error_create();
      if (error === 0) {
        // No memory for the handle: the library reads a NULL one as its lack of memory.
        return { ok: false, outcome: m._lurvo_error_outcome(0),
          message: m.UTF8ToString(m._lurvo_error_message(0)), polygonId: 0, pointIndex: 0,
          trailingBytes: 0 };
      }
      try {
        body(error);
        const outcome = m._lurvo_error_outcome(error);
        return {
          ok: outcome === 0,
          outcome,
          message: m.UTF8ToString(m._lurvo_error_message(error)),
          polygonId: m._lurvo_error_polygon_id(error),
          pointIndex: m._lurvo_error_point_index(error),
          trailingBytes: m._lurvo_error_trailing_bytes(error),
        };
      } finally {
        m._lurvo_error_free(error);
      }
    }

    // Runs `body(pointers)` with each string as a NUL-terminated UTF-8 copy in wasm memory.
    withStrings(strings, body) {
      const m = this.module;
      const pointers = strings.map((text) => {
        const size = m.lengthBytesUTF8(text) + 1;
        const pointer = m._malloc(size);
        m.stringToUTF8(text, pointer, size);
        return pointer;
      });
      try {
        return body(pointers);
      } finally {
        pointers.forEach((pointer) => m._free(pointer));
      }
    }
  }

  scope.LurvoWasm = { load, hasSimd };
})(self);
