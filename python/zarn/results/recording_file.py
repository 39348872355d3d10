"""A recording kept in a file, to report on later or elsewhere. It is written as a pickle, whole or not at all,
and read back by an unpickler that builds nothing but what a recording holds: a file from someone else can
name no other function, so it cannot run code on loading."""

from __future__ import annotations

import datetime
import decimal
import io
import os
import pathlib
import pickle
from typing import Any, Callable

import pyarrow as pa
import pyarrow.lib

from .._pickling import ENUMERATIONS
from ..data.atomic import replacing
from .recording import Recording
from .values import Refused


def save_recording(recording: Recording, path: str | os.PathLike[str]) -> pathlib.Path:
    """Writes `recording` into the file `path` (replacing a file there whole) and returns its path.

    >>> save_recording(recorder.recording(), "run.recording")  # doctest: +SKIP
    PosixPath('run.recording')
    """
    with replacing(path) as temporary:
        temporary.write_bytes(pickle.dumps(recording, protocol=pickle.HIGHEST_PROTOCOL))
    return pathlib.Path(path)


def load_recording(path: str | os.PathLike[str]) -> Recording:
    """The recording `save_recording` wrote into `path`. Raises ValueError naming the path when the file is not
    a recording: damaged, of another kind, or naming anything a recording does not hold.

    >>> load_recording("run.recording")  # doctest: +SKIP
    Recording(2024-01-01 00:00 to 2024-01-04 00:00 +08:00, 4322 samples every Minutely, 24 fills: HYPE, BTC_SWAP)
    """
    data = pathlib.Path(path).read_bytes()
    try:
        found = _RecordingUnpickler(io.BytesIO(data)).load()
        if not isinstance(found, Recording):
            raise pickle.UnpicklingError(f"it holds a {type(found).__name__}")
        found.times.validate(full=True)
        for batch in found.prices.values():
            batch.validate(full=True)
    except (pickle.UnpicklingError, pa.ArrowInvalid, EOFError, TypeError, ValueError, AttributeError,
            IndexError, KeyError) as error:
        raise ValueError(f"{path} is not a zarn recording ({error})") from None
    return found


def _member(enumeration: str, name: str) -> Any:
    """An enumeration member by its class and member names, and nothing else of the class."""
    cls = ENUMERATIONS[enumeration]
    value = getattr(cls, name, None) if not name.startswith("_") else None
    if not isinstance(value, cls):
        raise pickle.UnpicklingError(f"{enumeration} has no member {name}")
    return value


# Every function and class a recording's pickle names, and what each is read as.
_ALLOWED: dict[tuple[str, str], Callable[..., Any]] = {
    ("builtins", "bytearray"): bytearray,
    ("decimal", "Decimal"): decimal.Decimal,
    ("datetime", "datetime"): datetime.datetime,
    ("datetime", "timedelta"): datetime.timedelta,
    ("datetime", "timezone"): datetime.timezone,
    ("zarn._pickling", "member"): _member,
    ("zarn.results.recording", "Recording"): Recording,
    ("zarn.results.values", "Refused"): Refused,
    **{("pyarrow.lib", name): getattr(pyarrow.lib, name) for name in (
        "_reconstruct_record_batch", "_restore_array", "field", "py_buffer", "schema", "timestamp",
        "type_for_alias")},
}


class _RecordingUnpickler(pickle.Unpickler):
    def find_class(self, module: str, name: str) -> Any:
        found = _ALLOWED.get((module, name))
        if found is None:
            raise pickle.UnpicklingError(f"it names {module}.{name}, which no recording holds")
        return found
