"""What the command lines print of a run: the summary and the statistics sheet after the engine's log lines, and
the error of a run the candle files cannot cover, without a traceback."""

from __future__ import annotations

import contextlib
import sys
from collections.abc import Iterator

from ..results.recorder import Recorder
from ..results.recording import Recording
from ..results.sheet import stats
from ..results.summary import Summary


def show_results(recorder: Recorder) -> Recording:
    """Prints the summary and the statistics sheet of the run `recorder` recorded; returns its recording."""
    print(Summary.of(recorder).table())
    recording = recorder.recording()
    print(stats(recording), flush=True)
    return recording


@contextlib.contextmanager
def data_shortfall_exits(name: str) -> Iterator[None]:
    """Ends the program with status 1 and the engine's message and the explanation of `zarn.launch` when the
    block raises the error of a run the candle files cannot cover (a RuntimeError carrying that explanation as
    notes); a traceback would only bury them. Every other error passes."""
    try:
        yield
    except RuntimeError as error:
        notes = getattr(error, "__notes__", None)
        if not notes:
            raise
        sys.stderr.write(f"{name}: error: {error}\n" + "\n".join(notes) + "\n")
        sys.exit(1)
