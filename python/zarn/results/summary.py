"""The figures of a recorded backtest: return and maximum drawdown of the account, and per instrument the
orders placed, cancelled and refused, the fills, what they traded and the fees they paid; funding and
liquidations when there were any."""

from __future__ import annotations

import dataclasses
import html
from decimal import Decimal
from typing import Literal, overload

from ..__core import Codes
from .recorder import Recorder
from .funding_columns import by_code as funding_by_code
from .summary_figures import Account, Activity, max_drawdown, total_return
from .summary_table import summary_table
from .values import EXACT, Fill, Sample, refused_by_code

__all__ = ["Account", "Activity", "Summary", "max_drawdown", "total_return"]


# The fields of `Activity` that `Summary.total` adds up: counts, and amounts of money.
CountField = Literal["placed", "cancelled", "refused", "fills", "buys", "sells"]
MoneyField = Literal["traded", "fees", "coin_fees"]


@dataclasses.dataclass(frozen=True, repr=False)
class Summary:
    """The figures of one backtest, from its recorder: `equity` and `nav` (see `Sample`) over the samples, and
    one `Activity` per instrument in the order of the run. `funding` is what each swap booked in funding (USDC,
    negative when paid), `liquidations` the liquidation events and `shortfall` the margin below zero they left,
    which the exchange's insurance fund took rather than the account."""

    first: Sample
    last: Sample
    samples: int
    equity: Account
    nav: Account
    instruments: tuple[Activity, ...]
    funding: dict[Codes, Decimal] = dataclasses.field(default_factory=dict)
    liquidations: int = 0
    shortfall: Decimal = Decimal(0)

    @classmethod
    def of(cls, recorder: Recorder) -> Summary:
        samples = recorder.samples
        if not samples:
            raise ValueError("the recorder has no samples: hand recorder.attach(strategy) to Backtest and run it")
        fills: dict[Codes, list[Fill]] = {code: [] for code in recorder.codes}
        for fill in recorder.fills:
            fills[fill.code].append(fill)
        placed, cancelled = recorder.placed, recorder.cancelled
        refused = refused_by_code(recorder.codes, recorder.refused)
        instruments = tuple(Activity.of(code, placed[code], cancelled[code], refused[code], fills[code])
                            for code in recorder.codes)
        recording = recorder.recording()
        return cls(samples[0], samples[-1], len(samples), Account.of([sample.equity for sample in samples]),
                   Account.of([sample.nav for sample in samples]), instruments, funding_by_code(recording),
                   recording.liquidations, recording.shortfall)

    @overload
    def total(self, field: CountField) -> int: ...
    @overload
    def total(self, field: MoneyField) -> Decimal: ...

    def total(self, field: CountField | MoneyField) -> int | Decimal:
        """The sum of one `Activity` field over every instrument, such as `total("fees")`."""
        values: list[int | Decimal] = [getattr(activity, field) for activity in self.instruments]
        total: int | Decimal = 0
        for value in values:
            total = EXACT.add(total, value) if isinstance(value, Decimal) else total + value
        return total

    @property
    def refused(self) -> int:
        """The number of placements order entry refused, over every instrument."""
        return self.total("refused")

    def table(self) -> str:
        """The summary as a plain text table."""
        return summary_table(self)

    def __repr__(self) -> str:
        return self.table()

    def _repr_html_(self) -> str:
        return f"<pre>{html.escape(self.table())}</pre>"
