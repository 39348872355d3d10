import json

import pytest

from zarn.data import sample_workdir
from zarn.data.sample import SampleDataError
from zarn.data.sample_workdir import prepare_sample_workdir

SHORT = dict(instruments=["BTC_SWAP", "PURR"], begin="2024-01-01 00:00", end="2024-01-01 00:10", history=5)
# The candle files, then the swaps' synthetic funding.
FILES = ["data/swap/BTC_USDC_USDC.feather", "data/spot/PURR_USDC.feather", "data/funding/BTC_USDC_USDC.feather"]


def candle_files(directory):
    return sorted(path.relative_to(directory).as_posix() for path in directory.glob("data/*/*.feather"))


@pytest.fixture
def prepared(tmp_path):
    assert prepare_sample_workdir(tmp_path, **SHORT) is True
    return tmp_path


def test_the_first_call_writes_the_candles_and_a_marker_naming_them(prepared):
    assert candle_files(prepared) == sorted(FILES)
    assert json.loads((prepared / "data" / "sample-data.json").read_text()) == {
        "options": {"instruments": ["BTC_SWAP", "PURR"], "begin": "2024-01-01 00:00", "end": "2024-01-01 00:10",
                    "history": 5, "seed": 0, "funding": True},
        "files": FILES,
    }


def test_a_second_call_reuses_the_candles(prepared, monkeypatch):
    monkeypatch.setattr(sample_workdir, "write_sample_data", lambda *args, **keywords: pytest.fail("wrote again"))
    assert prepare_sample_workdir(prepared, **SHORT) is False


@pytest.mark.parametrize("damage", [
    lambda directory: (directory / FILES[1]).unlink(),  # a candle file went missing
    lambda directory: (directory / "data" / "sample-data.json").unlink(),  # a write that was cut short
    lambda directory: (directory / "data" / "sample-data.json").write_text("{"),
])
def test_candles_that_may_be_incomplete_are_written_anew(prepared, damage):
    damage(prepared)
    assert prepare_sample_workdir(prepared, **SHORT) is True
    assert candle_files(prepared) == sorted(FILES)


def test_other_options_write_the_candles_anew(prepared):
    assert prepare_sample_workdir(prepared, **{**SHORT, "seed": 1}) is True
    assert json.loads((prepared / "data" / "sample-data.json").read_text())["options"]["seed"] == 1


def test_refused_options_raise_and_leave_the_candles_as_they_were(prepared):
    marker = (prepared / "data" / "sample-data.json").read_text()
    with pytest.raises(SampleDataError) as raised:
        prepare_sample_workdir(prepared, **{**SHORT, "instruments": ["DOGE_SWAP"]})
    assert str(raised.value) == ("no sample data for 'DOGE_SWAP' (choose from BTC_SWAP, ETH_SWAP, SOL_SWAP, "
                                 "HYPE_SWAP, HYPE, PURR)")
    assert (prepared / "data" / "sample-data.json").read_text() == marker
    assert candle_files(prepared) == sorted(FILES) and prepare_sample_workdir(prepared, **SHORT) is False
