"""What a run did: the `Recorder` that watches it, the `Recording` it leaves (and its file), the fills, trades,
equity and price tables built from it, the statistics sheet and the summary."""

from .recorder import Recorder
from .recording import Recording
from .recording_file import load_recording, save_recording
from .sheet import stats
from .sheet_mapping import Stats
from .summary import Account, Activity, Summary, max_drawdown, total_return
from .values import Fill, Sample
from .tables import equity_table, fills_table, price_table, trades_table

__all__ = ["Account", "Activity", "Fill", "Recorder", "Recording", "Sample", "Stats", "Summary", "equity_table",
           "fills_table", "load_recording", "max_drawdown", "price_table", "save_recording", "stats",
           "total_return", "trades_table"]
