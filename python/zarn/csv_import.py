"""Turns a CSV file of one-minute candles into the candle file the engine loads for an instrument.

The CSV has a header line naming the columns time, open, high, low, close and volume, in any
order; other columns are ignored. A time is either a wall-clock time at +08:00 in the form
YYYY-MM-DD[ HH:MM[:SS]] or a count of milliseconds since the Unix epoch (digits only), and lies on
a whole minute. The rows run one minute apart in time order, each minute once and none missing.
Every candle is written as finished."""

import argparse
import collections
import csv
import math
import sys

from .__core import Codes
from .candle_files import NANOS_MAX, NANOS_MIN, NANOS_RANGE, candle_path, write_candles
from .wall_clock import MINUTE_NS, TIME_FORM, parse_time, show

COLUMNS = ("time", "open", "high", "low", "close", "volume")

Imported = collections.namedtuple("Imported", "path count first last")
Imported.__doc__ = "A written candle file, its number of candles, and the times of its first and last (nanoseconds)."


class CsvImportError(ValueError):
    """A CSV file or instrument that cannot be imported; the message names the file and line at fault."""


def import_csv(instrument, csv_path, output="."):
    """Writes the candles of the CSV file `csv_path` as the candle file of `instrument` (a `Codes` member or its
    name) under the directory `output`, and returns what was written as an `Imported`.

    The whole file is checked before anything is written; a fault raises CsvImportError and leaves any existing
    candle file as it was."""
    code = _instrument(instrument)
    times, opens, highs, lows, closes, volumes = read_candle_csv(csv_path)
    path = write_candles(candle_path(output, code), times, opens, highs, lows, closes, volumes)
    return Imported(path, len(times), times[0], times[-1])


def read_candle_csv(csv_path):
    """The columns time (nanoseconds since the epoch), open, high, low, close and volume of a candle CSV file.

    Raises CsvImportError at the first fault; an unreadable file raises the operating system's OSError."""
    columns = tuple([] for _ in COLUMNS)
    times = columns[0]
    with open(csv_path, newline="", encoding="utf-8-sig") as stream:
        reader = csv.reader(stream)
        try:
            at, width = _header_positions(csv_path, next(reader, None), reader.line_num)
            previous_line = None
            for row in reader:
                if not row:
                    continue
                line = reader.line_num
                if len(row) != width:
                    _fail(csv_path, line, f"{len(row)} fields where the header has {width}")
                time = _parse_time(csv_path, line, row[at["time"]].strip())
                if times:
                    _check_follows(csv_path, previous_line, times[-1], line, time)
                times.append(time)
                for column, values in zip(COLUMNS[1:], columns[1:]):
                    values.append(_parse_number(csv_path, line, column, row[at[column]].strip()))
                previous_line = line
        except csv.Error as error:
            _fail(csv_path, reader.line_num, str(error))
        except UnicodeDecodeError:
            raise CsvImportError(f"{csv_path}: not a UTF-8 text file") from None
    if not times:
        raise CsvImportError(f"{csv_path}: no candles after the header")
    return columns


def _header_positions(csv_path, header, line):
    """The position of each required column in a row, and the number of fields every row has."""
    if header is None:
        raise CsvImportError(f"{csv_path}: empty file, expected a header line naming {', '.join(COLUMNS)}")
    names = [name.strip() for name in header]
    for name in COLUMNS:
        if names.count(name) > 1:
            _fail(csv_path, line, f"the header names {name} more than once")
    missing = [name for name in COLUMNS if name not in names]
    if missing:
        _fail(csv_path, line, f"the header lacks {', '.join(missing)} (it needs {', '.join(COLUMNS)})")
    return {name: names.index(name) for name in COLUMNS}, len(names)


def _parse_time(csv_path, line, text):
    if text.isascii() and text.isdigit():
        ns = int(text) * 1_000_000
    else:
        try:
            ns = parse_time(text)
        except ValueError:
            _fail(csv_path, line, f"time '{text}' is neither {TIME_FORM} at +08:00 nor epoch milliseconds")
    if ns % MINUTE_NS:
        _fail(csv_path, line, f"time '{text}' is not on a whole minute")
    if not NANOS_MIN <= ns <= NANOS_MAX:
        _fail(csv_path, line, f"time '{text}' lies outside {NANOS_RANGE}")
    return ns


def _check_follows(csv_path, previous_line, previous, line, time):
    """Faults a row that is not exactly one minute after the row before it."""
    if time == previous:
        _fail(csv_path, line, f"duplicate of line {previous_line}, both at {show(time)}")
    if time < previous:
        _fail(csv_path, line, f"{show(time)} is earlier than {show(previous)} on line {previous_line}; "
                              "rows must be in time order")
    missing = (time - previous) // MINUTE_NS - 1
    if missing:
        _fail(csv_path, line, f"{missing} minute{'s' if missing > 1 else ''} missing between {show(previous)} "
                              f"on line {previous_line} and {show(time)}")


def _parse_number(csv_path, line, column, text):
    try:
        value = float(text)
    except ValueError:
        _fail(csv_path, line, f"{column} '{text}' is not a number")
    if not math.isfinite(value):
        _fail(csv_path, line, f"{column} '{text}' is not a finite number")
    return value


def _fail(csv_path, line, message):
    raise CsvImportError(f"{csv_path}:{line}: {message}")


def _instrument(instrument):
    name = str(instrument)
    for code in Codes.members():
        if str(code) == name:
            return code
    raise CsvImportError(f"unknown instrument '{name}' (give a member name of Codes, such as BTC_SWAP or PURR)")


def _parser():
    parser = argparse.ArgumentParser(
        prog="python -m zarn.csv_import",
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("instrument", metavar="INSTRUMENT", help="Codes member name, such as BTC_SWAP or PURR")
    parser.add_argument("csv_path", metavar="CSV", help="the CSV file of one-minute candles")
    parser.add_argument("--output", default=".", metavar="DIR",
                        help="directory to write data/ under (default: the current directory)")
    return parser


def main(argv=None):
    parser = _parser()
    args = parser.parse_args(argv)
    try:
        imported = import_csv(args.instrument, args.csv_path, args.output)
    except (CsvImportError, OSError) as error:
        parser.exit(1, f"{parser.prog}: error: {error}\n")
    print(f"wrote {imported.path}: {imported.count} candles from {show(imported.first)} to {show(imported.last)}")


if __name__ == "__main__":
    sys.exit(main())
