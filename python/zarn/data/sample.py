"""Synthetic one-minute candles for trying zarn out: a seeded random walk per instrument, written as the candle
files the engine loads, and for each swap a synthetic hourly funding history. The prices and rates are invented;
they are not market data."""

from __future__ import annotations

import argparse
import math
import os
import pathlib
import random
from typing import Iterable, Sequence

from ..__core import Codes
from .clock import MINUTE_NS, TIME_FORM, parse_time, show
from .files import NANOS_MAX, NANOS_MIN, NANOS_RANGE, candle_path, candle_table, write_candle_file
from .funding_files import funding_path, funding_table, write_funding_file

HOUR_NS = 60 * MINUTE_NS
# Hourly funding rates of the order seen on exchanges: a small premium of longs (0.01% per 8 hours) that a
# mean-reverting walk moves around, rarely beyond a few hundredths of a percent an hour.
FUNDING_MEAN = 0.0000125
FUNDING_PULL = 0.05  # the share of its distance from the mean a rate loses each hour
FUNDING_NOISE = 0.00001
FUNDING_LIMIT = 0.0005
FUNDING_DECIMALS = 8


class Profile:
    """How an instrument's synthetic candles look: the starting price, the typical one-minute move (standard
    deviation of the log return), the typical traded volume per minute, and the price's decimal places."""

    def __init__(self, price: float, volatility: float, volume: float, price_decimals: int) -> None:
        self.price = price
        self.volatility = volatility
        self.volume = volume
        self.price_decimals = price_decimals


# Price levels and activity of the order of early 2024.
PROFILES = {
    "BTC_SWAP": Profile(42000.0, 0.0008, 9.0, 1),
    "ETH_SWAP": Profile(2300.0, 0.001, 140.0, 2),
    "SOL_SWAP": Profile(100.0, 0.0014, 2500.0, 3),
    "HYPE_SWAP": Profile(25.0, 0.002, 6000.0, 4),
    "HYPE": Profile(25.0, 0.002, 3000.0, 4),
    "PURR": Profile(0.2, 0.0025, 400000.0, 5),
}

DEFAULT_INSTRUMENTS = ("BTC_SWAP", "ETH_SWAP", "HYPE", "PURR")
DEFAULT_BEGIN = "2024-01-01 00:00"
DEFAULT_END = "2024-01-04 00:00"
DEFAULT_HISTORY = 5000  # the engine's default number of history candles before begin
DEFAULT_SEED = 0


class SampleDataError(ValueError):
    """A request for sample data that cannot be met; the message says why."""


def write_sample_data(output: str | os.PathLike[str] = ".", instruments: Iterable[Codes | str] = DEFAULT_INSTRUMENTS,
                      begin: str = DEFAULT_BEGIN, end: str = DEFAULT_END, history: int = DEFAULT_HISTORY,
                      seed: int = DEFAULT_SEED, funding: bool = False) -> list[pathlib.Path]:
    """Writes synthetic candles for `instruments` (`Codes` members or their names) under `output`, one per minute
    from `history` minutes before `begin` through `end` (texts at +08:00), and returns the paths written. With
    `funding`, each swap also gets a synthetic funding file, a record every hour from the hour of the first candle
    through `end`, written after all the candle files.

    The same arguments always give byte-identical files, and each instrument's candles and funding depend only on
    the seed and the instrument, not on which other instruments are written with it. Everything is checked before
    any file is written; a failed check raises SampleDataError."""
    names = _instrument_names(instruments)
    first, last = _minute_range(begin, end, history)
    members = {str(code): code for code in Codes.members()}
    paths = []
    for name in names:
        code = members[name]
        rng = random.Random(f"{seed}/{name}")
        columns = _random_walk(PROFILES[name], code.decimals(), rng, (last - first) // MINUTE_NS + 1)
        table = candle_table(range(first, last + 1, MINUTE_NS), *columns)
        paths.append(write_candle_file(candle_path(output, code), table))
    swaps = [members[name] for name in names if members[name].is_swap()] if funding else []
    for code in swaps:
        times = range(first // HOUR_NS * HOUR_NS, last + 1, HOUR_NS)
        rates = _funding_walk(random.Random(f"{seed}/{code}/funding"), len(times))
        paths.append(write_funding_file(funding_path(output, code), funding_table(times, rates)))
    return paths


def _funding_walk(rng: random.Random, count: int) -> list[float]:
    """`count` hourly funding rates, each pulled towards FUNDING_MEAN and moved by a random step."""
    rates, rate = [], FUNDING_MEAN
    for _ in range(count):
        rate += FUNDING_PULL * (FUNDING_MEAN - rate) + rng.gauss(0.0, FUNDING_NOISE)
        rate = max(-FUNDING_LIMIT, min(FUNDING_LIMIT, rate))
        rates.append(round(rate, FUNDING_DECIMALS))
    return rates


def _instrument_names(instruments: Iterable[Codes | str]) -> list[str]:
    names = list(dict.fromkeys(str(instrument) for instrument in instruments))
    if not names:
        raise SampleDataError("no instruments given")
    for name in names:
        if name not in PROFILES:
            raise SampleDataError(f"no sample data for '{name}' (choose from {', '.join(PROFILES)})")
    return names


def _minute_range(begin: str, end: str, history: int) -> tuple[int, int]:
    """Nanoseconds of the first candle (`history` minutes before `begin`) and of the last (`end`)."""
    begin_ns = _parse("begin", begin)
    end_ns = _parse("end", end)
    if end_ns <= begin_ns:
        raise SampleDataError(f"end {show(end_ns)} is not after begin {show(begin_ns)}")
    if history < 0:
        raise SampleDataError(f"history must not be negative (got {history})")
    first = begin_ns - history * MINUTE_NS
    if first < NANOS_MIN or end_ns > NANOS_MAX:
        raise SampleDataError(f"the candles from {history} minutes before begin through end must lie within "
                              f"{NANOS_RANGE}")
    return first, end_ns


def _parse(name: str, text: str) -> int:
    try:
        ns = parse_time(text)
    except ValueError as error:
        raise SampleDataError(f"{name} {error}") from None
    if ns % MINUTE_NS:
        raise SampleDataError(f"{name} '{text}' is not on a whole minute")
    return ns


def _random_walk(profile: Profile, size_decimals: int, rng: random.Random,
                 count: int) -> tuple[list[float], list[float], list[float], list[float], list[float]]:
    """Columns open, high, low, close and volume of `count` candles, each opening at the previous close; volumes
    have the instrument's size decimals.

    The close follows a log-normal step; the high and low reach beyond the body by shorter random wicks; the
    volume varies log-normally and grows with the size of the move."""
    sigma = profile.volatility
    digits = profile.price_decimals
    opens: list[float] = []
    highs: list[float] = []
    lows: list[float] = []
    closes: list[float] = []
    volumes: list[float] = []
    price = profile.price
    for _ in range(count):
        step = rng.gauss(0.0, sigma)
        close = price * math.exp(step)
        high = max(price, close) * (1.0 + abs(rng.gauss(0.0, sigma * 0.6)))
        low = min(price, close) * (1.0 - abs(rng.gauss(0.0, sigma * 0.6)))
        volume = profile.volume * math.exp(rng.gauss(0.0, 0.5)) * (0.5 + abs(step) / sigma)
        shown_open, shown_close = round(price, digits), round(close, digits)
        opens.append(shown_open)
        closes.append(shown_close)
        highs.append(max(round(high, digits), shown_open, shown_close))
        lows.append(min(round(low, digits), shown_open, shown_close))
        volumes.append(round(volume, size_decimals))
        price = close
    return opens, highs, lows, closes, volumes


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python -m zarn.sample_data",
        description="Writes SYNTHETIC one-minute candles for trying zarn out: a seeded random walk per instrument "
                    "at a realistic price level, not market data. The files go where a backtest run from OUTPUT "
                    "reads them (data/swap and data/spot) and cover every minute from HISTORY minutes before "
                    "BEGIN through END. The same options always write the same files. With --funding, each swap "
                    "also gets a SYNTHETIC hourly funding history (data/funding).",
    )
    parser.add_argument("--instruments", nargs="+", metavar="NAME", default=list(DEFAULT_INSTRUMENTS),
                        help=f"Codes member names, from {', '.join(PROFILES)} "
                             f"(default: {' '.join(DEFAULT_INSTRUMENTS)})")
    parser.add_argument("--begin", default=DEFAULT_BEGIN, metavar="TIME",
                        help=f"first minute of the backtest, {TIME_FORM} at +08:00 (default: {DEFAULT_BEGIN})")
    parser.add_argument("--end", default=DEFAULT_END, metavar="TIME",
                        help=f"last minute of the backtest, {TIME_FORM} at +08:00 (default: {DEFAULT_END})")
    parser.add_argument("--history", type=int, default=DEFAULT_HISTORY, metavar="MINUTES",
                        help=f"candles before begin, as many as the backtest's history_size "
                             f"(default: {DEFAULT_HISTORY})")
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED, help=f"random seed (default: {DEFAULT_SEED})")
    parser.add_argument("--output", default=".", metavar="DIR",
                        help="directory to write data/ under (default: the current directory)")
    parser.add_argument("--funding", action="store_true",
                        help="also write a SYNTHETIC hourly funding history for each swap (data/funding)")
    return parser


def main(argv: Sequence[str] | None = None) -> None:
    parser = _parser()
    args = parser.parse_args(argv)
    try:
        paths = write_sample_data(args.output, args.instruments, args.begin, args.end, args.history, args.seed,
                                  args.funding)
    except SampleDataError as error:
        parser.error(str(error))
    except OSError as error:
        parser.exit(1, f"{parser.prog}: error: {error}\n")
    for path in paths:
        print(f"wrote {path}")
    first, last = _minute_range(args.begin, args.end, args.history)
    print(f"synthetic candles, one per minute from {show(first)} to {show(last)}")
    if args.funding:
        print("synthetic funding, one record an hour, for the swaps")

if __name__ == "__main__":
    main()
