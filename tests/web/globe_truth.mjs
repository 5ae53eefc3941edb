// What a globe of a shoreline document must show, worked out from the document's unit vectors
// alone and independently of both renderers (web/globe.js, tools/render_svg.py): for a pixel of
// an orthographic view, the points of the sphere under it (the near one and, seen through the
// globe, the far one), whether each is land, and whether the pixel lies too near an edge, the
// horizon or a graticule line for its colour to be certain.
//
//   const land = new Land(readRings(xmlText));
//   const view = new View(10, 35);
//   const truth = expectedPixels(land, view, { size: 640, margin: 2, step: 8, back: true });
//   // truth[k]: { x, y, expected: "near" | "far" | "sea" | null (uncertain) }
//
// Land is what the renderers fill: a polygon's inside is the smaller of the two regions its
// ring divides the sphere into (no land covers half the globe), and rings combine even-odd, so
// a lake, or the overlap of two polygons, is sea. Edges are great-circle arcs.

const DEGREE = Math.PI / 180;

const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a, b) => [
  a[1] * b[2] - a[2] * b[1],
  a[2] * b[0] - a[0] * b[2],
  a[0] * b[1] - a[1] * b[0],
];
const normalized = (a) => {
  const length = Math.hypot(a[0], a[1], a[2]);
  return [a[0] / length, a[1] / length, a[2] / length];
};
const angleBetween = (a, b) => Math.atan2(Math.hypot(...cross(a, b)), dot(a, b));

export function unitVector(lonDegrees, latDegrees) {
  const lon = lonDegrees * DEGREE;
  const lat = latDegrees * DEGREE;
  return [Math.cos(lat) * Math.cos(lon), Math.cos(lat) * Math.sin(lon), Math.sin(lat)];
}

// The document's polygons as rings of unit vectors: the points' five-decimal values, made unit
// length again (they lie up to 1e-5 off the sphere). Polygons of fewer than three points bound
// no region and are left out.
export function readRings(xml) {
  const rings = [];
  for (const polygon of xml.split("<polygon>").slice(1)) {
    const ring = [];
    for (const match of polygon.matchAll(/<point x="([^"]+)" y="([^"]+)" z="([^"]+)"\/>/g)) {
      ring.push(normalized([Number(match[1]), Number(match[2]), Number(match[3])]));
    }
    if (ring.length >= 3) rings.push(ring);
  }
  return rings;
}

// Whether the arcs a-b and c-d cross at a point inside both (a crossing at an end point, which
// only a grid point exactly on a vertex would meet, counts as none).
function arcsCross(ab, a, b, c, d, cd) {
  const acb = -dot(ab, c);
  const bda = dot(ab, d);
  if (acb * bda <= 0) return false;
  const cbd = -dot(cd, b);
  const dac = dot(cd, a);
  return acb * cbd > 0 && acb * dac > 0;
}

// Six points spread over the sphere, turned away from the axes so that none lies on a pole or a
// meridian that a file may hold vertices on: every point of the sphere is within 55 degrees of
// one of them.
const REFERENCES = (() => {
  const turn = (p) => {
    // Rotations by 0.3, 0.7 and 1.1 radians about x, y and z.
    let [x, y, z] = p;
    [y, z] = [y * Math.cos(0.3) - z * Math.sin(0.3), y * Math.sin(0.3) + z * Math.cos(0.3)];
    [x, z] = [x * Math.cos(0.7) + z * Math.sin(0.7), -x * Math.sin(0.7) + z * Math.cos(0.7)];
    [x, y] = [x * Math.cos(1.1) - y * Math.sin(1.1), x * Math.sin(1.1) + y * Math.cos(1.1)];
    return [x, y, z];
  };
  return [[1, 0, 0], [-1, 0, 0], [0, 1, 0], [0, -1, 0], [0, 0, 1], [0, 0, -1]].map(turn);
})();

// One ring: its vertices, its edges' great-circle normals, the smallest-known cap that holds it
// (centre and angular radius) and, for each reference point, whether that point is inside.
class Ring {
  constructor(points) {
    this.points = points;
    this.normals = points.map((a, i) => cross(a, points[(i + 1) % points.length]));
    this.unitNormals = this.normals.map((n) => {
      const length = Math.hypot(n[0], n[1], n[2]);
      return length > 0 ? [n[0] / length, n[1] / length, n[2] / length] : null;
    });
    const sum = points.reduce((s, p) => [s[0] + p[0], s[1] + p[1], s[2] + p[2]], [0, 0, 0]);
    this.centre = Math.hypot(...sum) > 1e-9 ? normalized(sum) : [1, 0, 0];
    this.radius = Math.max(...points.map((p) => angleBetween(p, this.centre)));
    this.insideReferences = this.classifyReferences();
  }

  // The parity of the ring's edges crossed on the arc from `from` to `to`.
  crossings(from, to) {
    const path = cross(from, to);
    const n = this.points.length;
    let odd = false;
    for (let i = 0; i < n; i++) {
      const a = this.points[i];
      const b = this.points[(i + 1) % n];
      if (arcsCross(this.normals[i], a, b, from, to, path)) odd = !odd;
    }
    return odd;
  }

  // Which reference points are inside. A ring within a cap of less than a hemisphere has the
  // point opposite the cap's centre outside (in the larger region); a larger ring is decided by
  // counting, among points spread evenly over the sphere, those on each side.
  classifyReferences() {
    const away = this.centre.map((c) => -c);
    let awayInside = false;
    if (this.radius >= Math.PI / 2 - 1e-6) {
      const count = 2000;
      let sameSide = 0;
      for (let k = 0; k < count; k++) {
        // A Fibonacci lattice: latitude by equal areas, longitude by the golden angle.
        const z = 1 - (2 * k + 1) / count;
        const r = Math.sqrt(1 - z * z);
        const lon = k * Math.PI * (3 - Math.sqrt(5));
        const q = [r * Math.cos(lon), r * Math.sin(lon), z];
        if (!this.crossingsVia(away, q)) sameSide += 1;
      }
      awayInside = sameSide < count / 2;
    }
    return REFERENCES.map((reference) => this.crossingsVia(away, reference) !== awayInside);
  }

  // Crossing parity from `from` to `to` by way of a point at right angles to both when they lie
  // far apart, so that no arc is close to half a turn (whose great circle would be ill-defined).
  crossingsVia(from, to) {
    if (dot(from, to) > -0.5) return this.crossings(from, to);
    let side = cross(from, to);
    if (Math.hypot(...side) < 1e-6) side = cross(from, Math.abs(from[0]) < 0.9 ? [1, 0, 0] : [0, 1, 0]);
    const middle = normalized(side);
    return this.crossings(from, middle) !== this.crossings(middle, to);
  }

  // Whether `p` is inside; `nearest` is the reference point nearest `p`.
  contains(p, nearest) {
    if (this.radius < Math.PI / 2 - 1e-6 && angleBetween(p, this.centre) > this.radius + 1e-9) {
      return false;
    }
    return this.crossings(REFERENCES[nearest], p) !== this.insideReferences[nearest];
  }

  // Whether some point of the ring's edges lies within `limit` radians of `p`.
  near(p, limit) {
    // A cap of less than a hemisphere holds the arcs between its points too.
    if (this.radius < Math.PI / 2 - 1e-6 && angleBetween(p, this.centre) > this.radius + limit) {
      return false;
    }
    const sinLimit = Math.sin(limit);
    const cosLimit = Math.cos(limit);
    const n = this.points.length;
    for (let i = 0; i < n; i++) {
      const a = this.points[i];
      if (dot(a, p) >= cosLimit) return true;
      const normal = this.unitNormals[i];
      if (normal === null || Math.abs(dot(normal, p)) >= sinLimit) continue;
      // Within the band about the edge's great circle: near the edge when p's foot on the
      // circle lies between a and b.
      const b = this.points[(i + 1) % n];
      if (dot(cross(a, p), normal) > 0 && dot(cross(p, b), normal) > 0) return true;
    }
    return false;
  }
}

export class Land {
  constructor(rings) {
    this.rings = rings.map((points) => new Ring(points));
  }

  // Whether `p` is land: inside an odd number of rings.
  contains(p) {
    let nearest = 0;
    for (let k = 1; k < REFERENCES.length; k++) {
      if (dot(REFERENCES[k], p) > dot(REFERENCES[nearest], p)) nearest = k;
    }
    let odd = false;
    for (const ring of this.rings) {
      if (ring.contains(p, nearest)) odd = !odd;
    }
    return odd;
  }

  nearEdge(p, limit) {
    return this.rings.some((ring) => ring.near(p, limit));
  }
}

// The orthographic view from above (lon, lat) in degrees, as both renderers set it up: screen
// axes east and north, and the direction toward the viewer.
export class View {
  constructor(lon, lat) {
    this.lon = lon;
    this.lat = lat;
    const l = lon * DEGREE;
    const b = lat * DEGREE;
    this.toward = unitVector(lon, lat);
    this.east = [-Math.sin(l), Math.cos(l), 0];
    this.north = [-Math.sin(b) * Math.cos(l), -Math.sin(b) * Math.sin(l), Math.cos(b)];
  }

  // The points under screen position (u, v), in globe radii: on the near side and on the far.
  under(u, v) {
    const t = Math.sqrt(Math.max(0, 1 - u * u - v * v));
    const at = (depth) => [0, 1, 2].map((i) => u * this.east[i] + v * this.north[i] + depth * this.toward[i]);
    return { near: at(t), far: at(-t), depth: t };
  }
}

// Angular distance from p to the nearest line of the renderers' graticule: meridians every 30
// degrees, parallels every 30 degrees between the poles.
function graticuleDistance(p) {
  const lon = Math.atan2(p[1], p[0]);
  const lat = Math.asin(Math.max(-1, Math.min(1, p[2])));
  const step = 30 * DEGREE;
  const meridian = Math.round(lon / step) * step;
  const toMeridian = Math.asin(Math.abs(-Math.sin(meridian) * p[0] + Math.cos(meridian) * p[1]));
  const parallel = Math.max(-2, Math.min(2, Math.round(lat / step))) * step;
  return Math.min(toMeridian, Math.abs(lat - parallel));
}

// The expected class of every `step`-th pixel (from `step / 2`) of a `size`-pixel square globe
// whose radius is size / 2 - margin: "near" (land facing the viewer), "far" (land of the far
// side through the sea, when `back`), "sea", or null where the pixel lies within `tolerance`
// pixels of an edge of land on a side it shows, of the horizon, or of a graticule line over the
// sea. A distance on the sphere shrinks on the screen by at most the depth of its point, so an
// angle of tolerance / (radius * depth) is as near as a pixel may be.
export function expectedPixels(land, view, { size, margin, step, back, tolerance = 2.5 }) {
  const centre = size / 2;
  const radius = size / 2 - margin;
  const pixels = [];
  for (let y = Math.floor(step / 2); y < size; y += step) {
    for (let x = Math.floor(step / 2); x < size; x += step) {
      const u = (x + 0.5 - centre) / radius;
      const v = (centre - (y + 0.5)) / radius;
      const fromCentre = Math.hypot(u, v);
      if ((1 - fromCentre) * radius < tolerance) {
        if (fromCentre > 1 + tolerance / radius) pixels.push({ x, y, expected: "outside" });
        continue;
      }
      const { near, far, depth } = view.under(u, v);
      const limit = Math.min(0.5, tolerance / (radius * depth));
      let expected;
      if (land.contains(near)) {
        expected = "near";
      } else if (back && land.contains(far)) {
        expected = "far";
      } else {
        expected = "sea";
      }
      const uncertain =
        land.nearEdge(near, limit) ||
        (expected !== "near" && back && land.nearEdge(far, limit)) ||
        (expected !== "near" && graticuleDistance(near) < limit);
      pixels.push({ x, y, expected: uncertain ? null : expected });
    }
  }
  return pixels;
}
