"""What the engine's decimals must give, worked out with Python's `decimal` module at a precision no input of the
decimal fuzz target can exhaust (inputs are at most MAX_TEXT bytes), so that every result here is exact before the
one rounding the engine documents. Roundings of quotients go through `fractions.Fraction`: a quotient cut to any
precision first could be rounded twice.

Each function takes the engine's own outcome, a (negative, coefficient, scale) tuple or the text of its error, and
raises AssertionError when it differs from the expected one.
"""

import decimal
import re
from decimal import Decimal
from fractions import Fraction

MAX_TEXT = 512
EXACT = decimal.Context(prec=4 * MAX_TEXT, Emax=decimal.MAX_EMAX, Emin=decimal.MIN_EMIN, traps=[decimal.InvalidOperation])
MAX_SCALE = 28
COEFFICIENT_LIMIT = 2**96
# The notation the engine reads: Python's own grammar without its words (NaN, Infinity), spaces, underscores or
# digits of other scripts.
NOTATION = re.compile(rb"([+-]?(?:\d+\.?\d*|\.\d+))(?:[eE]([+-]?\d+))?", re.ASCII)
# Beyond this an exponent puts any mantissa of MAX_TEXT digits out of range, or any zero at a clamped scale, just as
# a larger one does; Python's decimal cannot hold exponents past about 10^18.
EXPONENT_CAP = 10**6
SIGNIFICAND_LIMIT = 2**52


def _parts(value, scale):
    """(negative, coefficient, scale) of `value` written at `scale` places; the value must be exact there."""
    coefficient = EXACT.scaleb(value, scale)
    assert coefficient == coefficient.to_integral_value(), (value, scale)
    return value.is_signed(), int(coefficient.copy_abs()), scale


def _fits(parts):
    return parts[1] < COEFFICIENT_LIMIT and 0 <= parts[2] <= MAX_SCALE


def _same(engine, expected, what):
    if engine != expected:
        raise AssertionError(f"{what}: the engine gives {engine!r}, Python's decimal {expected!r}")


def parse(text, engine):
    """`Decimal::parse(text)`: the value at the scale written, zeros past 28 places dropped; a non-zero value that
    needs more places or more than 96 bits fails; zero takes any exponent, its scale clamped into 0..28."""
    notation = NOTATION.fullmatch(text)
    if notation is None:
        _same(engine, "Failed to parse", f"parse {text!r}")
        return
    mantissa, exponent = notation.group(1).decode(), int(notation.group(2) or 0)
    value = Decimal(f"{mantissa}E{max(-EXPONENT_CAP, min(exponent, EXPONENT_CAP))}")
    scale = -value.as_tuple().exponent
    if value.is_zero():
        _same(engine, (value.is_signed(), 0, min(max(scale, 0), MAX_SCALE)), f"parse {text!r}")
        return
    # Too many places is found before too many digits.
    if scale > MAX_SCALE and value == EXACT.quantize(value, Decimal(1).scaleb(-MAX_SCALE)):
        scale = MAX_SCALE
    if scale > MAX_SCALE:
        _same(engine, "Decimal overflow: the value needs more than 28 fractional digits", f"parse {text!r}")
        return
    if value.adjusted() >= 29:  # 2^96 is below 10^29
        _same(engine, "Decimal overflow: the value needs more than 96 bits of coefficient", f"parse {text!r}")
        return
    expected = _parts(value, max(scale, 0))
    if not _fits(expected):
        _same(engine, "Decimal overflow: the value needs more than 96 bits of coefficient", f"parse {text!r}")
    else:
        _same(engine, expected, f"parse {text!r}")


def text(parts, engine):
    """`Decimal::to_string`: plain notation at the value's own scale, at least one integer digit, the sign of a
    negative zero kept."""
    negative, coefficient, scale = parts
    digits = str(coefficient).rjust(scale + 1, "0")
    expected = ("-" if negative else "") + (digits[:-scale] + "." + digits[-scale:] if scale else digits)
    _same(engine, expected, f"text of {parts!r}")


def from_double(value, engine):
    """`Decimal::from_double(value)`: a whole float exactly (2^96 and beyond fail); otherwise the float's exact value
    rounded half up, once, at the most places (at most 28) that keep the digits below 2^52 before rounding, one place
    fewer when the rounding carries to 2^52, trailing zeros removed; a value that rounds to nothing is plain 0."""
    if value != value or value in (float("inf"), float("-inf")):
        _same(engine, "Decimal overflow: cannot convert NaN or infinity", f"from_double {value!r}")
        return
    exact = EXACT.create_decimal_from_float(value)
    if exact == exact.to_integral_value():
        if exact.copy_abs() >= COEFFICIENT_LIMIT:
            _same(engine, "Decimal overflow", f"from_double {value!r}")
        else:
            _same(engine, (exact.is_signed(), int(exact.copy_abs()), 0), f"from_double {value!r}")
        return
    places = min(-exact.as_tuple().exponent, MAX_SCALE)
    while places > 0 and EXACT.scaleb(exact, places).copy_abs() >= SIGNIFICAND_LIMIT:
        places -= 1

    def rounded(at):
        return exact.quantize(Decimal(1).scaleb(-at), rounding=decimal.ROUND_HALF_UP, context=EXACT)

    result = rounded(places)
    if places > 0 and EXACT.scaleb(result, places).copy_abs() >= SIGNIFICAND_LIMIT:
        places -= 1
        result = rounded(places)
    if result.is_zero():
        _same(engine, (False, 0, 0), f"from_double {value!r}")
        return
    result = result.normalize(EXACT) if result != result.to_integral_value() else EXACT.quantize(result, Decimal(1))
    _same(engine, _parts(result, max(-result.as_tuple().exponent, 0)), f"from_double {value!r}")


def _rounded_to_fit(exact, scale, what, engine):
    """The exact result (a Fraction) at `scale` places or, when it does not fit, at the most places that do, rounded
    to nearest with ties to even; "Decimal overflow" when not even 0 places fit. A zero result is positive zero."""
    for places in range(min(scale, MAX_SCALE), -1, -1):
        coefficient = round(exact * 10**places)  # ties to even
        if abs(coefficient) < COEFFICIENT_LIMIT:
            _same(engine, (coefficient < 0, abs(coefficient), places), what)
            return
    _same(engine, "Decimal overflow", what)


def _value(parts):
    negative, coefficient, scale = parts
    return Decimal((1 if negative else 0, tuple(map(int, str(coefficient))), -scale))


def arithmetic(operation, a, b, engine):
    """sub and mul exactly at the larger scale and at the sum of the scales; add is sub of the negation."""
    x, y = _value(a), _value(b)
    what = f"{operation} {a!r} {b!r}"
    if operation == "add":
        _rounded_to_fit(Fraction(EXACT.add(x, y)), max(a[2], b[2]), what, engine)
    elif operation == "sub":
        _rounded_to_fit(Fraction(EXACT.subtract(x, y)), max(a[2], b[2]), what, engine)
    elif operation == "mul":
        _rounded_to_fit(Fraction(EXACT.multiply(x, y)), a[2] + b[2], what, engine)
    else:
        raise AssertionError(f"no such operation {operation!r}")


def divide(a, b, engine):
    """div: the quotient at the difference of the scales (0 when negative), or at the fewest places past it (at most
    28) where it is exact and fits; otherwise rounded at the most places that fit."""
    what = f"div {a!r} {b!r}"
    x, y = _value(a), _value(b)
    if y.is_zero():
        if not isinstance(engine, str):
            raise AssertionError(f"{what}: the engine divides by zero and gives {engine!r}")
        return
    quotient = Fraction(x) / Fraction(y)
    for places in range(max(a[2] - b[2], 0), MAX_SCALE + 1):
        scaled = quotient * 10**places
        if scaled.denominator != 1:
            continue
        if abs(scaled) >= COEFFICIENT_LIMIT:
            break
        _rounded_to_fit(quotient, places, what, engine)
        return
    _rounded_to_fit(quotient, MAX_SCALE, what, engine)


def compare(a, b, engine):
    """The sign of a - b: numeric order across scales, -0 equal to 0."""
    x, y = _value(a), _value(b)
    _same(engine, (x > y) - (x < y), f"compare {a!r} {b!r}")
