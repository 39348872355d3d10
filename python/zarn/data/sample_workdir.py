"""A working directory holding the synthetic sample candles and the swaps' synthetic funding, written once and
reused while it is complete."""

from __future__ import annotations

import json
import os
import pathlib
from typing import Iterable

from ..__core import Codes
from .atomic import replacing
from .sample import (DEFAULT_BEGIN, DEFAULT_END, DEFAULT_HISTORY, DEFAULT_INSTRUMENTS, DEFAULT_SEED,
                          SampleDataError, write_sample_data)

# Written after the last candle file: it names what the files hold, so files of a write that was cut short, or
# written with other options, are written anew.
MARKER = pathlib.Path("data") / "sample-data.json"


def prepare_sample_workdir(directory: str | os.PathLike[str], instruments: Iterable[Codes | str] = DEFAULT_INSTRUMENTS,
                           begin: str = DEFAULT_BEGIN, end: str = DEFAULT_END, history: int = DEFAULT_HISTORY,
                           seed: int = DEFAULT_SEED) -> bool:
    """Makes sure `directory` holds the sample candles of these options (those of `write_sample_data`), where a
    backtest run from `directory` reads them. Returns True when it wrote them, False when they were already
    there. Options that `write_sample_data` refuses raise its SampleDataError and change nothing."""
    directory = pathlib.Path(directory)
    names = [str(instrument) for instrument in instruments]
    options: dict[str, object] = {"instruments": names, "begin": begin, "end": end, "history": history, "seed": seed,
                                  "funding": True}
    marker = directory / MARKER
    written = _read(marker)
    if _complete(directory, written, options):
        return False
    marker.unlink(missing_ok=True)
    try:
        paths = write_sample_data(directory, names, begin, end, history, seed, funding=True)
    except SampleDataError:
        # Refused before any file was written: what was there is still complete.
        if written is not None:
            _write_marker(marker, written)
        raise
    files = [path.relative_to(directory).as_posix() for path in paths]
    _write_marker(marker, {"options": options, "files": files})
    return True


def _write_marker(marker: pathlib.Path, content: object) -> None:
    with replacing(marker) as temporary:
        temporary.write_text(json.dumps(content) + "\n")


def _complete(directory: pathlib.Path, written: object, options: dict[str, object]) -> bool:
    """Whether the marker `written` names these options and every file it lists is still there."""
    return (isinstance(written, dict) and written.get("options") == options
            and all((directory / name).is_file() for name in written.get("files", ())))


def _read(marker: pathlib.Path) -> object:
    try:
        return json.loads(marker.read_text())
    except (OSError, ValueError):
        return None
