// The orthographic globe: the polygons' unit vectors seen from far away above a point, the
// near side filled green, the far side faint through a translucent sea, as
// tools/render_svg.py draws the README's pictures.
//
//   const globe = new Globe(canvas);          // seen from above 10° E, 35° N
//   globe.setPolygons(rings, "outline");      // rings: Float32Array each, x y z per vertex
//   globe.setPolygons(rings, "whole");        // the whole data, drawn when the view rests
//   globe.turn(-10, 0);                       // ten degrees of longitude westward
//
// Screen coordinates (u, v) are in globe radii, u to the right (east), v up (north). Each ring
// is clipped to the hemisphere facing the viewer: its visible runs, closed along the horizon.
// A ring's inside is the smaller of the two regions it bounds (no land covers half the globe),
// so each is oriented once with that inside on its left.
"use strict";

const Globe = (() => {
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

  // The area (steradians, in [0, 4 pi)) on the left of the ring's direction, seen from outside:
  // the signed solid angles of the triangles from a reference point to each edge, summed.
  function leftSideArea(ring) {
    const n = ring.length / 3;
    let sx = 0;
    let sy = 0;
    let sz = 0;
    for (let i = 0; i < ring.length; i += 3) {
      sx += ring[i];
      sy += ring[i + 1];
      sz += ring[i + 2];
    }
    const length = Math.hypot(sx, sy, sz);
    const [rx, ry, rz] = length > 1e-9 ? [sx / length, sy / length, sz / length] : [1, 0, 0];
    let area = 0;
    for (let i = 0; i < n; i++) {
      const a = 3 * i;
      const b = 3 * ((i + 1) % n);
      const ax = ring[a];
      const ay = ring[a + 1];
      const az = ring[a + 2];
      const bx = ring[b];
      const by = ring[b + 1];
      const bz = ring[b + 2];
      const numerator =
        rx * (ay * bz - az * by) + ry * (az * bx - ax * bz) + rz * (ax * by - ay * bx);
      const denominator =
        1 + (rx * ax + ry * ay + rz * az) + (ax * bx + ay * by + az * bz) +
        (bx * rx + by * ry + bz * rz);
      area += 2 * Math.atan2(numerator, denominator);
    }
    return ((area % (2 * TAU)) + 2 * TAU) % (2 * TAU);
  }

  // The ring, reversed if need be, so that its smaller side lies on its left.
  function insideOnLeft(ring) {
    if (ring.length < 9 || leftSideArea(ring) <= TAU) {
      return ring;
    }
    const reversed = new Float32Array(ring.length);
    const n = ring.length / 3;
    for (let i = 0; i < n; i++) {
      reversed.set(ring.subarray(3 * (n - 1 - i), 3 * (n - i)), 3 * i);
    }
    return reversed;
  }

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

  // Appends to the canvas path the ring's loops in the hemisphere on `side` (+1 facing the
  // viewer, -1 away), edges as lines and horizon stretches as rim arcs: counterclockwise on the
  // screen for the near side, clockwise for the far side, which is seen mirrored through the
  // globe. Points that fall within `minStep` (in globe radii) of the last one drawn are skipped.
  function traceRing(ctx, ring, view, side, frame, minStep) {
    const [tx, ty, tz] = view.toward;
    const [ex, ey, ez] = view.east;
    const [nx, ny, nz] = view.north;
    const n = ring.length / 3;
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

  class Globe {
    constructor(canvas, lon = 10, lat = 35) {
      this.canvas = canvas;
      this.view = new View(lon, lat);
      this.sets = { outline: [], whole: [] };
      this.vertices = { outline: 0, whole: 0 };
      this.moving = false;
      this.restTimer = 0;
      this.frameRequest = 0;
      this.onViewChange = () => {};
    }

    // The rings to draw as the outline (decimated, while converting or moving) or the whole.
    setPolygons(rings, which) {
      this.sets[which] = rings.map(insideOnLeft);
      this.vertices[which] = rings.reduce((sum, ring) => sum + ring.length / 3, 0);
      this.requestDraw();
    }

    addPolygons(rings, which) {
      for (const ring of rings) {
        this.sets[which].push(insideOnLeft(ring));
        this.vertices[which] += ring.length / 3;
      }
      this.requestDraw();
    }

    clear() {
      this.sets = { outline: [], whole: [] };
      this.vertices = { outline: 0, whole: 0 };
      this.requestDraw();
    }

    // Turns the view by degrees: east is positive longitude, north positive latitude (the
    // latitude stays within the poles).
    turn(dLon, dLat) {
      this.setView(this.view.lon + dLon, this.view.lat + dLat);
    }

    setView(lon, lat) {
      const wrapped = ((((lon + 180) % 360) + 360) % 360) - 180;
      this.view = new View(wrapped, Math.max(-90, Math.min(90, lat)));
      this.moving = true;
      clearTimeout(this.restTimer);
      this.restTimer = setTimeout(() => {
        this.moving = false;
        this.requestDraw();
      }, REST_MILLISECONDS);
      this.onViewChange(this.view);
      this.requestDraw();
    }

    requestDraw() {
      if (this.frameRequest === 0) {
        this.frameRequest = requestAnimationFrame(() => {
          this.frameRequest = 0;
          this.draw();
        });
      }
    }

    // Which set a frame draws: the whole once there is one, unless it is too large to draw
    // while the view moves.
    chosenSet() {
      if (this.sets.whole.length === 0) {
        return "outline";
      }
      if (this.moving && this.vertices.whole > FLUID_VERTICES && this.sets.outline.length > 0) {
        return "outline";
      }
      return "whole";
    }

    draw() {
      const canvas = this.canvas;
      const scale = window.devicePixelRatio || 1;
      const cssSize = canvas.clientWidth;
      const size = Math.max(1, Math.round(cssSize * scale));
      if (canvas.width !== size || canvas.height !== size) {
        canvas.width = size;
        canvas.height = size;
      }
      const ctx = canvas.getContext("2d");
      const frame = { cx: size / 2, cy: size / 2, r: size / 2 - MARGIN * scale };
      const which = this.chosenSet();
      const rings = this.sets[which];
      // Half a device pixel, in globe radii: finer detail does not show.
      const minStep = 0.5 / frame.r;
      ctx.clearRect(0, 0, size, size);

      ctx.beginPath();
      for (const ring of rings) traceRing(ctx, ring, this.view, -1, frame, minStep);
      ctx.fillStyle = COLOURS.back;
      ctx.fill("evenodd");

      ctx.beginPath();
      ctx.arc(frame.cx, frame.cy, frame.r, 0, TAU);
      ctx.fillStyle = COLOURS.veil;
      ctx.fill();

      ctx.beginPath();
      graticule(ctx, this.view, frame);
      ctx.strokeStyle = COLOURS.graticule;
      ctx.lineWidth = 0.5 * scale;
      ctx.stroke();

      ctx.beginPath();
      for (const ring of rings) traceRing(ctx, ring, this.view, 1, frame, minStep);
      ctx.fillStyle = COLOURS.front;
      ctx.fill("evenodd");
      ctx.strokeStyle = COLOURS.coast;
      ctx.lineWidth = 0.6 * scale;
      ctx.lineJoin = "round";
      ctx.stroke();

      ctx.beginPath();
      ctx.arc(frame.cx, frame.cy, frame.r, 0, TAU);
      ctx.strokeStyle = COLOURS.rim;
      ctx.lineWidth = 1.2 * scale;
      ctx.stroke();
      canvas.dataset.drawn = rings.length === 0 ? "empty" : which;
    }
  }

  return Globe;
})();
