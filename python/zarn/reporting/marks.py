"""The marks on an instrument's price chart: points in time and price, each kind with its own marker, colour and
hover text. Fills come in four kinds, by what they did to a position side. Other events drawn on the prices
(funding payments, liquidations) are further kinds built the same way from their own table and listed beside
the fills by `price_marks`."""

from __future__ import annotations

import dataclasses
from typing import Any

import pyarrow as pa
import pyarrow.compute as pc

from .clock import wall_clock

LONG, SHORT = "#1a9641", "#d7191c"
OPEN, CLOSE = "filled", "hollow"
FIGURE = "0,0.[00000000]"  # a size, price or fee: separators, up to eight places, as the report's tables write them

FILL_TOOLTIPS = [
    ("fill", "@fill"), ("order", "@kind"), ("time", "@time{%F %H:%M}"), ("size", f"@size{{{FIGURE}}}"),
    ("price", f"@price{{{FIGURE}}}"), ("fee", f"@fee{{{FIGURE}}} @fee_unit"), ("realised P&L", "@pnl{0,0.00}"),
    ("remark", "@remark"),
]


@dataclasses.dataclass(frozen=True)
class MarkKind:
    """One kind of mark: its legend label, its marker (a Bokeh marker name), its colour and whether it is drawn
    filled or hollow."""

    label: str
    marker: str
    color: str
    fill: str


@dataclasses.dataclass(frozen=True)
class Marks:
    """The marks of one kind on one chart: `data` holds the columns `time` (the +08:00 wall clock) and `price`
    and the columns the `tooltips` name. `tag` groups the kinds of one source (all fills are "fills")."""

    kind: MarkKind
    data: dict[str, Any]
    tooltips: list[tuple[str, str]]
    tag: str


# A fill's kind by its direction and side. The marker points the way the order traded (up for a buy, down for a
# sale); the colour is the position side; a fill that opens or adds is filled, one that closes or reduces hollow.
FILL_KINDS = {
    ("Long", "Buy"): MarkKind("open long", "triangle", LONG, OPEN),
    ("Long", "Sell"): MarkKind("close long", "inverted_triangle", LONG, CLOSE),
    ("Short", "Sell"): MarkKind("open short", "inverted_triangle", SHORT, OPEN),
    ("Short", "Buy"): MarkKind("close short", "triangle", SHORT, CLOSE),
}


def fill_marks(fills: pa.Table, code: str) -> list[Marks]:
    """The fills of `code` in `fills` (a `fills_table`), one `Marks` per kind that occurs, in the order of
    `FILL_KINDS`."""
    own = fills.filter(pc.equal(pc.cast(fills["code"], pa.string()), code))
    found = []
    for (direction, side), kind in FILL_KINDS.items():
        chosen = own.filter(pc.and_(pc.equal(pc.cast(own["direction"], pa.string()), direction),
                                    pc.equal(pc.cast(own["side"], pa.string()), side)))
        if chosen.num_rows:
            found.append(Marks(kind, _fill_data(chosen, kind.label), FILL_TOOLTIPS, "fills"))
    return found


# A liquidation's closing fills also get a black cross on top of their fill's marker.
LIQUIDATION = MarkKind("liquidation", "x", "#000000", CLOSE)


def liquidation_marks(fills: pa.Table, code: str) -> list[Marks]:
    """The fills of `code` in `fills` that closed a side in a liquidation, as one `Marks`, or none."""
    own = fills.filter(pc.and_(pc.equal(pc.cast(fills["code"], pa.string()), code), fills["liquidation"]))
    if not own.num_rows:
        return []
    return [Marks(LIQUIDATION, _fill_data(own, LIQUIDATION.label), FILL_TOOLTIPS, "liquidations")]


def price_marks(code: str, fills: pa.Table) -> list[Marks]:
    """Every mark of the price chart of `code`: its fills, then the crosses of its liquidations."""
    return fill_marks(fills, code) + liquidation_marks(fills, code)


def _fill_data(fills: pa.Table, label: str) -> dict[str, Any]:
    return {
        "time": wall_clock(fills["time"]),
        **{name: fills[name].to_numpy() for name in ("price", "size", "fee", "pnl")},
        **{name: pc.cast(fills[name], pa.string()).to_pylist() for name in ("direction", "side", "kind", "fee_unit")},
        "fill": [label] * fills.num_rows,
        "remark": pc.fill_null(fills["remark"], "").to_pylist(),
    }
