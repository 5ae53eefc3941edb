"""unit_vectors bit for bit against the library's to_unit_vector, called vertex by vertex
through the extension's test helper; the east limit and the wrap; every layout of input it
takes, and each argument it refuses with its exception; two threads at once."""

import threading

import numpy as np
import pytest

import lurvo
from lurvo import _lurvo

INPUTS = ["land-110m.b", "synthetic_islands.b", "extreme"]


def reference_bits(longitudes, latitudes, wrap_flag, east_limit) -> np.ndarray:
    return np.array(
        [
            _lurvo._to_unit_vector_bits(int(lon), int(lat), wrap_flag, east_limit)
            for lon, lat in zip(longitudes, latitudes)
        ],
        dtype=np.uint64,
    ).reshape(-1, 3)


@pytest.mark.parametrize("name", INPUTS)
def test_every_vertex_is_the_librarys_bits(name, inputs):
    for polygon in lurvo.iter_polygons(inputs[name]):
        args = (polygon.longitudes, polygon.latitudes, polygon.wrap_flag, polygon.east_limit)
        vectors = lurvo.unit_vectors(*args)
        assert vectors.dtype == np.float64 and vectors.shape == (len(polygon.longitudes), 3)
        assert vectors.flags.c_contiguous
        np.testing.assert_array_equal(vectors.view(np.uint64), reference_bits(*args))


def test_random_vertices_under_both_limits_and_flags():
    rng = np.random.default_rng(20260101)
    longitudes = rng.integers(-(2**31), 2**31, 50_000, dtype=np.int64).astype(np.int32)
    latitudes = rng.integers(-(2**31), 2**31, 50_000, dtype=np.int64).astype(np.int32)
    for wrap_flag in (0, 1, -32768):
        for limit in (lurvo.FIRST_EAST_LIMIT, lurvo.LATER_EAST_LIMIT, -(2**31), 2**31 - 1):
            args = (longitudes, latitudes, wrap_flag, limit)
            bits = lurvo.unit_vectors(*args).view(np.uint64)
            np.testing.assert_array_equal(bits, reference_bits(*args))


# (longitude, latitude, wrap_flag, east_limit): the document's texts of x, y, z.
KNOWN = [
    ((45_000_000, 45_000_000, 0, lurvo.FIRST_EAST_LIMIT), ("0.50000", "0.50000", "0.70711")),
    ((0, 0, 0, lurvo.FIRST_EAST_LIMIT), ("1.00000", "0.00000", "0.00000")),
    ((0, 90_000_000, 0, lurvo.FIRST_EAST_LIMIT), ("0.00000", "0.00000", "1.00000")),
    ((-90_000_000, -45_000_000, 1, lurvo.LATER_EAST_LIMIT), ("0.00000", "-0.70711", "-0.70711")),
    # The wrap: beyond the limit and flagged, a longitude turns by -360 degrees; at the limit,
    # or unflagged, it stays. 270 degrees gives x of -1.8e-16 unwrapped, 6.1e-17 wrapped.
    ((270_000_000, 0, 1, lurvo.FIRST_EAST_LIMIT), ("-0.00000", "-1.00000", "0.00000")),
    ((270_000_000, 0, 1, lurvo.LATER_EAST_LIMIT), ("0.00000", "-1.00000", "0.00000")),
    ((270_000_000, 0, 0, lurvo.LATER_EAST_LIMIT), ("-0.00000", "-1.00000", "0.00000")),
]


@pytest.mark.parametrize("args, texts", KNOWN, ids=[str(args) for args, _ in KNOWN])
def test_known_vertices(args, texts):
    longitude, latitude, wrap_flag, east_limit = args
    vector = lurvo.unit_vectors([longitude], [latitude], wrap_flag, east_limit)
    assert tuple(lurvo.format_coordinates(vector)) == texts


LONGITUDES = np.array([-(2**31), -180_000_000, -1, 0, 1, 179_999_999, 270_000_001, 2**31 - 1])
LATITUDES = np.array([2**31 - 1, 90_000_000, 1, 0, -1, -45_000_000, -90_000_000, -(2**31)])

# Every layout that must give the same rows as plain C-contiguous int32 arrays.
LAYOUTS = {
    "int64": lambda a: a.astype(np.int64),
    "big-endian int32": lambda a: a.astype(">i4"),
    "lists": lambda a: a.tolist(),
    "tuples": lambda a: tuple(a.tolist()),
    "lists of NumPy integers": lambda a: list(a.astype(np.int64)),
    "every second of a longer array": lambda a: np.repeat(a, 2)[::2],
    "reversed twice": lambda a: a[::-1].copy()[::-1],
    "a column of a 2-D array": lambda a: np.stack([a, a], axis=1)[:, 1],
    "object array": lambda a: a.astype(object),
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_any_integer_layout_gives_the_same_rows(layout):
    plain = lurvo.unit_vectors(LONGITUDES.astype(np.int32), LATITUDES.astype(np.int32), 1, 0)
    shaped = LAYOUTS[layout]
    given = lurvo.unit_vectors(shaped(LONGITUDES), shaped(LATITUDES), 1, 0)
    assert given.tobytes() == plain.tobytes()


@pytest.mark.parametrize(
    "dtype", [np.int8, np.uint8, np.int16, np.uint16, np.uint32, np.uint64, np.intp]
)
def test_small_and_unsigned_integers(dtype):
    values = np.array([0, 1, 100, 127], dtype=dtype)
    got = lurvo.unit_vectors(values, values[::-1], 0, lurvo.FIRST_EAST_LIMIT)
    want = lurvo.unit_vectors(
        values.astype(np.int32), values[::-1].astype(np.int32), 0, lurvo.FIRST_EAST_LIMIT
    )
    assert got.tobytes() == want.tobytes()


@pytest.mark.parametrize(
    "empty", [[], (), np.array([], dtype=np.int32), np.empty(0, dtype=np.int64)]
)
def test_empty_input_gives_an_empty_array(empty):
    vectors = lurvo.unit_vectors(empty, empty, 0, 0)
    assert vectors.shape == (0, 3) and vectors.dtype == np.float64


OK = np.array([1, 2, 3], dtype=np.int32)

# (longitudes, latitudes, wrap_flag, east_limit): the exception.
REFUSED = {
    "float longitudes": ((np.array([1.0, 2.0, 3.0]), OK, 0, 0), TypeError),
    "float latitudes": ((OK, np.array([1.0, 2.0, 3.0], dtype=np.float32), 0, 0), TypeError),
    "a float in a list": (([1, 2.5, 3], OK, 0, 0), TypeError),
    "an empty float array": ((np.array([]), np.array([]), 0, 0), TypeError),
    "booleans": ((np.array([True, False, True]), OK, 0, 0), TypeError),
    "strings": ((["1", "2", "3"], OK, 0, 0), TypeError),
    "None": ((None, OK, 0, 0), TypeError),
    "complex": ((OK + 0j, OK, 0, 0), TypeError),
    "2^31 in int64": ((np.array([1, 2**31, 3]), OK, 0, 0), OverflowError),
    "-2^31 - 1 in int64": ((OK, np.array([1, -(2**31) - 1, 3]), 0, 0), OverflowError),
    "2^31 in uint32": ((np.array([0, 2**31, 0], dtype=np.uint32), OK, 0, 0), OverflowError),
    "2^63 in a list": (([0, 2**63, 0], OK, 0, 0), OverflowError),
    "-1 and 2^63 in a list": (([-1, 2**63, 0], OK, 0, 0), OverflowError),
    "2^80 in a list": (([0, 2**80, 0], OK, 0, 0), OverflowError),
    "lengths 3 and 2": ((OK, OK[:2], 0, 0), ValueError),
    "a 2-D array": ((OK.reshape(1, 3), OK, 0, 0), ValueError),
    "a scalar": ((5, OK, 0, 0), ValueError),
    "wrap_flag 2^15": ((OK, OK, 2**15, 0), OverflowError),
    "wrap_flag -2^15 - 1": ((OK, OK, -(2**15) - 1, 0), OverflowError),
    "wrap_flag 1.0": ((OK, OK, 1.0, 0), TypeError),
    "wrap_flag None": ((OK, OK, None, 0), TypeError),
    "east_limit 2^31": ((OK, OK, 0, 2**31), OverflowError),
    "east_limit 1.8e8": ((OK, OK, 0, 1.8e8), TypeError),
}


@pytest.mark.parametrize("name", REFUSED)
def test_each_bad_argument_has_its_exception(name):
    args, exception = REFUSED[name]
    with pytest.raises(exception):
        lurvo.unit_vectors(*args)


def test_flags_and_limits_at_their_bounds_are_taken():
    for wrap_flag, east_limit in ((-(2**15), -(2**31)), (2**15 - 1, 2**31 - 1), (True, 0)):
        got = lurvo.unit_vectors(OK, OK, wrap_flag, east_limit)
        want = [_lurvo._to_unit_vector_bits(v, v, int(wrap_flag), east_limit) for v in OK.tolist()]
        assert got.view(np.uint64).tolist() == [list(bits) for bits in want]


def test_two_threads_at_once_give_the_same_arrays():
    rng = np.random.default_rng(7)
    longitudes = rng.integers(-180_000_000, 360_000_000, 2_000_000).astype(np.int32)
    latitudes = rng.integers(-90_000_000, 90_000_000, 2_000_000).astype(np.int32)
    alone = lurvo.unit_vectors(longitudes, latitudes, 1, lurvo.LATER_EAST_LIMIT)
    results = [None, None]
    start = threading.Barrier(2)

    def compute(slot: int) -> None:
        start.wait()
        results[slot] = lurvo.unit_vectors(longitudes, latitudes, 1, lurvo.LATER_EAST_LIMIT)

    threads = [threading.Thread(target=compute, args=(slot,)) for slot in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for result in results:
        assert result.tobytes() == alone.tobytes()
