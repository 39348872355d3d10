"""What a backtest did, as a frozen value that outlives the run and pickles: the account sampled at the timer
events of one period, every fill, the orders counted per instrument and the opening price of every minute; with
its samples and fills as Python objects, built from the exact ledger and accounts."""

from __future__ import annotations

import dataclasses
import datetime
from decimal import Decimal
from typing import Protocol

from ..__core import Codes
from .accounts import engine_pnl, exact_accounts, last_fills
from .exact_ints import plain, to_decimal
from .fill_columns import fill_columns
from .funding_columns import by_code as funding_by_code
from .ledger import ledger
from .recorded import Recorded
from .values import MICROSECONDS as MICROSECONDS
from .values import ZONE, Fill, Sample, moment, moments, refused_by_code


@dataclasses.dataclass(frozen=True, repr=False)
class Recording(Recorded):
    """What a backtest did, taken from its `Recorder` with `recorder.recording()`, during or after the run. It
    holds no engine object, so it pickles and crosses to other processes.

    - `samples` in time order: sample 0 is the account when the context was handed over (before the first
      minute), then one per timer event of the period `every`, then one at the clock's minute when the run
      stopped, or when the recording was taken during the run, if the clock had moved since; `times` holds their
      times, `pnl` their unrealised P&L (`Context.pnl`) exactly;
    - `cash` and `margin`: the totals at the start, and `balances`, both after each fill;
    - `fills`: every fill in order; `placed`, `cancelled`: orders per instrument; `refused`: the placements
      order entry refused, as `Context.refusals()` gives them, per instrument and reason;
    - `prices`: per instrument, a `pyarrow.RecordBatch` of `time`, `open`, `high`, `low` and `close` for the
      minutes of the run, and `last_prices`, each instrument's last price when the recording was taken;
    - `all_accounts`: whether the nav counts both the cash and the margin (else those its instruments use);
    - `strategy` and `params`: the strategy's class name and its parameters as one line of text, for titles.

    It keeps the fills as the engine's plain texts (`rows`); `pnl` and `pnl_texts` are worked out from them and
    the prices as the engine works `Context.pnl` out, and `pnl`, `fills` and `balances` build their Python
    objects on first use.

    >>> from zarn import Backtest, Codes, Recorder, Strategy
    >>> recorder = Recorder()
    >>> Backtest(recorder.attach(Strategy), None, "2024-01-01", "2024-01-01 00:09",
    ...          [(Codes.BTC_SWAP, "0.0005", "0.0002", 10)]).launche()  # doctest: +SKIP
    >>> recorder.recording()  # doctest: +SKIP
    Recording(2024-01-01 00:00 to 2024-01-01 00:09 +08:00, 11 samples every Minutely, 0 fills: BTC_SWAP)
    """

    @property
    def pnl(self) -> tuple[Decimal, ...]:
        """The unrealised P&L of every sample, `Context.pnl`."""
        return self.kept(_pnl)

    @property
    def pnl_texts(self) -> tuple[str, ...]:
        """The unrealised P&L of every sample as the engine's plain text."""
        return self.kept(_pnl_texts)

    @property
    def funding(self) -> dict[Codes, Decimal]:
        """What each swap of the run booked in funding, exactly (USDC, negative when paid)."""
        return funding_by_code(self)

    @property
    def fills(self) -> tuple[Fill, ...]:
        """Every fill, in order."""
        return self.kept(_fills)

    @property
    def balances(self) -> tuple[tuple[Decimal, Decimal], ...]:
        """The cash and margin totals after each fill."""
        return self.kept(_balances)

    def __repr__(self) -> str:
        if not len(self):
            return "Recording(no samples)"
        first, last = self.moment(0), self.moment(-1)
        codes = ", ".join(str(code) for code in self.codes)
        return (f"Recording({first:%Y-%m-%d %H:%M} to {last:%Y-%m-%d %H:%M} {ZONE}, {len(self)} samples every "
                f"{self.every}, {len(self.rows)} fills: {codes})")

    def refused_by_code(self) -> dict[Codes, int]:
        """The number of refused placements per instrument of the run (0 for one with none)."""
        return refused_by_code(self.codes, self.refused)

    def moments(self) -> list[datetime.datetime]:
        """The times of the samples as `datetime`s at +08:00."""
        return moments(self.nanos())

    def moment(self, index: int) -> datetime.datetime:
        """The time of sample `index` (negative counts from the end) as a `datetime` at +08:00."""
        return moment(int(self.nanos()[index]))

    def samples(self) -> list[Sample]:
        """Every sample as a `Sample` of exact figures. This builds one Python object per sample; the tables are
        the fast way to look at a long run."""
        accounts = exact_accounts(self)
        columns = fill_columns(self)
        cash_texts, margin_texts = columns.text["cash"].to_pylist(), columns.text["margin"].to_pylist()
        start = (self.cash, self.margin)
        scale = accounts.scale
        found = []
        for time, last, equity, nav, pnl in zip(self.moments(), last_fills(self).tolist(), accounts.equity.tolist(),
                                                accounts.nav.tolist(), self.pnl):
            cash, margin = (Decimal(cash_texts[last]), Decimal(margin_texts[last])) if last >= 0 else start
            found.append(Sample(time, to_decimal(equity, scale), to_decimal(nav, scale), cash, margin, pnl))
        return found


def _pnl_texts(recording: Recording) -> tuple[str, ...]:
    coefficients, scales = engine_pnl(recording)
    return tuple(map(plain, coefficients.tolist(), scales.tolist()))


def _pnl(recording: Recording) -> tuple[Decimal, ...]:
    return tuple(map(Decimal, recording.pnl_texts))


def _balances(recording: Recording) -> tuple[tuple[Decimal, Decimal], ...]:
    columns = fill_columns(recording)
    return tuple(zip(map(Decimal, columns.text["cash"].to_pylist()), map(Decimal, columns.text["margin"].to_pylist())))


def _fills(recording: Recording) -> tuple[Fill, ...]:
    columns, book = fill_columns(recording), ledger(recording)
    size, price, fee, held, entry = (map(Decimal, columns.text[name].to_pylist())
                                     for name in ("size", "price", "fee", "held", "entry"))
    pnl = (to_decimal(value, book.scale) for value in book.pnl.tolist())
    return tuple(map(Fill, moments(columns.nanos), columns.ids, columns.codes, columns.directions, columns.sides,
                     size, price, fee, columns.remarks, pnl, held, entry, columns.kinds, columns.liquidation.tolist()))


class _Recorded(Protocol):
    def recording(self) -> Recording: ...


def as_recording(source: Recording | _Recorded) -> Recording:
    """The recording of `source`: itself, or what a `Recorder` has recorded so far.

    >>> as_recording(recorder) == recorder.recording()  # doctest: +SKIP
    True
    """
    if isinstance(source, Recording):
        return source
    return source.recording()
