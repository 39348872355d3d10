import math

import numpy as np
import pyarrow as pa
import pytest

from zarn.__core import __decimal_words as core_decimal_words
from zarn.__core import __dictionary as core_dictionary
from zarn.__core import __quotients as core_quotients
from zarn.__core import __scaled_texts as core_scaled_texts
from zarn.__core import __spot_costs as core_spot_costs
from zarn.results.exact_columns import exact_column, names
from zarn.results.exact_ints import decimal_array, exact_array, floats, fractional_digits, quotients, scaled

WIDE = "1" * 30


@pytest.mark.parametrize("figures", [
    ["1.5", "-2.25", "0.00000001", "0"],
    ["123456789012345678901234.5", "-98765432109876543210987"],  # wider than 64 bits
    [f"{WIDE}.12345678", "1"],  # 38 digits at the scale 8: fits
    [f"{WIDE}.123456789", "1"],  # 39 digits: the exact text instead
    ["0." + "1" * 38],  # 38 fractional digits and the 0 before the point
    ["1." + "1" * 40],  # more digits than decimal128 holds at any scale
])
def test_integers_at_one_scale_give_the_columns_the_texts_give(figures):
    text = pa.array(figures, pa.string())
    made = scaled(text)
    expected = exact_column(text)
    if made is None:
        assert pa.types.is_string(expected.type)
        return
    assert made.digits.tolist() == [len(f.partition(".")[2]) for f in figures]
    column = decimal_array(made.ints, made.scale)
    assert (column is None) == pa.types.is_string(expected.type)
    if column is not None:
        assert column.equals(expected)
    assert floats(made.ints, made.scale).tolist() == text.cast(pa.float64()).to_pylist()


@pytest.mark.parametrize("start, count, digits", [
    (0, 6, [0, 1, 3, 0, 3, 1]),
    (2, 3, [3, 0, 3]),  # a slice: its texts start inside the data
    (5, 1, [1]),
    (3, 0, []),
])
def test_fractional_digits_of_a_column_and_of_its_slices(start, count, digits):
    text = pa.array(["1", "-0.5", "12.345", "100", "0.000", "7.1"], pa.string()).slice(start, count)
    assert fractional_digits(text).tolist() == digits


@pytest.mark.parametrize("numerators, denominators", [
    ([1, -1, 2, 10**33 + 1, -(2**126)], 10**21),  # one denominator for all
    ([1, 7, -(2**100) - 3, 2**53 + 1, 0], [3, -10, 10**30, 1, 5]),  # one each, signs of both
    ([2**127 + 5, 3], 7),  # a numerator beyond 128 bits: Python divides the column
    ([1, 2], 10**39),  # so does a denominator
    ([1, 5, -2**130], [0, 2, 0]),  # NaN over 0, Python's division or not
])
def test_quotients_are_python_divisions_rounded_once(numerators, denominators):
    ints = np.array(numerators, dtype=object)
    shared = isinstance(denominators, int)
    found = quotients(ints, denominators if shared else np.array(denominators, dtype=object))
    each = [denominators] * len(numerators) if shared else denominators
    expected = [n / d if d else math.nan for n, d in zip(numerators, each)]
    assert np.array_equal(found, expected, equal_nan=True)
    found[0] = 0.0  # the caller's own array


@pytest.mark.parametrize("numerators, denominators, error, message", [
    (1, 1, TypeError, "argument 'numerators': a list of int is needed, not 'int'"),
    ([1], (1,), TypeError, "argument 'denominators': a list of int is needed, not 'tuple'"),
    ([1.5], 1, TypeError, "argument 'numerators': an int is needed, not 'float'"),
    ([1], [2, 3], ValueError, "numerators and denominators differ in length (1 and 2)"),
])
def test_the_cores_quotients_refuse_what_is_not_two_lists_of_ints(numerators, denominators, error, message):
    with pytest.raises(error) as raised:
        core_quotients(numerators, denominators)
    assert str(raised.value) == message


@pytest.mark.parametrize("values, scale, expected", [
    ([12500, -31000, 0], 4, pa.array(["1.25", "-3.1", "0"]).cast(pa.decimal128(38, 2))),
    ([0, 0], 9, pa.array([0, 0]).cast(pa.decimal128(38, 0))),
    ([2**100, -(2**100)], 0, pa.array([str(2**100), str(-(2**100))]).cast(pa.decimal128(38, 0))),
    ([10**37], 38, pa.array(["0.1"]).cast(pa.decimal128(38, 1))),  # trailing zeros go before counting digits
    ([1], 38, pa.array(["0." + "0" * 37 + "1"])),  # 38 digits and the 0 before the point: the text
    ([2**127, 5], 1, pa.array([f"{2**127 // 10}.8", "0.5"])),  # beyond 128 bits: Python's integers
    ([2**130 * 10, 20], 1, pa.array([str(2**130), "2"])),
])
def test_exact_arrays_at_the_fewest_digits(values, scale, expected):
    assert exact_array(np.array(values, dtype=object), scale).equals(expected)


@pytest.mark.parametrize("ints, scale, error, message", [
    ((1,), 0, TypeError, "argument 'ints': a list of int is needed, not 'tuple'"),
    ([1, "2"], 0, TypeError, "argument 'ints': an int is needed, not 'str'"),
    ([1], -1, ValueError, "scale -1 is outside 0 to 1000"),
    ([1], 1.0, TypeError, "argument 'scale': 'float' object cannot be interpreted as an integer"),
])
def test_the_cores_decimal_words_refuse_what_is_not_a_list_of_ints_at_a_scale(ints, scale, error, message):
    with pytest.raises(error) as raised:
        core_decimal_words(ints, scale)
    assert str(raised.value) == message


def _text_buffers(figures):
    text = pa.array(figures, pa.string())
    _, offsets, data = text.buffers()
    return offsets, data


@pytest.mark.parametrize("figures, first, count, scale, error, message", [
    (["1.5", "1e5"], 0, 2, 1, ValueError, "'1e5' is no figure in plain decimal notation with 1 fractional digits at most"),
    (["1.55"], 0, 1, 1, ValueError, "'1.55' is no figure in plain decimal notation with 1 fractional digits at most"),
    (["1", "2"], 1, 2, 0, ValueError, "texts 1 to 3 are not among the 2 texts of the offsets"),
    (["1"], -1, 1, 0, ValueError, "texts -1 to 0 are not among the 1 texts of the offsets"),
    (["1"], 0, 1, -2, ValueError, "scale -2 is outside 0 to 1000"),
])
def test_the_cores_text_reading_refuses_what_is_no_figure_or_outside_the_buffers(figures, first, count, scale, error,
                                                                                message):
    with pytest.raises(error) as raised:
        core_scaled_texts(*_text_buffers(figures), first, count, scale)
    assert str(raised.value) == message


def test_the_cores_text_reading_takes_only_buffers():
    with pytest.raises(TypeError) as raised:
        core_scaled_texts([0, 1], b"1", 0, 1, 0)
    assert str(raised.value) == "argument 'offsets': a bytes-like object is needed, not 'list'"


def test_figures_read_from_a_slice_keep_their_decimal128_column():
    text = pa.array(["9", "1.5", "-2.25", "0"], pa.string()).slice(1)
    made = scaled(text)
    assert made.ints.tolist() == [150, -225, 0] and made.scale == 2
    assert made.column().equals(pa.array(["1.5", "-2.25", "0"]).cast(pa.decimal128(38, 2)))
    assert exact_column(text, made).equals(made.column())


@pytest.mark.parametrize("arguments, error, message", [
    (([True], [1], [0], [1], [5], [5], 1, 1.5), TypeError, "argument 'size_unit': an int is needed, not 'float'"),
    (([True], [1, 2], [0], [1], [5], [5], 1, 1), ValueError, "the columns differ in length (1 and 2)"),
    (((True,), [1], [0], [1], [5], [5], 1, 1), TypeError, "argument 'buys': a list of int is needed, not 'tuple'"),
])
def test_the_cores_spot_scan_refuses_what_is_not_columns_of_ints(arguments, error, message):
    with pytest.raises(error) as raised:
        core_spot_costs(*arguments)
    assert str(raised.value) == message


def test_the_cores_spot_scan_leaves_a_side_beyond_128_bits_to_python():
    assert core_spot_costs([True, False], [1, 1], [0, 2], [2, 1], [2**120, 0], [0, 0], 2**10, 1) is None
    assert core_spot_costs([True, False], [1, 1], [0, 2], [2, 1], [5, 0], [0, 3], 1, 1) == ([0, 1], [5, 3])


@pytest.mark.parametrize("members, indices, distinct", [
    (["b", "a", "b", None, "a"], [0, 1, 0, -1, 1], ["b", "a"]),
    ([None, None], [-1, -1], []),
    ([], [], []),
    (["".join(["li", "mit"]), "limit", 1, 1.0, True], [0, 0, 1, 1, 1], ["limit", 1]),  # equal values are one
])
def test_the_cores_dictionary_numbers_the_distinct_values_as_a_dict_does(members, indices, distinct):
    packed, found = core_dictionary(members)
    assert np.frombuffer(packed, dtype=np.int32).tolist() == indices and found == distinct
    column = names(members)
    assert column.to_pylist() == [None if member is None else str(member) for member in
                                  [distinct[index] if index >= 0 else None for index in indices]]


@pytest.mark.parametrize("values, error, message", [
    (("a",), TypeError, "argument 'values': a list is needed, not 'tuple'"),
    (["a", ["b"]], TypeError, "unhashable type: 'list'"),
])
def test_the_cores_dictionary_refuses_what_a_dict_cannot_key(values, error, message):
    with pytest.raises(error) as raised:
        core_dictionary(values)
    assert str(raised.value) == message
