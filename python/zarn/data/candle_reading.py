"""Candle files read before a run as the engine reads them: opened only as regular files and without waiting, and
held to the engine's rules (an Arrow IPC file whose first seven columns have the candle schema's types exactly,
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
    # Read rather than mapped: a file cut short under a mapping would kill the process with SIGBUS.
    with open_regular(path) as file:
        try:
            with ipc.open_file(file) as reader:
                _check_columns(path, reader.schema)
                table = reader.read_all()
        except pa.ArrowException as error:
            raise CandleDataError(f"{path}: damaged or not an Arrow IPC file, so the engine cannot read it "
                                  f"(the reader says: {error})") from None
    table = table.select(range(len(CANDLE_SCHEMA))).rename_columns(CANDLE_SCHEMA.names)
    for field, column in zip(CANDLE_SCHEMA, table.columns):
        if column.null_count:
            raise CandleDataError(f"{path}: the {field.name} column holds {column.null_count} empty values, and "
                                  "the engine refuses a candle file with any")
    return table


def _check_columns(path: str | os.PathLike[str], schema: pa.Schema) -> None:
    if len(schema) < len(CANDLE_SCHEMA):
        raise CandleDataError(f"{path}: {len(schema)} columns where a candle file has {len(CANDLE_SCHEMA)} "
                              f"({', '.join(CANDLE_SCHEMA.names)})")
    for position, (expected, found) in enumerate(zip(CANDLE_SCHEMA, schema)):
        if found.type != expected.type:
            raise CandleDataError(f"{path}: column {position + 1} ('{found.name}') is {found.type} where the engine "
                                  f"reads the {expected.name} as {expected.type}")
