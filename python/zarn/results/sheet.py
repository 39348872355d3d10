"""The statistics sheet of a recording: return, risk and trade figures computed in one go from the nav of every
sample and from the trades. The formulas are in the guide's results section.

`stats` reads what it needs of each module in turn (the recording's times and refusals, the accounts, the trades,
the funding), then works the figures out of them (`sheet_figures`) and makes the sheet (`sheet_mapping`)."""

from __future__ import annotations

from decimal import Decimal
from typing import Any

import numpy as np

from .accounts import float_accounts, open_prices
from .funding_columns import by_code as funding_by_code
from .recorded import NO_SAMPLES
from .recorder import Recorder
from .recording import Recording, as_recording
from .sheet_figures import PERIODS
from .sheet_figures import buy_and_hold, nav_figures, trade_figures
from .sheet_mapping import Stats
from .trade_columns import trade_columns
from .values import moment, refused_by_code


def stats(source: Recording | Recorder) -> Stats:
    """The statistics sheet of a recording (or of what a recorder has recorded so far).

    >>> from zarn import stats
    >>> print(stats(recorder))  # doctest: +SKIP
    start                  2024-01-01 00:00
    ...
    """
    recording = as_recording(source)
    if not len(recording):
        raise ValueError(NO_SAMPLES)
    nanos = recording.nanos()
    start, end = moment(int(nanos[0])), moment(int(nanos[-1]))
    refused = refused_by_code(recording.codes, recording.refused)
    accounts, opens = float_accounts(recording), open_prices(recording)
    found = trade_columns(recording)
    # Funding in total and per swap (USDC, negative when paid), the liquidation events and the shortfall they
    # left, which the account did not carry: the trades' net P&L plus the shortfall is the change of the NAV.
    swaps = any(code.is_swap() for code in recording.codes)
    funding = funding_by_code(recording) if swaps else {}
    nav = accounts.nav
    curve = nav_figures(nav, nanos, PERIODS[str(recording.every)])
    held = buy_and_hold(opens)
    trades = trade_figures(found)

    values: dict[str, Any] = {"start": start, "end": end, "duration": end - start}
    # The start-up sample comes before the first minute: it counts as unexposed.
    values["exposure_pct"] = 100 * float(np.mean(accounts.exposed[1:])) if len(nav) > 1 else 0.0
    values["nav_final"] = float(nav[-1])
    values["nav_peak"] = float(np.max(nav))
    values["equity_final"] = float(accounts.equity[-1])
    values["return_pct"] = curve.pop("return_pct")
    values.update((f"buy_and_hold_pct_{code}", figure) for code, figure in held.items())
    values.update(curve)
    values.update(trades)
    values["fees"] = found.fees
    values.update((f"net_pnl_{code}", found.net_by_code[code]) for code in recording.codes)
    if swaps:
        values["funding"] = sum(funding.values(), Decimal(0))
        values.update((f"funding_{code}", amount) for code, amount in funding.items())
        values["liquidations"] = recording.liquidations
        values["shortfall"] = recording.shortfall
    values["refused"] = sum(refused.values())
    values.update((f"refused_{code}", refused[code]) for code in recording.codes)
    return Stats(values)
