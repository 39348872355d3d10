"""Recordings saved by earlier releases load: their fills lack the fields added since, which come back at the
values those releases could only have had."""

import copyreg
import io
import pickle

import pytest

from zarn import Backtest, Codes, Direction, Recorder, Side, Strategy, Timer, fills_table, load_recording
from zarn.results.recording import Recording

BTC = Codes.BTC_SWAP


class RoundTrip(Strategy):
    """Buys 0.01 BTC_SWAP in its first minute and sells it back in its third, with limits through the price."""

    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return
        minute = self.__dict__.setdefault("minute", 0) + 1
        self.minute = minute
        price = self.context.symbols[BTC].last_price
        if minute == 1:
            self.context.place_order(BTC, Direction.Long, Side.Buy, "0.01", price * 2)
        elif minute == 3:
            self.context.place_order(BTC, Direction.Long, Side.Sell, "0.01", price / 2)


@pytest.fixture
def recording(candle_files):
    candle_files.write(BTC, "2024-01-01 00:00", [42000.0, 42100.5, 42200.0, 41900.0, 41950.0])
    recorder = Recorder()
    Backtest(recorder.attach(RoundTrip), None, "2024-01-01 00:00", "2024-01-01 00:04", [(BTC, "0.0005", "0.0002", 10)],
             history_size=0).launche()
    return recorder.recording()


def pickled_by_an_older_release(recording, fields):
    """`recording` pickled as a release whose fill rows held only their first `fields` entries did: the same class
    and state, each row shorter."""

    class Older(pickle.Pickler):
        def reducer_override(self, obj):
            if type(obj) is not Recording:
                return NotImplemented
            return copyreg.__newobj__, (Recording,), {**obj.__getstate__(),
                                                      "rows": tuple(row[:fields] for row in obj.rows)}

    data = io.BytesIO()
    Older(data, protocol=pickle.HIGHEST_PROTOCOL).dump(recording)
    return data.getvalue()


# The release before the liquidation flag kept rows of 14 entries; the one before the order kind, of 13 (every
# order then was a limit).
@pytest.mark.parametrize("fields", [14, 13], ids=["no liquidation", "no kind either"])
def test_a_recording_pickled_without_the_newer_fill_fields_loads_with_their_defaults(recording, tmp_path, fields):
    assert len(recording.rows) == 2 and [fill.kind for fill in recording.fills] == ["limit", "limit"]
    old = tmp_path / "old.recording"
    old.write_bytes(pickled_by_an_older_release(recording, fields))
    for loaded in (load_recording(old), pickle.loads(old.read_bytes())):
        assert [(fill.kind, fill.liquidation) for fill in loaded.fills] == [("limit", False), ("limit", False)]
        assert loaded == recording
        assert fills_table(loaded).equals(fills_table(recording))
