"""Candle and funding files read before a run as the engine reads them: opened only as regular files and without
waiting, and held to the engine's rules (an Arrow IPC file whose first columns have the schema's types exactly,
the time zone included, and hold no nulls), so that a file the engine would refuse is refused here in plain words."""

from __future__ import annotations

import os

import pyarrow as pa
import pyarrow.ipc as ipc

from .errors import CandleDataError
from .files import CANDLE_SCHEMA
from .regular_file import open_regular


def read_candle_file(path: str | os.PathLike[str]) -> pa.Table:
    """The first seven columns of the candle file `path` under the names of CANDLE_SCHEMA.

    Raises the system's OSError when it cannot be opened or is no regular file (see `open_regular`), and
    CandleDataError saying why the engine would refuse it: damaged or no Arrow IPC file, too few columns, a column
    of another type, or empty values."""
    return read_data_file(path, CANDLE_SCHEMA, "candle")


def read_data_file(path: str | os.PathLike[str], expected: pa.Schema, kind: str) -> pa.Table:
    """The first columns of the `kind` file `path` ("candle", "funding") under the names of `expected`, read and
    refused as `read_candle_file` says."""
    # Read rather than mapped: a file cut short under a mapping would kill the process with SIGBUS.
    with open_regular(path) as file:
        try:
            with ipc.open_file(file) as reader:
                _check_columns(path, reader.schema, expected, kind)
                table = reader.read_all()
        except pa.ArrowException as error:
            raise CandleDataError(f"{path}: damaged or not an Arrow IPC file, so the engine cannot read it "
                                  f"(the reader says: {error})") from None
    table = table.select(range(len(expected))).rename_columns(expected.names)
    for field, column in zip(expected, table.columns):
        if column.null_count:
            raise CandleDataError(f"{path}: the {field.name} column holds {column.null_count} empty values, and "
                                  f"the engine refuses a {kind} file with any")
    return table


def _check_columns(path: str | os.PathLike[str], schema: pa.Schema, expected: pa.Schema, kind: str) -> None:
    if len(schema) < len(expected):
        raise CandleDataError(f"{path}: {len(schema)} columns where a {kind} file has {len(expected)} "
                              f"({', '.join(expected.names)})")
    for position, (expected_field, found) in enumerate(zip(expected, schema)):
        if found.type != expected_field.type:
            raise CandleDataError(f"{path}: column {position + 1} ('{found.name}') is {found.type} where the engine "
                                  f"reads the {expected_field.name} as {expected_field.type}")
