// Polygons as the globe takes them: rings of unit vectors gathered into batches, each ring
// oriented so that its inside, the smaller of the two regions it bounds (no land covers half
// the globe), lies on its left seen from outside the sphere. Loaded by the worker that reads
// the polygons (importScripts); defines self.RingBatcher.
//
//   const batcher = new RingBatcher(1 << 16, (batch) => port.postMessage(batch, [...]));
//   batcher.add(xyz);      // a Float64Array, x y z per vertex
//   batcher.flush();       // { type: "rings", xyz: Float32Array, starts: Uint32Array }
"use strict";

(function (scope) {
  const TAU = 2 * Math.PI;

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
    const rx = length > 1e-9 ? sx / length : 1;
    const ry = length > 1e-9 ? sy / length : 0;
    const rz = length > 1e-9 ? sz / length : 0;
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

  class RingBatcher {
    // Hands each batch of about `batchVertices` vertices to `send`.
    constructor(batchVertices, send) {
      this.capacity = batchVertices;
      this.send = send;
      this.reset(batchVertices);
    }

    reset(vertices) {
      this.xyz = new Float32Array(3 * vertices);
      this.starts = [0];
      this.used = 0;
    }

    add(ring) {
      const n = ring.length / 3;
      if (n === 0) {
        return;
      }
      if (this.used + n > this.xyz.length / 3) {
        this.flush();
        if (n > this.xyz.length / 3) {
          this.reset(n);
        }
      }
      const reversed = n >= 3 && leftSideArea(ring) > TAU;
      const at = 3 * this.used;
      if (reversed) {
        for (let i = 0; i < n; i++) {
          const from = 3 * (n - 1 - i);
          this.xyz[at + 3 * i] = ring[from];
          this.xyz[at + 3 * i + 1] = ring[from + 1];
          this.xyz[at + 3 * i + 2] = ring[from + 2];
        }
      } else {
        this.xyz.set(ring, at);
      }
      this.used += n;
      this.starts.push(this.used);
    }

    flush() {
      if (this.used > 0) {
        const batch = {
          type: "rings",
          xyz: this.xyz.slice(0, 3 * this.used),
          starts: Uint32Array.from(this.starts),
        };
        this.send(batch, [batch.xyz.buffer, batch.starts.buffer]);
      }
      this.reset(this.capacity);
    }
  }

  scope.RingBatcher = RingBatcher;
  scope.leftSideArea = leftSideArea;
})(self);
