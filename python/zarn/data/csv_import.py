"""Turns CSV exports of candles into the candle file the engine loads for an instrument, or with --funding CSV
exports of a swap's funding history into its funding file.

The columns are found by their header names, in any case and order (time, open_time, timestamp or date; open;
high; low; close; volume, vol or base_volume; others are ignored), or named in order with --columns, which also
reads a file without a header. Times are epoch counts in seconds, milliseconds, microseconds or nanoseconds
(told apart by their magnitude, or fixed with --unit), or ISO 8601 text such as 2024-03-01T00:00:00Z; text
without an offset needs --tz. Candles finer than a minute are aggregated into one-minute candles; coarser ones
are refused, and so are candles of mixed sizes. A candle no exchange gives (a price of 0 or less, open or close
outside low to high, a negative volume) is refused unless --repair, which leaves such rows out and says how many.
A missing minute is refused unless --fill-gaps. Several files (such as one per month) may be given
in any order; rows they share must agree. A file may be gzip-compressed (.gz) or the one CSV inside a .zip.
Nothing is written unless every check passes, and the candle file is replaced atomically.

With --funding the columns are a time (time, funding_time, timestamp ...) and a rate (rate, funding_rate ...), or
named with --columns time,rate; the times are read as a candle's. A time off the minute (exports carry millisecond
jitter) is floored to its minute; two records in one minute are refused, and so are rates that are empty or not
finite. Hours without a record are allowed: the backtest pays no funding for them."""

from __future__ import annotations

import argparse
import csv
import os
import pathlib
import stat
import zipfile
from typing import Iterable, Sequence

import pyarrow as pa
import pyarrow.csv as pacsv

from ..__core import Codes
from .columns import FUNDING_NAMES, KNOWN_NAMES, role_positions
from .errors import CandleDataError
from .funding_import import FundingImported, import_funding_tables
from .regular_file import read_regular
from .table_import import Imported, import_tables, instrument
from .times import UNITS

_Path = str | os.PathLike[str]


def csv_import(code: Codes | str, paths: _Path | Iterable[_Path], workdir: _Path = ".",
               columns: Sequence[str] | None = None, unit: str | None = None, tz: str | None = None,
               fill_gaps: bool = False, repair: bool = False) -> Imported:
    """Writes the candles of the CSV file or files `paths` as the candle file of `code` (a `Codes` member or its
    name) under `workdir`, where a backtest run from `workdir` reads them, and returns what was written.

    `columns` names the columns in order by role (time, open, high, low, close, volume; any other word, such as
    "-", skips a column); without it the header's names are recognised. `unit` ("s", "ms", "us", "ns") fixes the
    unit of epoch times; `tz` (an IANA name or an offset such as "+08:00") is the zone of times written without
    an offset. `fill_gaps` writes each missing minute as a flat candle at the close before it with volume 0.
    `repair` leaves out the candles no exchange gives (a value empty or not finite, a price not above 0 or beyond
    what the engine holds, open or close outside low to high, a negative volume), which are refused otherwise; the
    gap rules apply to the rows that are left. Raises CandleDataError (nothing written, any existing file kept) or
    the system's OSError.

    >>> import pathlib, tempfile
    >>> folder = pathlib.Path(tempfile.mkdtemp())
    >>> _ = (folder / "k.csv").write_text("open_time,Open,High,Low,Close,Volume\\n"
    ...                                   "1709251200000,1,2,0.5,1.5,10\\n1709251260000,1.5,2,1,1,3\\n")
    >>> print(csv_import("BTC_SWAP", folder / "k.csv", folder).summary().splitlines()[0].split(": ", 1)[1])
    2 rows, times as epoch milliseconds (by magnitude)
    """
    member = instrument(code)
    sources = [(str(path), read_candle_csv(path, columns)) for path in _listed(paths)]
    return import_tables(member, sources, workdir, unit=unit, tz=tz, fill_gaps=fill_gaps, repair=repair)


def funding_csv_import(code: Codes | str, paths: _Path | Iterable[_Path], workdir: _Path = ".",
                       columns: Sequence[str] | None = None, unit: str | None = None,
                       tz: str | None = None) -> FundingImported:
    """Writes the funding records of the CSV file or files `paths` as the funding file of the swap `code` under
    `workdir` and returns what was written. `columns` names the columns in order (time, rate; "-" skips one);
    `unit` and `tz` are those of `csv_import`. Raises CandleDataError (nothing written) or the system's OSError.

    >>> import pathlib, tempfile
    >>> folder = pathlib.Path(tempfile.mkdtemp())
    >>> _ = (folder / "f.csv").write_text("symbol,fundingTime,fundingRate\\n"
    ...                                   "BTCUSDC,1709251200000,0.0001\\nBTCUSDC,1709254800000,-0.00002\\n")
    >>> print(funding_csv_import("BTC_SWAP", folder / "f.csv", folder).summary().splitlines()[-1].split(": ")[1])
    2 funding records from 2024-03-01 08:00:00 +08:00 to 2024-03-01 09:00:00 +08:00
    """
    member = instrument(code)
    sources = [(str(path), read_csv_columns(path, columns, FUNDING_NAMES)) for path in _listed(paths)]
    return import_funding_tables(member, sources, workdir, unit=unit, tz=tz)


def _listed(paths: _Path | Iterable[_Path]) -> list[_Path]:
    listed = [paths] if isinstance(paths, (str, os.PathLike)) else list(paths)
    if not listed:
        raise CandleDataError("no CSV files given")
    return listed


def read_candle_csv(path: _Path, columns: Sequence[str] | None = None) -> pa.Table:
    """The columns time (as text), open, high, low, close and volume (as float64) of a candle CSV file, plain,
    gzip-compressed or the one file inside a zip archive, read from a regular file or whole from a pipe. Lines may
    end in LF, CRLF or CR alone. See `csv_import` for `columns`."""
    return read_csv_columns(path, columns, KNOWN_NAMES)


def read_csv_columns(path: _Path, columns: Sequence[str] | None, known: dict[str, tuple[str, ...]]) -> pa.Table:
    """The columns of the roles of `known` (the time as text, the others as float64) of a CSV file, read as
    `read_candle_csv` reads one."""
    roles = tuple(known)
    what = "candle" if known is KNOWN_NAMES else "funding record"
    data = _contents(pathlib.Path(path))
    if data.slice(0, min(3, data.size)).to_pybytes() == b"\xef\xbb\xbf":
        data = data.slice(3)
    start = data.slice(0, min(65536, data.size)).to_pybytes()
    if b"\n" not in start and b"\r" in start:
        data = pa.py_buffer(data.to_pybytes().replace(b"\r", b"\n"))  # CR alone ends each line (old Mac exports)
        start = start.replace(b"\r", b"\n")
    first_line = start.split(b"\n", 1)[0].rstrip(b"\r")
    if not first_line.strip():
        raise CandleDataError(f"{path}: empty first line, expected a header or a first {what}")
    try:
        fields = next(csv.reader([first_line.decode()]))
    except UnicodeDecodeError:
        raise CandleDataError(f"{path}: not a UTF-8 text file") from None
    if columns is None and all(map(_has_digit, fields)):
        raise CandleDataError(f"{path}: the first line '{first_line.decode()}' is no header: name the columns in "
                              f"order with --columns (or columns=), such as --columns {','.join(roles)}")
    try:
        at = role_positions(fields, columns, known)
    except CandleDataError as error:
        raise CandleDataError(f"{path}: {error}") from None
    # Every time has a digit and no header name does.
    header = not _has_digit(fields[at["time"]])
    if header and len(first_line) == data.size:
        raise CandleDataError(f"{path}: no {what}s")  # a header alone, without even a line end
    role_at = {position: role for role, position in at.items()}
    names = [role_at.get(position, f"skipped {position}") for position in range(len(fields))]
    types = {role: pa.string() if role == "time" else pa.float64() for role in roles}
    # Only an empty field is empty: "nan" is a value, refused later as not finite.
    convert = pacsv.ConvertOptions(column_types=types, include_columns=list(roles), null_values=[""])
    try:
        read = pacsv.ReadOptions(column_names=names, skip_rows=int(header))
        return pacsv.read_csv(data, read_options=read, convert_options=convert)
    except pa.ArrowInvalid as error:
        raise CandleDataError(f"{path}: {error}") from None


def _has_digit(field: str) -> bool:
    return any(character.isdigit() for character in field)


def _contents(path: pathlib.Path) -> pa.Buffer:
    """The CSV text of `path`: the file itself, gunzipped, or the one file inside a zip."""
    data = _file_bytes(path)
    if path.suffix.lower() == ".gz":
        with pa.input_stream(data, compression="gzip") as stream:
            try:
                return stream.read_buffer()
            except OSError as error:
                raise CandleDataError(f"{path}: not a readable gzip file ({error})") from None
    if path.suffix.lower() == ".zip":
        try:
            with zipfile.ZipFile(pa.BufferReader(data)) as archive:
                files = [member for member in archive.infolist() if not member.is_dir()]
                if len(files) != 1:
                    names = ", ".join(member.filename for member in files) or "nothing"
                    raise CandleDataError(f"{path}: a zip archive of candles holds one CSV file; this one holds "
                                          f"{names}")
                return pa.py_buffer(archive.read(files[0]))
        except zipfile.BadZipFile as error:
            raise CandleDataError(f"{path}: not a readable zip archive ({error})") from None
    return data


def _file_bytes(path: pathlib.Path) -> pa.Buffer:
    """The bytes of `path`: a regular file mapped, not copied; a pipe (such as `<(zcat f.gz)` or /dev/stdin) read
    to its end, as any reader of a stream would."""
    mode = path.stat().st_mode
    if stat.S_ISREG(mode):
        return read_regular(path)
    if stat.S_ISDIR(mode):
        raise CandleDataError(f"{path}: a directory, not a CSV file")
    with open(path, "rb") as stream:
        return pa.py_buffer(stream.read())


def _parser(prog: str) -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog=prog,
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("instrument", metavar="INSTRUMENT", help="Codes member name, such as BTC_SWAP or PURR")
    parser.add_argument("paths", metavar="CSV", nargs="+",
                        help="CSV files of candles, or of funding records with --funding (.csv, .csv.gz or a .zip "
                             "of one CSV), in any order")
    parser.add_argument("--funding", action="store_true",
                        help="the files hold a swap's funding history (time and rate): write its funding file")
    parser.add_argument("--output", default=".", metavar="DIR",
                        help="directory to write data/ under (default: the current directory)")
    parser.add_argument("--columns", metavar="LIST", type=lambda text: text.split(","),
                        help="the columns in order, such as time,open,high,low,close,volume (- skips a column); "
                             "a file without a header needs it")
    parser.add_argument("--unit", choices=list(UNITS), help="the unit of epoch times (default: by magnitude)")
    parser.add_argument("--tz", metavar="ZONE",
                        help="the zone of times written without an offset: an IANA name such as Europe/London, "
                             "or an offset such as +08:00")
    parser.add_argument("--fill-gaps", action="store_true",
                        help="write each missing minute as a flat candle at the close before it, volume 0")
    parser.add_argument("--repair", action="store_true",
                        help="leave out impossible candles (prices not above 0, open or close outside low to high, "
                             "negative volumes) instead of refusing the file, and say how many")
    return parser


def main(argv: Sequence[str] | None = None, prog: str = "python -m zarn.csv_import") -> None:
    """The command line of the import; `prog` is the name its messages give it."""
    parser = _parser(prog)
    args = parser.parse_args(argv)
    if args.funding and args.fill_gaps:
        parser.error("--fill-gaps is for candles: a funding file may have holes, which pay no funding")
    if args.funding and args.repair:
        parser.error("--repair is for candles: a funding record is refused or kept whole")
    imported: Imported | FundingImported
    try:
        if args.funding:
            imported = funding_csv_import(args.instrument, args.paths, args.output, args.columns, args.unit, args.tz)
        else:
            imported = csv_import(args.instrument, args.paths, args.output, args.columns, args.unit, args.tz,
                                  args.fill_gaps, args.repair)
    except (CandleDataError, OSError) as error:
        parser.exit(1, f"{parser.prog}: error: {error}\n")
    print(imported.summary())


if __name__ == "__main__":
    main()
