import datetime
import sys
from decimal import Decimal

import pytest

from zarn import Sample, plot_equity

CST = datetime.timezone(datetime.timedelta(hours=8))
SAMPLES = [Sample(datetime.datetime(2024, 1, 1, 0, minute, tzinfo=CST), Decimal(equity), Decimal(nav), Decimal(0),
                  Decimal(0), Decimal(0))
           for minute, equity, nav in [(0, "1000", "1000"), (1, "990.5", "1001"), (2, "1004.25", "1003")]]


def test_without_matplotlib_no_chart_is_drawn(tmp_path, monkeypatch):
    # A None entry makes the import fail as if the package were not installed.
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    monkeypatch.setitem(sys.modules, "matplotlib.figure", None)
    assert plot_equity(SAMPLES, tmp_path / "equity.png") is None
    assert list(tmp_path.iterdir()) == []


def test_with_matplotlib_the_chart_is_a_png_file(tmp_path):
    pytest.importorskip("matplotlib")
    path = plot_equity(SAMPLES, tmp_path / "equity.png")
    assert path == tmp_path / "equity.png"
    assert path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
