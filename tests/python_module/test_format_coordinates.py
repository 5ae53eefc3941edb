"""format_coordinates: the document's number text of each value, from the library."""

import numpy as np
import pytest

import lurvo

# value: its text, the two roundings' cases from the number format's own examples and beyond.
TEXTS = {
    1.0: "1.00000",
    -1.0: "-1.00000",
    0.0: "0.00000",
    -0.0: "0.00000",
    -1e-9: "-0.00000",
    0.999996: "1.00000",
    -0.999996: "-1.00000",
    0.015625: "0.01563",  # an exact half: away from zero, where one rounding to even gives 0.01562
    -0.015625: "-0.01563",
    0.123455: "0.12346",  # 4.7e-18 below the half, which its 17 digits round up to
    0.000005: "0.00001",
    0.0000049999999999: "0.00000",
    5e-324: "0.00000",
    123456.789: "123456.78900",
    1e17: "100000000000000000.00000",
    float("inf"): "inf",
    float("-inf"): "-inf",
    float("nan"): "nan",
}


def test_each_value_has_its_text():
    assert lurvo.format_coordinates(list(TEXTS)) == list(TEXTS.values())


def test_the_largest_double_in_full():
    (text,) = lurvo.format_coordinates([np.finfo(np.float64).max])
    assert text == "179769313486231570" + "0" * 291 + ".00000"


@pytest.mark.parametrize(
    "values, texts",
    [
        (np.array([[0.5, -0.25], [1.0, 0.015625]]), ["0.50000", "-0.25000", "1.00000", "0.01563"]),
        (
            np.array([[0.5, -0.25], [1.0, 0.015625]]).T,
            ["0.50000", "1.00000", "-0.25000", "0.01563"],
        ),
        (np.array([0.1, 0.2, 0.3])[::-2], ["0.30000", "0.10000"]),
        (np.float32(0.1), ["0.10000"]),
        (np.array([0.015625], dtype=np.float32), ["0.01563"]),
        ((1, -2, 3), ["1.00000", "-2.00000", "3.00000"]),
        (np.array([7], dtype=np.int64), ["7.00000"]),
        ([], []),
        (np.empty((0, 3)), []),
    ],
    ids=[
        "2-D",
        "transposed",
        "strided",
        "a scalar",
        "float32",
        "integers",
        "int64",
        "empty list",
        "empty (0, 3)",
    ],
)
def test_any_shape_and_layout_in_c_order(values, texts):
    assert lurvo.format_coordinates(values) == texts


@pytest.mark.parametrize(
    "values",
    [["0.5"], [None], [0.5j], np.array([True]), "0.5", None],
    ids=["strings", "None in a list", "complex", "booleans", "a string", "None"],
)
def test_anything_but_real_numbers_is_a_type_error(values):
    with pytest.raises(TypeError):
        lurvo.format_coordinates(values)
