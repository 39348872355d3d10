from decimal import Decimal

import pytest

from zarn import Recorder, Summary, max_drawdown, total_return


@pytest.mark.parametrize("values, drawdown", [
    ([], "0"),
    (["100"], "0"),
    (["100", "110", "120"], "0"),
    # Falls of 20 from 100 and of 30 from 120: the second is the larger fraction, 0.25.
    (["100", "80", "120", "90"], "0.25"),
    (["100", "50", "100", "75"], "0.5"),
    (["2000", "1950", "1947.9828", "1996.9708", "2007.91"], "0.0260086"),
    # No fraction can be taken from a peak of 0 or below; the fall from the later peak 5 to 4 counts.
    (["0", "-10", "5", "4"], "0.2"),
    (["-5", "-10"], "0"),
])
def test_max_drawdown_is_the_largest_fall_from_a_running_peak(values, drawdown):
    assert max_drawdown([Decimal(value) for value in values]) == Decimal(drawdown)


@pytest.mark.parametrize("start, end, result", [
    ("100", "110", Decimal("0.1")),
    ("200", "150", Decimal("-0.25")),
    ("2000", "2007.91", Decimal("0.003955")),
    ("0", "10", None),
    ("-5", "10", None),
])
def test_total_return_is_the_change_as_a_fraction_of_the_start(start, end, result):
    assert total_return(Decimal(start), Decimal(end)) == result


def test_a_recorder_that_never_ran_has_no_summary():
    with pytest.raises(ValueError) as raised:
        Summary.of(Recorder())
    assert str(raised.value) == ("the recorder has no samples: hand recorder.attach(strategy) to Backtest and run "
                                 "it")
