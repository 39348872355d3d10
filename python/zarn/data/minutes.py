"""Rows of candles from any number of sources made into the one-minute candles of a candle file: sorted, rows
given twice merged when they agree, candles finer than a minute aggregated, gaps reported or filled. Every step
works on whole Arrow columns."""

from __future__ import annotations

import dataclasses
import datetime
import math
from typing import Sequence

import pyarrow as pa
import pyarrow.compute as pc

from .clock import MINUTE_NS, moment, show
from .errors import CandleDataError
from .files import CANDLE_SCHEMA
from .times import UNIT_NAMES, UNITS

PRICES = ("open", "high", "low", "close", "volume")
SHOWN_GAPS = 10
# The prices the engine can hold: it turns a price into a decimal of a 96-bit coefficient at up to 28 places, so a
# price below 1e-28 would become 0 and one of 2^96 (about 7.9e28) or more does not fit.
PRICE_MIN = 1e-28
PRICE_LIMIT = 2.0**96

# One column per source row: its time in nanoseconds, its five values, and where it came from (the index of its
# source's label and its 1-based row there), for messages.
RAW_SCHEMA = pa.schema([pa.field("time", pa.int64()), *(pa.field(name, pa.float64()) for name in PRICES),
                        pa.field("source", pa.int32()), pa.field("row", pa.int64())])


@dataclasses.dataclass(frozen=True)
class Gap:
    """Minutes missing in a row: `minutes` of them, from `first` through `last` (datetimes at +08:00, like
    `DataRange`'s; nanoseconds since the epoch in `first_ns` and `last_ns`)."""

    first_ns: int
    minutes: int

    @property
    def last_ns(self) -> int:
        return self.first_ns + (self.minutes - 1) * MINUTE_NS

    @property
    def first(self) -> datetime.datetime:
        return moment(self.first_ns)

    @property
    def last(self) -> datetime.datetime:
        return moment(self.last_ns)

    def __str__(self) -> str:
        first, last = show(self.first_ns), show(self.last_ns)
        span = f"at {first}" if self.minutes == 1 else f"from {first} to {last}"
        return f"{minutes_text(self.minutes)} {span}"


@dataclasses.dataclass(frozen=True)
class MinuteReport:
    """What became of the rows: how many were read, whether finer candles were aggregated, and the gaps filled."""

    rows: int
    aggregated: bool
    filled: tuple[Gap, ...]
    dropped: int = 0  # impossible candles left out on request, the first of them described in `first_dropped`
    first_dropped: str = ""

    @property
    def filled_minutes(self) -> int:
        return sum(gap.minutes for gap in self.filled)

    @property
    def longest_fill(self) -> Gap | None:
        return max(self.filled, key=lambda gap: gap.minutes, default=None)


def minute_candles(raw: pa.Table, labels: Sequence[str], whole: str, fill_gaps: bool, repair: bool = False,
                   guessed_unit: str | None = None) -> tuple[pa.Table, MinuteReport]:
    """The candle table (the candle file's schema, every candle finished) of the rows of `raw` (RAW_SCHEMA), whose
    sources are named by `labels` and all of them together by `whole`, and a report of what was done.

    Raises CandleDataError for the first impossible candle (a value empty or not finite, a price not within
    PRICE_MIN to PRICE_LIMIT, open or close outside low to high, a negative volume) unless `repair`, which drops
    such rows; for two rows of one time that differ; for candles of mixed bar sizes, or coarser than a minute (with
    a word on `guessed_unit`, the unit of epoch counts chosen by their magnitude, when the next finer unit would
    make them a minute apart); and for gaps unless `fill_gaps`, in which case each missing minute becomes a flat
    candle at the close before it with volume 0."""
    if raw.num_rows == 0:
        raise CandleDataError(f"{whole}: no candles")
    raw, dropped, first_dropped = _without_impossible(raw, labels, repair)
    if raw.num_rows == 0:
        raise CandleDataError(f"{whole}: no candles left once the {dropped} impossible ones are dropped")
    rows = _merge_repeats(raw.take(pc.sort_indices(raw, [("time", "ascending")])), labels)
    steps = pc.pairwise_diff(rows["time"].combine_chunks())
    closest = pc.min(steps).as_py()
    _refuse_mixed(rows, steps, closest, whole)
    # Candles less than a minute apart are finer ones to aggregate; others must be the minutes they open at.
    aggregated = closest is not None and closest < MINUTE_NS
    if aggregated:
        rows = _aggregate(rows)
    else:
        _refuse_off_minute(rows, labels)
        _refuse_coarse(rows, steps, closest, whole, guessed_unit)
    gaps = gaps_of(rows["time"])
    if gaps and not fill_gaps:
        raise CandleDataError(_gap_report(whole, gaps))
    if gaps:
        rows = _fill(rows)
    table = pa.table([rows["time"].cast(CANDLE_SCHEMA.field("time").type), *(rows[name] for name in PRICES),
                      pa.repeat(True, rows.num_rows)], schema=CANDLE_SCHEMA)
    return table, MinuteReport(raw.num_rows, aggregated, tuple(gaps) if fill_gaps else (), dropped, first_dropped)


def refuse_non_finite(raw: pa.Table, name: str, labels: Sequence[str]) -> None:
    """Refuses the first empty or non-finite value of the column `name` of `raw`, whose `source` and `row`
    columns say where each row came from, naming the source (by `labels`) and its row."""
    values = raw[name]
    bad = pc.invert(pc.fill_null(pc.is_finite(values), False))
    if pc.any(bad).as_py():
        at = pc.index(bad, True).as_py()
        value = values[at].as_py()
        fault = "is empty" if value is None else f"{value} is not a finite number"
        raise CandleDataError(f"{labels[raw['source'][at].as_py()]}: row {raw['row'][at].as_py()}: {name} {fault}")


def _without_impossible(raw: pa.Table, labels: Sequence[str], repair: bool) -> tuple[pa.Table, int, str]:
    """`raw` less its impossible candles, their count and the first one's description; without `repair` the first
    one is refused instead."""
    fine = pc.fill_null(_possible(raw), False)
    if pc.all(fine).as_py():
        return raw, 0, ""
    at = pc.index(fine, False).as_py()
    first = f"{labels[raw['source'][at].as_py()]}: row {raw['row'][at].as_py()}: {_fault(raw, at)}"
    if not repair:
        raise CandleDataError(first + " (give --repair, or repair=True, to leave such candles out)")
    return raw.filter(fine), raw.num_rows - pc.sum(fine.cast(pa.int64())).as_py(), first


def _possible(raw: pa.Table) -> pa.ChunkedArray:
    """Per row, whether the candle is one an exchange can give (null where a value is empty):
    PRICE_MIN <= low <= open, close <= high < PRICE_LIMIT, and a volume of 0 or more, all finite."""
    low, high, volume = raw["low"], raw["high"], raw["volume"]
    checks = [pc.greater_equal(low, PRICE_MIN), pc.less(high, PRICE_LIMIT), pc.less_equal(low, high),
              pc.is_finite(volume), pc.greater_equal(volume, 0.0)]
    checks += [check(raw[name], bound) for name in ("open", "close")
               for check, bound in ((pc.greater_equal, low), (pc.less_equal, high))]
    possible = checks[0]
    for check in checks[1:]:
        possible = pc.and_(possible, check)
    return possible


def _fault(raw: pa.Table, at: int) -> str:
    """What makes the candle of row `at` of `raw` impossible, the first fault in the order a reader checks."""
    values = {name: raw[name][at].as_py() for name in PRICES}
    for name, value in values.items():
        if value is None:
            return f"{name} is empty"
        if not math.isfinite(value):
            return f"{name} {value} is not a finite number"
    for name in PRICES[:4]:
        if values[name] <= 0:
            return f"{name} {values[name]} is not above 0"
        if not PRICE_MIN <= values[name] < PRICE_LIMIT:
            return f"{name} {values[name]} lies outside the prices the engine holds, {PRICE_MIN} to {PRICE_LIMIT:.2g}"
    low, high = values["low"], values["high"]
    if low > high:
        return f"low {low} is above high {high}"
    for name in ("open", "close"):
        if values[name] < low:
            return f"{name} {values[name]} is below low {low}"
        if values[name] > high:
            return f"{name} {values[name]} is above high {high}"
    return f"volume {values['volume']} is negative"


def _merge_repeats(rows: pa.Table, labels: Sequence[str]) -> pa.Table:
    """`rows` (in time order) less each row that repeats the time of the row before; such rows, from overlapping
    files or a file listing a candle twice, must hold the same values."""
    times = rows["time"].combine_chunks()
    repeat = pc.fill_null(pc.equal(pc.pairwise_diff(times), 0), False)
    if not pc.any(repeat).as_py():
        return rows
    for name in PRICES:
        values = rows[name]
        differs = pc.and_(repeat, pc.fill_null(pc.not_equal(values, previous_values(values)), False))
        if pc.any(differs).as_py():
            at = pc.index(differs, True).as_py()
            raise CandleDataError(
                f"{_where(rows, labels, at - 1)} and {_where(rows, labels, at)} both hold "
                f"{show(times[at].as_py())} but differ: {name} {values[at - 1].as_py()} and {values[at].as_py()}")
    return rows.filter(pc.invert(repeat))


def previous_values(values: pa.ChunkedArray) -> pa.Array:
    """The value of the row before each row (null for the first)."""
    values = values.combine_chunks()
    return pa.concat_arrays([pa.nulls(1, values.type), values.slice(0, len(values) - 1)])


def minute_floor(times: pa.ChunkedArray) -> pa.Array:
    """Each time rounded down to its minute (integer division truncates towards zero, so times before the epoch
    that are off the minute step one minute further down)."""
    floor = pc.multiply(pc.divide(times, MINUTE_NS), MINUTE_NS)
    return pc.if_else(pc.greater(floor, times), pc.subtract(floor, MINUTE_NS), floor)


def _aggregate(rows: pa.Table) -> pa.Table:
    """One-minute candles of finer ones (in time order): the first open, the highest high, the lowest low, the
    last close and the sum of the volumes of each minute."""
    keyed = rows.select(PRICES).append_column("minute", minute_floor(rows["time"]))
    # Without threads the groups keep the rows' order, which "first" and "last" rely on.
    grouped = keyed.group_by("minute", use_threads=False).aggregate(
        [("open", "first"), ("high", "max"), ("low", "min"), ("close", "last"), ("volume", "sum")])
    return pa.table([grouped["minute"], grouped["open_first"], grouped["high_max"], grouped["low_min"],
                     grouped["close_last"], grouped["volume_sum"]], names=["time", *PRICES])


def _refuse_off_minute(rows: pa.Table, labels: Sequence[str]) -> None:
    times = rows["time"]
    off = pc.not_equal(minute_floor(times), times)
    if pc.any(off).as_py():
        at = pc.index(off, True).as_py()
        raise CandleDataError(
            f"{labels[rows['source'][at].as_py()]}: row {rows['row'][at].as_py()}: time {show(times[at].as_py())} is "
            "not on a whole minute, and no two candles are less than a minute apart to be aggregated: a one-minute "
            "candle is stamped with the minute it opens")


def _refuse_coarse(rows: pa.Table, steps: pa.Array, closest: int | None, whole: str,
                   guessed_unit: str | None) -> None:
    """Refuses candles that are never one minute apart: a minute engine cannot invent the opens inside them."""
    if closest is not None and closest > MINUTE_NS:
        at = pc.index(steps, closest).as_py()
        raise CandleDataError(
            f"{whole}: the candles are {minutes_text(closest // MINUTE_NS)} apart or more (such as "
            f"{show(rows['time'][at - 1].as_py())} and {show(rows['time'][at].as_py())}); a backtest steps one "
            "minute at a time and needs one-minute candles, it cannot invent the opens inside longer ones"
            + _unit_hint(guessed_unit, closest))


def _unit_hint(guessed_unit: str | None, closest: int) -> str:
    """A word on the unit of epoch counts chosen by their magnitude when the next finer unit would make the candles
    one minute apart: millisecond times before 1973 have the magnitude of seconds."""
    finer = dict(zip(UNITS, list(UNITS)[1:])).get(guessed_unit or "")
    if finer is None or closest != 1000 * MINUTE_NS:
        return ""
    return (f" (the times were read as epoch {UNIT_NAMES[str(guessed_unit)]} by their magnitude; if they are "
            f"{UNIT_NAMES[finer]}, give --unit {finer}, or unit=\"{finer}\")")


def _refuse_mixed(rows: pa.Table, steps: pa.Array, closest: int | None, whole: str) -> None:
    """Refuses candles mostly a minute or more apart among which some finer ones lie: aggregating those would make
    each longer candle a minute of its own, and the minutes after it gaps or flat candles."""
    if closest is None or closest >= MINUTE_NS:
        return
    typical = pc.mode(steps)[0]["mode"].as_py()
    if typical < MINUTE_NS:
        return
    most, some = pc.index(steps, typical).as_py(), pc.index(steps, closest).as_py()
    times = rows["time"]
    raise CandleDataError(
        f"{whole}: the candles mix bar sizes: most are {_step_text(typical)} apart (such as "
        f"{show(times[most - 1].as_py())} and {show(times[most].as_py())}), some {_step_text(closest)} (such as "
        f"{_show_exactly(times[some - 1].as_py())} and {_show_exactly(times[some].as_py())}); give candles of one "
        "size, a minute or finer")


def _step_text(ns: int) -> str:
    if ns % MINUTE_NS == 0:
        return minutes_text(ns // MINUTE_NS)
    seconds = ns / 10**9
    return f"{seconds:g} second{'s' if seconds != 1 else ''}"


def _show_exactly(ns: int) -> str:
    """`show(ns)` with the seconds' fraction when there is one."""
    fraction = ns % 10**9
    return show(ns) if fraction == 0 else show(ns).replace(" +08:00", f".{fraction:09d}".rstrip("0") + " +08:00")


def gaps_of(times: pa.Array | pa.ChunkedArray) -> list[Gap]:
    """The runs of minutes missing between consecutive `times` (nanoseconds, in order)."""
    if isinstance(times, pa.ChunkedArray):
        times = times.combine_chunks()
    steps = pc.pairwise_diff(times)
    after = pc.indices_nonzero(pc.fill_null(pc.greater(steps, MINUTE_NS), False))
    starts = pc.add(pc.take(times, pc.subtract(after, 1)), MINUTE_NS).to_pylist()
    lengths = pc.subtract(pc.divide(pc.take(steps, after), MINUTE_NS), 1).to_pylist()
    return [Gap(first, minutes) for first, minutes in zip(starts, lengths)]


def _gap_report(whole: str, gaps: list[Gap]) -> str:
    missing = sum(gap.minutes for gap in gaps)
    lines = [f"{whole}: {minutes_text(missing)} missing in {len(gaps)} gap{'s' if len(gaps) > 1 else ''} (give "
             "--fill-gaps, or fill_gaps=True, to write each missing minute as a flat candle at the close before "
             "it with volume 0):"]
    lines += [f"  {gap}" for gap in gaps[:SHOWN_GAPS]]
    if len(gaps) > SHOWN_GAPS:
        rest = len(gaps) - SHOWN_GAPS
        lines.append(f"  and {rest} more gap{'s' if rest > 1 else ''}")
    return "\n".join(lines)


def _fill(rows: pa.Table) -> pa.Table:
    """Every minute from the first row to the last: a row's own candle at its minute, and at each minute
    missing after it a flat candle at its close with volume 0."""
    times = rows["time"].combine_chunks()
    first = times[0].as_py()
    # Row i stands for its own minute and the missing ones after it: a run of the minute rows up to the next row.
    run_ends = pc.divide(pc.subtract(times.slice(1), first), MINUTE_NS)
    count = (times[-1].as_py() - first) // MINUTE_NS + 1
    run_ends = pa.concat_arrays([run_ends, pa.array([count], pa.int64())])
    source = pc.run_end_decode(pa.RunEndEncodedArray.from_arrays(
        run_ends, pc.subtract(pc.cumulative_sum(pa.repeat(1, rows.num_rows)), 1)))
    minutes = pc.add(pc.multiply(pc.subtract(pc.cumulative_sum(pa.repeat(1, count)), 1), MINUTE_NS), first)
    taken = rows.take(source)
    own = pc.equal(taken["time"], minutes)
    close = taken["close"]
    flat = {name: pc.if_else(own, taken[name], close) for name in ("open", "high", "low", "close")}
    volume = pc.if_else(own, taken["volume"], 0.0)
    return pa.table([minutes, *flat.values(), volume], names=["time", *PRICES])


def _where(rows: pa.Table, labels: Sequence[str], at: int) -> str:
    return f"{labels[rows['source'][at].as_py()]} row {rows['row'][at].as_py()}"


def minutes_text(count: int) -> str:
    return f"{count} minute{'s' if count != 1 else ''}"
