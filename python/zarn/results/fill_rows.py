"""The layout of a recorded fill: the tuple the recorder keeps per fill, as the engine's fill log gives it.

A row is the minute of the fill (nanoseconds since the epoch), the engine's plain texts of `FIGURES`, then the
order's own `FIELDS`, all read in one go when the strategy hears of the fill (`Context.fill_log`, laid out as
`Context.fill_row`). One more column of the fills is one more name here, in
the order its reader gives it; the columns, tables and trades find every figure by its name."""

from __future__ import annotations

from typing import Final

# The engine's figures of a fill, in the order `Context.fill_figures` gives them after the time: the deal, the
# side after it (size held and average entry price) and the account's cash and margin totals after it.
FIGURES: Final = ("size", "price", "fee", "held", "entry", "cash", "margin")
# The order's fields, in the order `Context.fill_row` gives them after the figures.
FIELDS: Final = ("id", "code", "direction", "side", "remark", "kind", "liquidation")
COLUMNS: Final = ("nanos", *FIGURES, *FIELDS)
AT: Final = {name: index for index, name in enumerate(COLUMNS)}  # the place of each column in a row
