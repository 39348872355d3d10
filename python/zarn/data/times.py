"""Candle times as exports write them, turned into nanoseconds since the Unix epoch: epoch counts in seconds,
milliseconds, microseconds or nanoseconds, ISO 8601 text with a zone offset, text without one read in a zone the
caller names, and Arrow timestamps. Nothing is guessed silently: the unit of an epoch count is chosen by its
magnitude and said in the description, and text without an offset needs a zone."""

from __future__ import annotations

from typing import Any, Callable

import pyarrow as pa
import pyarrow.compute as pc

from .errors import CandleDataError

# Nanoseconds per unit, and the name the unit is given in descriptions.
UNITS = {"s": 10**9, "ms": 10**6, "us": 10**3, "ns": 1}
UNIT_NAMES = {"s": "seconds", "ms": "milliseconds", "us": "microseconds", "ns": "nanoseconds"}

# An epoch count of a time between 1973 and 5138 has 10 or 11 digits in seconds, 13 or 14 in milliseconds, 16 or
# 17 in microseconds and 19 in nanoseconds: each unit's counts lie below the next bound.
_UNIT_BOUNDS = (("s", 10**11), ("ms", 10**14), ("us", 10**17), ("ns", 2**63))

# Nanoseconds since the epoch are held in 64 bits, from 1677 to 2262.
_NANOS_LIMIT = 2**63
_OUTSIDE = "lies outside the years 1677 to 2262"

_ISO_TEXT = r"^\d{4}-\d\d-\d\d([T ]\d\d(:\d\d(:\d\d(\.\d+)?)?)?)?(Z|[+-]\d\d(:?\d\d)?)?$"
_ZONED_TEXT = r"(Z|[+-]\d\d(:?\d\d)?)$"


def time_nanos(times: Any, unit: str | None = None, tz: str | None = None) -> tuple[pa.Array, str]:
    """The times of the Arrow array `times` as int64 nanoseconds since the epoch, and a description of how they
    were read, such as "epoch milliseconds (by magnitude)".

    `unit` fixes the unit of epoch counts ("s", "ms", "us" or "ns"); `tz` (an IANA zone name such as
    "Europe/London" or an offset such as "+08:00") is the zone of text and timestamps that carry none. Raises
    CandleDataError naming the first time that cannot be read.

    >>> import pyarrow as pa
    >>> nanos, how = time_nanos(pa.array([1709251200]))
    >>> nanos.to_pylist(), how
    ([1709251200000000000], 'epoch seconds (by magnitude)')
    """
    times = _plain(times)
    if len(times) == 0:
        return pa.array([], pa.int64()), "no times"
    if times.null_count:
        raise CandleDataError(f"row {_first(times.is_null())}: the time is empty")
    if unit is not None and unit not in UNITS:
        raise CandleDataError(f"unknown unit '{unit}' (give s, ms, us or ns)")
    kind = times.type
    if pa.types.is_timestamp(kind):
        return _timestamp_nanos(times, tz)
    if pa.types.is_integer(kind) or pa.types.is_floating(kind):
        return _epoch_nanos(times, unit)
    if pa.types.is_string(kind) or pa.types.is_large_string(kind):
        return _text_nanos(times, unit, tz)
    raise CandleDataError(f"times of type {kind} cannot be read (give epoch counts, ISO 8601 text or timestamps)")


def _plain(times: Any) -> pa.Array:
    if isinstance(times, pa.ChunkedArray):
        times = times.combine_chunks()
    if pa.types.is_dictionary(times.type):
        times = times.dictionary_decode()
    return times


def _epoch_nanos(counts: pa.Array, unit: str | None) -> tuple[pa.Array, str]:
    if pa.types.is_floating(counts.type):
        whole = pc.and_(pc.is_finite(counts), pc.equal(counts, pc.floor(counts)))
        if not pc.all(whole).as_py():
            bad = _first(pc.invert(whole))
            raise CandleDataError(f"row {bad}: time {counts[bad - 1].as_py()!r} is not a whole epoch count")
    # A cast of a count beyond 63 bits would wrap round silently.
    if pa.types.is_floating(counts.type) or counts.type == pa.uint64():
        beyond = pc.greater_equal(pc.abs(counts.cast(pa.float64(), safe=False)), float(_NANOS_LIMIT))
        if pc.any(beyond).as_py():
            bad = _first(beyond)
            raise CandleDataError(f"row {bad}: time {counts[bad - 1].as_py()!r} {_OUTSIDE} in any epoch unit")
    counts = counts.cast(pa.int64(), safe=False)
    # The one count whose magnitude 64 bits cannot hold: its absolute value would wrap round to itself.
    lowest = pc.equal(counts, -_NANOS_LIMIT)
    if pc.any(lowest).as_py():
        raise CandleDataError(f"row {_first(lowest)}: time {-_NANOS_LIMIT} {_OUTSIDE} in any epoch unit")
    how = "epoch " + UNIT_NAMES[unit] if unit else None
    if unit is None:
        unit = _unit_by_magnitude(counts)
        how = f"epoch {UNIT_NAMES[unit]} (by magnitude)"
    outside = _outside(counts, unit)
    if outside is not None:
        raise CandleDataError(f"row {outside}: time {counts[outside - 1].as_py()} in epoch {UNIT_NAMES[unit]} "
                              f"{_OUTSIDE}")
    return pc.multiply(counts, UNITS[unit]), str(how)


def _outside(counts: pa.Array, unit: str) -> int | None:
    """The 1-based row of the first of the int64 `counts` in `unit` that nanoseconds cannot hold, if any."""
    limit = (_NANOS_LIMIT - 1) // UNITS[unit]
    outside = pc.or_(pc.greater(counts, limit), pc.less(counts, -limit))
    return _first(outside) if pc.any(outside).as_py() else None


def _unit_by_magnitude(counts: pa.Array) -> str:
    """The unit whose bounds hold every count's magnitude; counts of two magnitudes are refused."""
    magnitude = pc.abs(counts)
    smallest, largest = pc.min_max(magnitude).values()
    units = [next(unit for unit, bound in _UNIT_BOUNDS if value.as_py() < bound) for value in (smallest, largest)]
    if units[0] != units[1]:
        raise CandleDataError(f"the epoch times mix magnitudes: {smallest} reads as {UNIT_NAMES[units[0]]}, "
                              f"{largest} as {UNIT_NAMES[units[1]]} (give --unit or unit=)")
    return units[0]


def _text_nanos(texts: pa.Array, unit: str | None, tz: str | None) -> tuple[pa.Array, str]:
    texts = pc.utf8_trim_whitespace(texts)
    # Epoch counts are the common case: a cast that reads every text as a number decides it in one pass.
    for number in (pa.int64(), pa.float64()):
        try:
            return _epoch_nanos(texts.cast(number), unit)
        except pa.ArrowInvalid:
            pass
    iso = pc.match_substring_regex(texts, _ISO_TEXT)
    if not pc.all(iso).as_py():
        bad = _first(pc.invert(iso))
        raise CandleDataError(f"row {bad}: time '{texts[bad - 1]}' is neither an epoch count nor ISO 8601 "
                              "text such as 2024-03-01T00:00:00Z")
    zoned = pc.match_substring_regex(texts, _ZONED_TEXT)
    if pc.all(zoned).as_py():
        return _cast(texts, pa.timestamp("ns", tz="UTC")).cast(pa.int64()), "ISO 8601 text with its offset"
    if pc.any(zoned).as_py():
        raise CandleDataError(f"row {_first(pc.invert(zoned))}: time '{texts[_first(pc.invert(zoned)) - 1]}' has "
                              f"no offset where row {_first(zoned)} has one: give every time with an offset, or "
                              "none and --tz")
    if tz is None:
        raise CandleDataError(f"the times have no zone offset (such as '{texts[0]}'): give their zone with --tz "
                              "(an IANA name such as Europe/London, or an offset such as +08:00), or tz= from Python")
    return _in_zone(_cast(texts, pa.timestamp("ns")), tz), f"ISO 8601 text in {tz}"


def _timestamp_nanos(stamps: pa.Array, tz: str | None) -> tuple[pa.Array, str]:
    outside = _outside(stamps.cast(pa.int64()), stamps.type.unit)
    if outside is not None:
        raise CandleDataError(f"row {outside}: time {stamps[outside - 1]} {_OUTSIDE}")
    stamps = stamps.cast(pa.timestamp("ns", tz=stamps.type.tz))
    if stamps.type.tz is not None:
        return stamps.cast(pa.int64()), f"timestamps in {stamps.type.tz}"
    if tz is None:
        raise CandleDataError("the timestamps have no time zone: give their zone with tz= (an IANA name such as "
                              "Europe/London, or an offset such as +08:00), or make them zone-aware")
    return _in_zone(stamps, tz), f"timestamps in {tz}"


def _in_zone(wall_clock: pa.Array, tz: str) -> pa.Array:
    try:
        return pc.assume_timezone(wall_clock, tz).cast(pa.int64())
    except pa.ArrowInvalid as error:
        # The Unix epoch is a wall-clock time every zone has: a zone that cannot place it cannot be read at all.
        try:
            pc.assume_timezone(pa.array([0], pa.int64()).cast(pa.timestamp("ns")), tz)
        except pa.ArrowInvalid:
            raise CandleDataError(f"cannot read the times in {tz}: {error}") from None  # the zone itself
        bad = _first_refused(wall_clock, lambda part: pc.assume_timezone(part, tz))
        raise CandleDataError(f"row {bad + 1}: cannot read the times in {tz}: {error}") from None


def _cast(texts: pa.Array, kind: pa.DataType) -> pa.Array:
    try:
        return texts.cast(kind)
    except pa.ArrowInvalid:
        bad = _first_refused(texts, lambda part: part.cast(kind))
        raise CandleDataError(f"row {bad + 1}: time '{texts[bad]}' is no time of ISO 8601 between the years 1677 "
                              "and 2262 (a leap second, such as 23:59:60, cannot be held either)") from None


def _first_refused(values: pa.Array, convert: Callable[[pa.Array], object]) -> int:
    """The 0-based row of the first value `convert` refuses (with ArrowInvalid) in `values`, which it refuses as a
    whole, found by halving: only on the way to an error, and in as many calls as the rows have binary digits."""
    start, stop = 0, len(values)
    while stop - start > 1:
        middle = (start + stop) // 2
        try:
            convert(values.slice(start, middle - start))
            start = middle
        except pa.ArrowInvalid:
            stop = middle
    return start


def _first(mask: pa.Array) -> int:
    """The 1-based row of the first true value of `mask`."""
    return int(pc.index(mask, True).as_py()) + 1
