// The orthographic globe: the polygons' unit vectors seen from far away above a point, the
// near side filled green, the far side faint through a translucent sea or left out, as
// tools/render_svg.py draws the README's pictures (--back faint or hidden). It draws into a
// canvas, in a worker of its own (globe_worker.js, on an OffscreenCanvas) or, where a browser
// has none, on the page.
//
//   const host = new GlobeHost((message) => page.postMessage(message));
//   host.handle({ type: "init", canvas, size: 640, scale: 1, lon: 10, lat: 35, back: true });
//   host.handle({ type: "source", port, which: "outline" });   // batches of rings (rings.js)
//   host.handle({ type: "view", lon: 100, lat: 35 });
//   host.handle({ type: "back", shown: false });                // the far side left out
//   // page receives { type: "drawn", which: "outline" | "whole" | "empty", lon, lat, revision }
//
// Screen coordinates (u, v) are in globe radii, u to the right (east), v up (north). Each ring
// (inside on its left, as rings.js orients them) is clipped to the hemisphere facing the
// viewer: its visible runs, closed along the horizon.
"use strict";

const { Globe, GlobeHost } = (() => {
  const COLOURS = {
    sea: "#d8e8f4",
    veil: "rgba(216, 232, 244, 0.8)",
    back: "#8a968a",
    graticule: "#a9c3d8",
    front: "#7fae6e",
    coast: "#2f5a2a",
    rim: "#4a6a88",
  };
  const DEGREE = Math.PI / 180;
  const TAU = 2 * Math.PI;
  // The globe fills its square canvas but for this margin, in CSS pixels.
  const MARGIN = 2;
  // Above this many vertices the whole data is drawn only when the view rests, the outline
  // while it moves.
  const FLUID_VERTICES = 200000;
  const REST_MILLISECONDS = 150;
  const SLICE_MILLISECONDS = 12;

  class View {
    constructor(lonDegrees, latDegrees) {
      this.lon = lonDegrees;
      this.lat = latDegrees;
      const lon = lonDegrees * DEGREE;
      const lat = latDegrees * DEGREE;
      this.toward = [Math.cos(lat) * Math.cos(lon), Math.cos(lat) * Math.sin(lon), Math.sin(lat)];
      this.east = [-Math.sin(lon), Math.cos(lon), 0];
      this.north = [-Math.sin(lat) * Math.cos(lon), -Math.sin(lat) * Math.sin(lon), Math.cos(lat)];
    }
  }

  // Appends to the canvas path the loops of the ring of vertices `first` to `end` (exclusive)
  // of `xyz` in the hemisphere on `side` (+1 facing the viewer, -1 away), edges as lines and
  // horizon stretches as rim arcs: counterclockwise on the screen for the near side, clockwise
  // for the far side, which is seen mirrored through the globe. Points that fall within
  // `minStep` (in globe radii) of the last one drawn are skipped.
  function traceRing(ctx, xyz, first, end, view, side, frame, minStep) {
    const [tx, ty, tz] = view.toward;
    const [ex, ey, ez] = view.east;
    const [nx, ny, nz] = view.north;
    const ring = xyz.subarray(3 * first, 3 * end);
    const n = end - first;
    const depth = (i) => side * (ring[3 * i] * tx + ring[3 * i + 1] * ty + ring[3 * i + 2] * tz);
    const x = (u) => frame.cx + u * frame.r;
    const y = (v) => frame.cy - v * frame.r;
    let start = -1;
    let allVisible = true;
    for (let i = 0; i < n; i++) {
      if (depth(i) <= 0) {
        allVisible = false;
        if (start < 0) {
          start = i;
        }
      }
    }
    if (allVisible) {
      let lu = Infinity;
      let lv = Infinity;
      for (let i = 0; i < n; i++) {
        const p = 3 * i;
        const u = ring[p] * ex + ring[p + 1] * ey + ring[p + 2] * ez;
        const v = ring[p] * nx + ring[p + 1] * ny + ring[p + 2] * nz;
        if (i === 0) {
          ctx.moveTo(x(u), y(v));
        } else if (Math.abs(u - lu) + Math.abs(v - lv) >= minStep || i === n - 1) {
          ctx.lineTo(x(u), y(v));
        } else {
          continue;
        }
        lu = u;
        lv = v;
      }
      ctx.closePath();
      return;
    }
    // Runs of visible points, each from its entry on the horizon to its exit, as flat arrays
    // of screen coordinates; the entry's and exit's horizon angles beside them.
    const runs = [];
    let run = null;
    let lu = Infinity;
    let lv = Infinity;
    const crossing = (a, b, da, db) => {
      const px = ring[3 * a] * db - ring[3 * b] * da;
      const py = ring[3 * a + 1] * db - ring[3 * b + 1] * da;
      const pz = ring[3 * a + 2] * db - ring[3 * b + 2] * da;
      const length = Math.hypot(px, py, pz);
      if (length === 0) {
        return [
          ring[3 * a] * ex + ring[3 * a + 1] * ey + ring[3 * a + 2] * ez,
          ring[3 * a] * nx + ring[3 * a + 1] * ny + ring[3 * a + 2] * nz,
        ];
      }
      const s = (da > 0 ? -1 : 1) / length;
      return [s * (px * ex + py * ey + pz * ez), s * (px * nx + py * ny + pz * nz)];
    };
    for (let k = 0; k < n; k++) {
      const i = (start + k) % n;
      const j = (i + 1) % n;
      const di = depth(i);
      const dj = depth(j);
      if (di > 0) {
        const p = 3 * i;
        const u = ring[p] * ex + ring[p + 1] * ey + ring[p + 2] * ez;
        const v = ring[p] * nx + ring[p + 1] * ny + ring[p + 2] * nz;
        if (Math.abs(u - lu) + Math.abs(v - lv) >= minStep || dj <= 0) {
          run.points.push(u, v);
          lu = u;
          lv = v;
        }
        if (dj <= 0) {
          const [cu, cv] = crossing(i, j, di, dj);
          run.points.push(cu, cv);
          run.exit = Math.atan2(cv, cu);
          runs.push(run);
          run = null;
        }
      } else if (dj > 0) {
        const [cu, cv] = crossing(i, j, di, dj);
        run = { points: [cu, cv], entry: Math.atan2(cv, cu), exit: 0 };
        lu = cu;
        lv = cv;
      }
    }
    // From each run's exit, along the horizon the way `side` turns, to the nearest entry.
    const unused = new Set(runs.keys());
    while (unused.size > 0) {
      let current = Math.min(...unused);
      const first = runs[current].points;
      ctx.moveTo(x(first[0]), y(first[1]));
      while (unused.has(current)) {
        unused.delete(current);
        const points = runs[current].points;
        for (let p = 2; p < points.length; p += 2) {
          ctx.lineTo(x(points[p]), y(points[p + 1]));
        }
        const exit = runs[current].exit;
        let best = current;
        let bestSweep = Infinity;
        for (let r = 0; r < runs.length; r++) {
          const sweep = (((runs[r].entry - exit) * side) % TAU + TAU) % TAU;
          if (sweep < bestSweep) {
            bestSweep = sweep;
            best = r;
          }
        }
        // Canvas angles run clockwise (y points down): a screen angle t is canvas angle -t.
        ctx.arc(frame.cx, frame.cy, frame.r, -exit, -runs[best].entry, side > 0);
        current = best;
      }
      ctx.closePath();
    }
  }

  function graticule(ctx, view, frame) {
    const lines = [];
    for (let lon = -180; lon < 180; lon += 30) {
      const line = [];
      for (let lat = -90; lat <= 90; lat += 2) line.push([lon, lat]);
      lines.push(line);
    }
    for (let lat = -60; lat < 90; lat += 30) {
      const line = [];
      for (let lon = -180; lon <= 180; lon += 2) line.push([lon, lat]);
      lines.push(line);
    }
    const [tx, ty, tz] = view.toward;
    const [ex, ey, ez] = view.east;
    const [nx, ny, nz] = view.north;
    for (const line of lines) {
      let drawing = false;
      for (const [lon, lat] of line) {
        const c = Math.cos(lat * DEGREE);
        const px = c * Math.cos(lon * DEGREE);
        const py = c * Math.sin(lon * DEGREE);
        const pz = Math.sin(lat * DEGREE);
        if (px * tx + py * ty + pz * tz <= 0) {
          drawing = false;
          continue;
        }
        const sx = frame.cx + (px * ex + py * ey + pz * ez) * frame.r;
        const sy = frame.cy - (px * nx + py * ny + pz * nz) * frame.r;
        if (drawing) {
          ctx.lineTo(sx, sy);
        } else {
          ctx.moveTo(sx, sy);
          drawing = true;
        }
      }
    }
  }

  // The rings of one set (the outline or the whole) as the batches they came in.
  class RingSet {
    constructor() {
      this.batches = [];
      this.vertices = 0;
    }

    add(batch) {
      this.batches.push(batch);
      this.vertices += batch.xyz.length / 3;
    }

    get empty() {
      return this.batches.length === 0;
    }

    trace(ctx, view, side, frame, minStep) {
      for (const { xyz, starts } of this.batches) {
        for (let r = 0; r + 1 < starts.length; r++) {
          traceRing(ctx, xyz, starts[r], starts[r + 1], view, side, frame, minStep);
        }
      }
    }
  }

  const nextFrame =
    typeof requestAnimationFrame === "function"
      ? (callback) => requestAnimationFrame(callback)
      : (callback) => setTimeout(callback, 16);

  class Globe {
    constructor(canvas, lon, lat, onDrawn) {
      this.canvas = canvas;
      this.view = new View(lon, lat);
      this.size = canvas.width;
      this.scale = 1;
      this.sets = { outline: new RingSet(), whole: new RingSet() };
      this.moving = false;
      this.showBack = true;
      this.restTimer = 0;
      this.frameRequested = false;
      this.onDrawn = onDrawn;
    }

    // A set's rings anew: a whole set is shown only once all of it has come (`complete`).
    replace(which, set) {
      this.sets[which] = set;
      this.requestDraw();
    }

    clear() {
      this.sets = { outline: new RingSet(), whole: new RingSet() };
      this.requestDraw();
    }

    resize(size, scale) {
      this.size = Math.max(1, Math.round(size));
      this.scale = scale;
      this.requestDraw();
    }

    // Whether the far side's land shows through the sea.
    setBack(shown) {
      this.showBack = shown;
      this.requestDraw();
    }

    setView(lon, lat) {
      this.view = new View(lon, lat);
      this.moving = true;
      clearTimeout(this.restTimer);
      this.restTimer = setTimeout(() => {
        this.moving = false;
        this.requestDraw();
      }, REST_MILLISECONDS);
      this.requestDraw();
    }

    requestDraw() {
      if (!this.frameRequested) {
        this.frameRequested = true;
        nextFrame(() => {
          this.frameRequested = false;
          this.draw();
        });
      }
    }

    // Which set a frame draws: the whole once there is one, unless it is too large to draw
    // while the view moves.
    chosenSet() {
      const { outline, whole } = this.sets;
      if (whole.empty) {
        return "outline";
      }
      if (this.moving && whole.vertices > FLUID_VERTICES && !outline.empty) {
        return "outline";
      }
      return "whole";
    }

    // Draws the chosen set. A large set's paths are built in slices of a few milliseconds,
    // between which the worker takes its messages: the outline stays on the canvas meanwhile,
    // and a new view or new data abandons the building (the browser spends microseconds on
    // every segment added to a path, seconds for millions).
    draw() {
      const canvas = this.canvas;
      const size = this.size;
      if (canvas.width !== size || canvas.height !== size) {
        canvas.width = size;
        canvas.height = size;
      }
      const frame = { cx: size / 2, cy: size / 2, r: size / 2 - MARGIN * this.scale };
      const which = this.chosenSet();
      const set = this.sets[which];
      const token = {};
      this.building = token;
      // A device pixel (half of one for small sets), in globe radii: finer detail does not
      // show.
      const large = set.vertices > FLUID_VERTICES;
      const minStep = (large ? 1 : 0.5) / frame.r;
      const back = new Path2D();
      const front = new Path2D();
      const view = this.view;
      const paint = () => this.paint(frame, view, back, front, set.empty ? "empty" : which);
      const showBack = this.showBack;
      if (!large) {
        if (showBack) set.trace(back, view, -1, frame, minStep);
        set.trace(front, view, 1, frame, minStep);
        paint();
        return;
      }
      if (!this.sets.outline.empty && which === "whole") {
        this.paintSet("outline", frame, view);
      }
      const batches = set.batches.slice();
      let next = 0;
      const slice = () => {
        if (this.building !== token) {
          return;
        }
        const until = performance.now() + SLICE_MILLISECONDS;
        while (next < batches.length && performance.now() < until) {
          const batch = new RingSet();
          batch.add(batches[next++]);
          if (showBack) batch.trace(back, view, -1, frame, minStep);
          batch.trace(front, view, 1, frame, minStep);
        }
        if (next < batches.length) {
          setTimeout(slice, 0);
        } else {
          paint();
        }
      };
      slice();
    }

    // Draws a small set at once.
    paintSet(which, frame, view) {
      const set = this.sets[which];
      const minStep = 1 / frame.r;
      const back = new Path2D();
      const front = new Path2D();
      if (this.showBack) set.trace(back, view, -1, frame, minStep);
      set.trace(front, view, 1, frame, minStep);
      this.paint(frame, view, back, front, which);
    }

    paint(frame, view, back, front, which) {
      const ctx = this.canvas.getContext("2d");
      const scale = this.scale;
      ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
      // With the far side hidden its path is empty, and the sea is the veil alone: the colour
      // it has wherever no land lies behind it.
      ctx.fillStyle = COLOURS.back;
      ctx.fill(back, "evenodd");

      ctx.beginPath();
      ctx.arc(frame.cx, frame.cy, frame.r, 0, TAU);
      ctx.fillStyle = COLOURS.veil;
      ctx.fill();

      ctx.beginPath();
      graticule(ctx, view, frame);
      ctx.strokeStyle = COLOURS.graticule;
      ctx.lineWidth = 0.5 * scale;
      ctx.stroke();

      ctx.fillStyle = COLOURS.front;
      ctx.fill(front, "evenodd");
      ctx.strokeStyle = COLOURS.coast;
      ctx.lineWidth = 0.6 * scale;
      ctx.lineJoin = "round";
      ctx.stroke(front);

      ctx.beginPath();
      ctx.arc(frame.cx, frame.cy, frame.r, 0, TAU);
      ctx.strokeStyle = COLOURS.rim;
      ctx.lineWidth = 1.2 * scale;
      ctx.stroke();
      this.onDrawn(which, view);
    }
  }

  // The globe's side of the messages: the page's (init, resize, view, clear, source) and, on
  // each source's port, batches of rings ending with { type: "end" }. A source replaces the
  // set it names: the outline grows as its batches come, the whole is shown once complete.
  class GlobeHost {
    constructor(send) {
      this.send = send;
      this.globe = null;
      this.generation = 0;
    }

    // Every message of the page carries a revision, echoed with each drawing, so that the page
    // knows which drawings show what it last asked for.
    handle(message) {
      this.revision = message.revision;
      if (message.type === "init") {
        this.globe = new Globe(message.canvas, message.lon, message.lat, (which, view) =>
          this.send({ type: "drawn", which, lon: view.lon, lat: view.lat, revision: this.revision }),
        );
        this.globe.showBack = message.back !== false;
        this.globe.resize(message.size, message.scale);
      } else if (message.type === "resize") {
        this.globe.resize(message.size, message.scale);
      } else if (message.type === "view") {
        this.globe.setView(message.lon, message.lat);
      } else if (message.type === "back") {
        this.globe.setBack(message.shown);
      } else if (message.type === "clear") {
        this.generation += 1;
        this.globe.clear();
      } else if (message.type === "source") {
        this.listen(message.port, message.which);
      }
    }

    listen(port, which) {
      const generation = this.generation;
      const set = new RingSet();
      if (which === "outline") {
        this.globe.replace("outline", set);
      }
      port.onmessage = (event) => {
        if (generation !== this.generation) {
          port.close();
          return;
        }
        if (event.data.type === "rings") {
          set.add(event.data);
          if (which === "outline") this.globe.requestDraw();
        } else if (event.data.type === "end") {
          port.close();
          if (which === "whole") this.globe.replace("whole", set);
        }
      };
    }
  }

  return { Globe, GlobeHost };
})();
