// The value that the conversion run hands the writer for every vertex, on its own so that the
// writer names it without the geometry that makes it (app/unit_vector.h).
#pragma once

namespace lurvo {

// A point on the unit sphere; every component lies within [-1, 1].
struct UnitVector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

}  // namespace lurvo
