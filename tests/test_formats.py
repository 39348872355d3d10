"""Figures are written one way for people, in the summary, the statistics sheet and the report alike."""

import datetime
import decimal
import math
from decimal import Decimal

import pytest

from zarn.results import formats
from zarn.results.sheet_text import shown

CST = datetime.timezone(datetime.timedelta(hours=8))


@pytest.mark.parametrize("kind, value, text", [
    ("money", Decimal("1234567.891"), "1,234,567.89"),
    ("money", Decimal("-0.004"), "0.00"),  # rounds to zero: no minus sign
    ("money", 2000, "2,000.00"),
    ("money", -1234.5, "-1,234.50"),
    ("fee", Decimal("0.00785"), "0.0079"),
    ("fee", Decimal("12345.6"), "12,345.6000"),
    ("percent", -1.3575, "-1.36%"),
    ("percent", 1234.5, "1,234.50%"),
    ("percent", math.inf, "inf%"),
    ("percent", math.nan, "n/a"),
    ("percent", None, "n/a"),
    ("fraction", Decimal("0.016445"), "1.64%"),
    ("fraction", Decimal("-0.0010186"), "-0.10%"),
    ("fraction", None, "n/a"),
    ("ratio", 1.23456, "1.23"),
    ("ratio", math.nan, "n/a"),
    ("ratio", -math.inf, "-inf"),
    ("count", 4322, "4,322"),
    ("quantity", Decimal("43567.80"), "43,567.8"),
    ("quantity", Decimal("2"), "2"),
    ("quantity", 0.000123456789, "0.00012346"),
    ("moment", datetime.datetime(2024, 1, 1, 9, 30, 59, tzinfo=CST), "2024-01-01 09:30"),
    ("moment", None, "n/a"),
    ("duration", datetime.timedelta(minutes=7), "0:07:00"),
    ("duration", datetime.timedelta(seconds=2, microseconds=499999), "0:00:02"),
    ("duration", datetime.timedelta(seconds=2, microseconds=500000), "0:00:03"),
    ("duration", datetime.timedelta(hours=30, seconds=59, microseconds=600000), "1 day, 6:01:00"),
    ("duration", None, "n/a"),
])
def test_each_kind_of_figure_is_written_one_way(kind, value, text):
    assert getattr(formats, kind)(value) == text


@pytest.mark.parametrize("name, value, text", [
    ("start", datetime.datetime(2024, 1, 1, tzinfo=CST), "2024-01-01 00:00"),
    ("duration", datetime.timedelta(days=3, microseconds=1), "3 days, 0:00:00"),
    ("avg_trade_duration", datetime.timedelta(seconds=3725, microseconds=600000), "1:02:06"),
    ("max_trade_duration", None, "n/a"),
    ("exposure_pct", 75.0, "75.00%"),
    ("buy_and_hold_pct_HYPE", 8.0, "8.00%"),
    ("return_ann_pct", math.inf, "inf%"),
    ("nav_final", 2032.89, "2,032.89"),
    ("equity_final", 2007.9149, "2,007.91"),
    ("fees", Decimal("0.1084"), "0.1084"),
    ("net_pnl_BTC_SWAP", Decimal("-261.0707195399999"), "-261.07"),
    ("trades", 1200, "1,200"),
    ("sharpe", 497.15432, "497.15"),
    ("profit_factor", math.nan, "n/a"),
])
def test_the_sheet_writes_each_statistic_by_its_kind(name, value, text):
    assert shown(name, value) == text


def test_the_callers_decimal_context_changes_no_figure():
    with decimal.localcontext(prec=6):
        assert (formats.money(Decimal("1234567.891")), formats.fee(Decimal("98765.43215"))) == (
            "1,234,567.89", "98,765.4322")
