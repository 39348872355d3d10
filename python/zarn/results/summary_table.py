"""A backtest summary as plain text: the account table (the NAV first, the engine's equity figure beside it), the
per-instrument table and what their figures mean."""

from __future__ import annotations

import datetime
from decimal import Decimal
from typing import Any, Protocol

from . import formats
from .summary_figures import Account, Activity


class _Moment(Protocol):
    @property
    def time(self) -> datetime.datetime: ...


class Summarised(Protocol):
    """What the table shows of a `Summary`."""

    @property
    def first(self) -> _Moment: ...
    @property
    def last(self) -> _Moment: ...
    @property
    def samples(self) -> int: ...
    @property
    def equity(self) -> Account: ...
    @property
    def nav(self) -> Account: ...
    @property
    def instruments(self) -> tuple[Activity, ...]: ...
    @property
    def funding(self) -> dict[Any, Decimal]: ...
    @property
    def liquidations(self) -> int: ...
    @property
    def shortfall(self) -> Decimal: ...

    def total(self, field: Any) -> Any: ...


NOTES = (
    "nav: what the account is worth, cash + margin + spot coins at their last price + unrealised swap P&L",
    "engine equity: Context.get_equity(), cash + margin + unrealised P&L (spot coins count by their P&L only)",
    "cancelled: by the strategy, or by the engine when a market order or a stop could not be paid at its fill",
    "refused: placements order entry refused for lack of cash, margin or position, or an oco link it could not make",
    "fees (USDC): spot buy fees are charged in the coin bought; they are valued here at their fill price",
)

ACTIVITY_HEADER = ("instrument", "placed", "cancelled", "refused", "fills", "buys", "sells", "traded (USDC)",
                   "fees (USDC)", "fees in coin")


def summary_table(summary: Summarised) -> str:
    moments = f"{formats.moment(summary.first.time)} to {formats.moment(summary.last.time)} (+08:00)"
    account = _columns([
        ("", "start", "end", "return", "max drawdown"),
        _account_row("nav", summary.nav),
        _account_row("engine equity", summary.equity),
    ])
    rows = [ACTIVITY_HEADER, *(_activity_row(activity) for activity in summary.instruments)]
    rows.append(("total", *(formats.count(summary.total(field))
                            for field in ("placed", "cancelled", "refused", "fills", "buys", "sells")),
                 formats.money(summary.total("traded")), formats.fee(summary.total("fees")), ""))
    heading = f"summary {moments}, {formats.count(summary.samples)} samples"
    return "\n".join([heading, *account, "", *_columns(rows), *_swap_lines(summary), "", *NOTES])


def _swap_lines(summary: Summarised) -> list[str]:
    """Funding and liquidations, when there were any, in plain words."""
    lines = []
    paid = {code: amount for code, amount in summary.funding.items() if amount}
    if paid:
        each = ", ".join(f"{code} {formats.fee(amount)}" for code, amount in paid.items())
        lines.append(f"funding (USDC): {formats.fee(sum(paid.values(), Decimal(0)))} ({each}); negative when paid, "
                     "positive when earned, at each funding time size x opening price x rate")
    if summary.liquidations:
        events = f"{summary.liquidations} event{'s' if summary.liquidations > 1 else ''}"
        lines.append(f"liquidations: {events}: the swap account fell below its maintenance margin and every swap "
                     "position was closed at the minute's opening price as taker")
    if summary.shortfall:
        lines.append(f"shortfall (USDC): {formats.fee(summary.shortfall)}: the closing left the margin below zero; the "
                     "exchange's insurance fund took it, so the margin restarted at 0")
    return [""] + lines if lines else []


def _account_row(name: str, account: Account) -> tuple[str, ...]:
    # A drawdown is a fall: shown below zero, as the statistics sheet and the report's drawdown chart show it.
    return (name, formats.money(account.start), formats.money(account.end), formats.fraction(account.total_return),
            formats.fraction(-account.max_drawdown))


def _activity_row(activity: Activity) -> tuple[str, ...]:
    coin_fees = f"{formats.quantity(activity.coin_fees)} {activity.code.base()}" if activity.coin_fees else ""
    counts = (activity.placed, activity.cancelled, activity.refused, activity.fills, activity.buys, activity.sells)
    return (str(activity.code), *(formats.count(value) for value in counts), formats.money(activity.traded),
            formats.fee(activity.fees), coin_fees)


def _columns(rows: list[tuple[str, ...]]) -> list[str]:
    """The rows as lines of aligned columns: the first column to the left, the others to the right."""
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    return ["  ".join(cell.ljust(width) if i == 0 else cell.rjust(width)
                      for i, (cell, width) in enumerate(zip(row, widths))).rstrip() for row in rows]
