"""Funding settlement: payments at the funding minutes of held swap sides, and the checks of the funding files."""

from decimal import Decimal

import pyarrow as pa
import pyarrow.ipc as ipc
import pytest

from conftest import SHANGHAI, minute_nanos
from zarn.__core import Codes, Direction, LogLevel, Side

BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE
LONG, SHORT, BUY, SELL = Direction.Long, Direction.Short, Side.Buy, Side.Sell
BTC_RATES = (BTC, "0.0005", "0.0002", 10)
BEGIN, END = "2024-01-01 00:30", "2024-01-01 03:30"  # 181 steps; funding at 01:00, 02:00 and 03:00
STEPS = 181


def opens_with(prices):
    """An opening price of 100 a minute from 00:30, except at the minutes ("HH:MM") of `prices`."""
    opens = [100.0] * STEPS
    for minute, price in prices.items():
        hour, minutes = map(int, minute.split(":"))
        opens[hour * 60 + minutes - 30] = price
    return opens


def write_funding(root, code, records, *, schema=None):
    """data/funding/<file name>.feather with one (minute "YYYY-MM-DD HH:MM", rate) record per row."""
    times = [minute_nanos(minute, 1)[0] for minute, _ in records]
    schema = schema or pa.schema([("time", pa.timestamp("ns", tz=SHANGHAI)), ("rate", pa.float64())])
    table = pa.table([pa.array(times, schema.field(0).type), pa.array([rate for _, rate in records],
                                                                      schema.field(1).type)], schema=schema)
    path = root / "data" / "funding" / (code.code().replace("/", "_").replace(":", "_") + ".feather")
    path.parent.mkdir(parents=True, exist_ok=True)
    with ipc.new_file(str(path), table.schema) as writer:
        writer.write_table(table)
    return path


HOURLY = [("2024-01-01 00:00", 0.0003), ("2024-01-01 01:00", 0.0001), ("2024-01-01 02:00", -0.0002),
          ("2024-01-01 03:00", 0.00005)]


@pytest.fixture
def swap_run(candle_files, make_backtest, recording_strategy):
    """A BTC_SWAP run from 00:30 to 03:30 whose strategy places `plan[minute]` at the tick of that minute (matched
    at the next) and "init" from __on_init__, and records (time, margin.total) and margin.avail at each margin hook."""

    def run(plan, *, prices=None, funding=True, end=END, log_level=(LogLevel.Info, LogLevel.Info)):
        candle_files.write(BTC, BEGIN, opens_with(prices or {}))

        def place_all(instance, key):
            for order in plan.get(key, ()):
                ok, _, message = instance.context.place_order(BTC, *order)
                assert ok, message

        def margin(instance):
            instance.__dict__.setdefault("margins", []).append(
                (instance.context.time.strftime("%H:%M"), instance.context.margin.total))
            instance.__dict__.setdefault("avails", []).append(instance.context.margin.avail)

        def tick(instance):
            place_all(instance, instance.context.time.strftime("%H:%M"))

        return make_backtest(strategy=recording_strategy(__on_init__=lambda self, params: place_all(self, "init"),
                                                          __on_backtest_tick__=tick, __on_margin__=margin),
                              begin=BEGIN, end=end, symbols=[BTC_RATES], cash=0, margin=1000, history_size=0,
                              funding=funding, log_level=log_level)

    return run


def side(context, direction):
    position = context.symbols[BTC].position
    return position.long if direction is LONG else position.short


def test_a_long_and_a_short_pay_and_earn_at_each_funding_hour(swap_run, candle_files):
    write_funding(candle_files.root, BTC, HOURLY)
    run = swap_run({"init": [(LONG, BUY, 2, 100), (SHORT, SELL, 1, 100)]},
                   prices={"01:00": 110.0, "02:00": 90.0, "03:00": 105.0})
    run.backtest.launche()
    context = run.context
    # Opening fees at 100: 2 * 100 * 0.0005 + 1 * 100 * 0.0005 = 0.15. Then, long paying size * open * rate:
    # 01:00  long -2 * 110 * 0.0001 = -0.022     short +1 * 110 * 0.0001 = +0.011
    # 02:00  long -2 * 90 * -0.0002 = +0.036     short +1 * 90 * -0.0002 = -0.018
    # 03:00  long -2 * 105 * 0.00005 = -0.0105   short +1 * 105 * 0.00005 = +0.00525
    assert side(context, LONG).funding == Decimal("0.0035")
    assert side(context, SHORT).funding == Decimal("-0.00175")
    assert context.margin.total == Decimal("999.85175")
    # One margin hook per fill, then one per payment, at the funding minute, showing margin.total after it.
    assert run.strategy.margins == [
        ("00:30", Decimal("999.90")), ("00:30", Decimal("999.85")),
        ("01:00", Decimal("999.828")), ("01:00", Decimal("999.839")),
        ("02:00", Decimal("999.875")), ("02:00", Decimal("999.857")),
        ("03:00", Decimal("999.8465")), ("03:00", Decimal("999.85175")),
    ]


def test_the_refresh_sees_each_payment_before_the_margin_hook(swap_run, candle_files):
    write_funding(candle_files.root, BTC, HOURLY)
    run = swap_run({"init": [(LONG, BUY, 2, 100)]})
    run.backtest.launche()
    # avail = total - frozen (2 * 100 / 10 = 20) + unrealised (0 at an unchanged price).
    assert run.strategy.avails == [Decimal("979.90"), Decimal("979.880"), Decimal("979.920"), Decimal("979.910")]


def test_a_position_opened_and_closed_between_funding_times_pays_none(swap_run, candle_files):
    write_funding(candle_files.root, BTC, HOURLY)
    run = swap_run({"01:10": [(LONG, BUY, 2, 100)], "01:49": [(LONG, SELL, 2, 100)]}, prices={"01:50": 104.0})
    run.backtest.launche()
    # Filled at 01:11 at 100 and at 01:50 at 104: fees 0.1 and 0.104, realised 8.
    assert side(run.context, LONG).funding == 0
    assert run.context.margin.total == Decimal("1007.796")
    assert [time for time, _ in run.strategy.margins] == ["01:11", "01:50"]


@pytest.mark.parametrize("plan, funding, margins", [
    # Placed at 00:59, filled at 01:00 after that minute's payment: it pays at 02:00 (+2 * 100 * 0.0002) and at
    # 03:00 (-2 * 100 * 0.00005) only.
    ({"00:59": [(LONG, BUY, 2, 100)]}, Decimal("0.03"),
     [("01:00", Decimal("999.9")), ("02:00", Decimal("999.94")), ("03:00", Decimal("999.93"))]),
    # Held from 00:30 and sold at 02:00, after paying that minute's funding: -0.02 at 01:00, +0.04 at 02:00, then the
    # taker fee 0.1 of the sale.
    ({"init": [(LONG, BUY, 2, 100)], "01:59": [(LONG, SELL, 2, 100)]}, Decimal("0.02"),
     [("00:30", Decimal("999.9")), ("01:00", Decimal("999.88")), ("02:00", Decimal("999.92")),
      ("02:00", Decimal("999.82"))]),
])
def test_a_fill_at_a_funding_minute_comes_after_the_payment(swap_run, candle_files, plan, funding, margins):
    write_funding(candle_files.root, BTC, HOURLY)
    run = swap_run(plan)
    run.backtest.launche()
    assert side(run.context, LONG).funding == funding
    assert run.strategy.margins == margins


def test_a_funding_hour_without_a_record_pays_nothing(swap_run, candle_files):
    write_funding(candle_files.root, BTC, [HOURLY[0], HOURLY[1], HOURLY[3]])
    run = swap_run({"init": [(LONG, BUY, 2, 100)]})
    run.backtest.launche()
    # -2 * 100 * 0.0001 - 2 * 100 * 0.00005
    assert side(run.context, LONG).funding == Decimal("-0.030")
    assert [time for time, _ in run.strategy.margins] == ["00:30", "01:00", "03:00"]


def test_funding_off_ignores_the_files(swap_run, candle_files):
    write_funding(candle_files.root, BTC, HOURLY)
    run = swap_run({"init": [(LONG, BUY, 2, 100)]}, funding=False)
    run.backtest.launche()
    assert side(run.context, LONG).funding == 0 and run.context.margin.total == Decimal("999.90")
    assert len(run.strategy.margins) == 1


def test_each_payment_writes_a_debug_line(swap_run, candle_files, capfd):
    write_funding(candle_files.root, BTC, HOURLY[:2])
    run = swap_run({"init": [(SHORT, SELL, 1, 100)]}, end="2024-01-01 01:30", log_level=(LogLevel.Debug, LogLevel.Info))
    run.backtest.launche()
    lines = [line for line in capfd.readouterr().out.splitlines() if "资金费" in line]
    assert lines == ["2024-01-01 01:00:00 📊🐲🔍 - 资金费结算. 交易对: BTC_SWAP, 方向: Short, 数量: 1, 开盘价: 100, "
                     "资金费率: 0.0001, 资金费: 0.0100, 保证金: 999.9600"]


CAUSE = "\n\nCaused by:\n    "


@pytest.mark.parametrize("records, message", [
    (None, "资金费率数据缺失. 交易对: BTC_SWAP, 缺失范围: 2024-01-01 00:30:00 +08:00 - 2024-01-01 03:30:00 +08:00"
           + CAUSE + "文件不存在: data/funding/BTC_USDC_USDC.feather"),
    ([], "资金费率数据缺失. 交易对: BTC_SWAP, 缺失范围: 2024-01-01 00:30:00 +08:00 - 2024-01-01 03:30:00 +08:00"),
    (HOURLY[1:], "资金费率数据缺失. 交易对: BTC_SWAP, 缺失范围: 2024-01-01 00:30:00 +08:00 - "
                 "2024-01-01 00:59:00 +08:00"),
    (HOURLY[:3], "资金费率数据缺失. 交易对: BTC_SWAP, 缺失范围: 2024-01-01 02:01:00 +08:00 - "
                 "2024-01-01 03:00:00 +08:00"),
    ([HOURLY[0], HOURLY[0]], "资金费率数据重复. 交易对: BTC_SWAP, 文件行: 1, 时间: 2024-01-01 00:00:00 +08:00"),
    ([HOURLY[1], HOURLY[0]], "资金费率数据乱序. 交易对: BTC_SWAP, 文件行: 1, 时间: 2024-01-01 00:00:00 +08:00, "
                             "上一行时间: 2024-01-01 01:00:00 +08:00"),
    (HOURLY[:2] + [("2024-01-01 02:00", float("nan")), HOURLY[3]],
     "资金费率转换失败. 交易对: BTC_SWAP, 时间: 2024-01-01 02:00:00 +08:00, 资金费率: NaN"),
])
def test_a_funding_file_that_cannot_cover_the_run_fails_before_the_first_step(swap_run, candle_files, records,
                                                                              message):
    if records is not None:
        write_funding(candle_files.root, BTC, records)
    run = swap_run({"init": [(LONG, BUY, 2, 100)]})
    with pytest.raises(RuntimeError) as raised:
        run.backtest.launche()
    assert str(raised.value) == message
    # Nothing of the run happened: no history hook, no step, the order still waiting.
    assert run.hook_calls("__on_history_candle__") == [] and run.backtest.offset == 0
    assert run.context.margin.total == 1000 and len(run.context.symbols[BTC].position.orders) == 1


def test_a_record_off_the_runs_minutes_is_refused(swap_run, candle_files):
    path = write_funding(candle_files.root, BTC, HOURLY)
    table = ipc.open_file(str(path)).read_all()
    times = table.column(0).cast(pa.int64()).to_pylist()
    times[2] += 1_000_000  # 02:00:00.001
    table = table.set_column(0, "time", pa.array(times, pa.int64()).cast(pa.timestamp("ns", tz=SHANGHAI)))
    with ipc.new_file(str(path), table.schema) as writer:
        writer.write_table(table)
    with pytest.raises(RuntimeError, match=r"^资金费率时间不在回测的分钟上. 交易对: BTC_SWAP, 文件行: 2, "
                                           r"时间: 2024-01-01 02:00:00.001 \+08:00$"):
        swap_run({}).backtest.launche()


@pytest.mark.parametrize("schema, cause", [
    (pa.schema([("time", pa.timestamp("ns", tz="UTC")), ("rate", pa.float64())]), "Invalid: "),
    (pa.schema([("time", pa.timestamp("ns", tz=SHANGHAI)), ("rate", pa.float32())]), "Invalid: "),
    (pa.schema([("time", pa.timestamp("ns", tz=SHANGHAI))]), "Invalid: a funding file needs 2 columns, this one has 1"),
])
def test_a_funding_file_of_other_columns_is_refused_with_the_table_librarys_message(swap_run, candle_files, schema,
                                                                                   cause):
    path = candle_files.root / "data" / "funding" / "BTC_USDC_USDC.feather"
    path.parent.mkdir(parents=True)
    times = pa.array(minute_nanos("2024-01-01 00:00", 4), pa.int64()).cast(schema.field(0).type)
    columns = [times] + [pa.array([0.0001] * 4, field.type) for field in list(schema)[1:]]
    with ipc.new_file(str(path), schema) as writer:
        writer.write_table(pa.table(columns, schema=schema))
    with pytest.raises(RuntimeError) as raised:
        swap_run({}).backtest.launche()
    head, _, reason = str(raised.value).partition(CAUSE)
    assert head == "资金费率数据读取失败. 交易对: BTC_SWAP, 文件: data/funding/BTC_USDC_USDC.feather"
    assert reason.startswith(cause)


def test_a_funding_path_that_is_not_a_regular_file_is_refused(swap_run, candle_files):
    (candle_files.root / "data" / "funding" / "BTC_USDC_USDC.feather").mkdir(parents=True)
    with pytest.raises(RuntimeError, match=f"^资金费率数据读取失败. .*{CAUSE}Is a directory$"):
        swap_run({}).backtest.launche()


def test_a_run_of_spot_pairs_needs_no_funding_file(candle_files, make_backtest):
    candle_files.write(HYPE, "2024-01-01 00:00", [10.0, 11.0])
    run = make_backtest(begin="2024-01-01 00:00", end="2024-01-01 00:01", symbols=[(HYPE, "0.001", "0.001", 1)],
                        history_size=0, funding=True)
    assert run.backtest.launche() is None


def test_a_margin_hook_that_raises_at_a_payment_ends_the_run_with_the_payment_made(candle_files, make_backtest,
                                                                                  recording_strategy):
    class Boom(Exception):
        pass

    def margin(self):
        if self.context.time.minute == 0:
            raise Boom("funding")

    write_funding(candle_files.root, BTC, HOURLY)
    candle_files.write(BTC, BEGIN, opens_with({}))
    run = make_backtest(strategy=recording_strategy(
        __on_init__=lambda self, params: self.context.place_order(BTC, LONG, BUY, 2, 100), __on_margin__=margin),
        begin=BEGIN, end=END, symbols=[BTC_RATES], cash=0, margin=1000, history_size=0, funding=True)
    with pytest.raises(Boom, match="funding"):
        run.backtest.launche()
    # Stopped at 01:00 (row 30) after the long paid 2 * 100 * 0.0001; matching and the tick hook did not run.
    assert side(run.context, LONG).funding == Decimal("-0.02") and run.backtest.offset == 30
    assert run.context.margin.total == Decimal("999.88")
