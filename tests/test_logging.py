import contextlib
import io
import re
import subprocess
import sys
import textwrap

import pytest

from zarn.__core import Backtest, Codes, LogLevel

BTC = Codes.BTC_SWAP
ELAPSED = r"(\d+(year|month|day)s? )*(\d+(h|m|s|ms|us|ns) ?)+"


def launch(recording_strategy, log_level=(LogLevel.Info, LogLevel.Info), **hooks):
    strategy = recording_strategy(**hooks)
    backtest = Backtest(strategy, None, "2024-01-01 00:00", "2024-01-01 00:02", [(BTC, 0, 0, 1)], history_size=0,
                        log_level=log_level)
    backtest.launche()
    return strategy.instances[0]


@pytest.fixture
def one_candle_file(candle_files):
    candle_files.write(BTC, "2024-01-01 00:00", [1.0, 2.0, 3.0])
    return candle_files


def first_tick_only(action):
    def tick(self):
        if self.context.time.minute == 0:
            action(self.context)

    return tick


@pytest.mark.parametrize("level, icon", [
    (LogLevel.Trace, "🔗"), (LogLevel.Debug, "🔍"), (LogLevel.Info, "📝"), (LogLevel.Warn, "🚨"),
    (LogLevel.Error, "💥"),
])
def test_a_strategy_line_is_the_simulated_time_three_icons_and_the_text(one_candle_file, recording_strategy, capfd,
                                                                         level, icon):
    launch(recording_strategy, log_level=(LogLevel.Error, LogLevel.Trace),
           __on_backtest_tick__=first_tick_only(lambda context: context.show_log(level, "水位 42")))
    assert capfd.readouterr().out == f"2024-01-01 00:00:00 📊🐺{icon} - 水位 42\n"


def test_lines_below_the_strategy_threshold_are_not_written(one_candle_file, recording_strategy, capfd):
    def chatter(context):
        for level in (LogLevel.Trace, LogLevel.Debug, LogLevel.Info, LogLevel.Warn, LogLevel.Error):
            context.show_log(level, str(level))

    launch(recording_strategy, log_level=(LogLevel.Error, LogLevel.Warn), __on_backtest_tick__=first_tick_only(chatter))
    assert capfd.readouterr().out == ("2024-01-01 00:00:00 📊🐺🚨 - Warn\n"
                                      "2024-01-01 00:00:00 📊🐺💥 - Error\n")


def test_lines_keep_their_order_and_are_out_before_launche_returns(one_candle_file, recording_strategy, capfd):
    def many(context):
        for i in range(3000):  # more than the logger's queue holds
            context.show_log(LogLevel.Info, f"line {i}\nsecond row {i}")

    launch(recording_strategy, log_level=(LogLevel.Error, LogLevel.Info), __on_backtest_tick__=first_tick_only(many))
    out = capfd.readouterr().out
    assert out == "".join(f"2024-01-01 00:00:00 📊🐺📝 - line {i}\nsecond row {i}\n" for i in range(3000))


def test_lines_go_to_file_descriptor_one_not_sys_stdout(one_candle_file, recording_strategy, capfd):
    redirected = io.StringIO()
    with contextlib.redirect_stdout(redirected):
        launch(recording_strategy, log_level=(LogLevel.Error, LogLevel.Info),
               __on_backtest_tick__=first_tick_only(lambda context: context.show_log(LogLevel.Info, "fd one")))
    assert redirected.getvalue() == "" and capfd.readouterr().out == "2024-01-01 00:00:00 📊🐺📝 - fd one\n"


def test_the_engine_writes_a_load_line_at_debug_and_a_completion_line_at_info(one_candle_file, recording_strategy,
                                                                             capfd):
    launch(recording_strategy, log_level=(LogLevel.Debug, LogLevel.Info))
    load, completion = capfd.readouterr().out.split("\n2024-01-01 00:02:00 ")
    assert re.fullmatch(
        "2024-01-01 00:00:00 📊🐲🔍 - 加载数据完成. 交易对: BTC_SWAP, 耗时: " + ELAPSED + ", 数据: "
        r"time: timestamp\[ns, tz=Asia/Shanghai\] not null\n.*\nrows: 3", load, re.S)
    assert re.fullmatch("📊🐲📝 - 回测完成. 耗时: " + ELAPSED + "\n", completion)


@pytest.mark.parametrize("engine, lines", [(LogLevel.Info, ["回测完成"]), (LogLevel.Warn, [])])
def test_the_engine_threshold_filters_engine_lines(one_candle_file, recording_strategy, capfd, engine, lines):
    launch(recording_strategy, log_level=(engine, LogLevel.Info))
    out = capfd.readouterr().out
    assert [line.split(" - ")[1].split(".")[0] for line in out.splitlines()] == lines


def test_the_first_backtest_of_a_process_loses_its_construction_lines(tmp_path):
    script = textwrap.dedent("""
        import os, sys
        sys.path.insert(0, sys.argv[1])
        from conftest import CandleFiles, make_recording_strategy
        from pathlib import Path
        from zarn.__core import Backtest, Codes, LogLevel

        files = CandleFiles(Path("."))
        files.write(Codes.BTC_SWAP, "2024-01-01 00:00", [1.0, 2.0])

        def init(self, params):
            self.context.show_log(LogLevel.Warn, "init " + params)

        for name in ("first", "second"):
            strategy = make_recording_strategy(__on_init__=init)
            backtest = Backtest(strategy, name, "2024-01-01 00:00", "2024-01-01 00:01", [(Codes.BTC_SWAP, 0, 0, 1)],
                                history_size=0, log_level=(LogLevel.Error, LogLevel.Info))
            backtest.launche()
    """)
    tests = str(__import__("pathlib").Path(__file__).parent)
    done = subprocess.run([sys.executable, "-c", script, tests], cwd=tmp_path, capture_output=True, text=True,
                          check=True)
    # Construction lines carry the context time set from begin.
    assert done.stdout == "2024-01-01 00:00:00 📊🐺🚨 - init second\n"


@pytest.mark.filterwarnings("ignore:This process .* is multi-threaded:DeprecationWarning")
def test_a_forked_child_runs_and_flushes_with_a_logger_of_its_own(one_candle_file, recording_strategy, capfd):
    import os

    launch(recording_strategy)  # the parent's logger is running
    capfd.readouterr()
    child = os.fork()
    if child == 0:
        code = 1
        try:
            launch(recording_strategy, log_level=(LogLevel.Error, LogLevel.Info),
                   __on_backtest_tick__=first_tick_only(lambda context: context.show_log(LogLevel.Info, "child")))
            code = 0
        finally:
            os._exit(code)
    _, status = os.waitpid(child, 0)
    assert status == 0 and capfd.readouterr().out == "2024-01-01 00:00:00 📊🐺📝 - child\n"


def test_the_load_line_abbreviates_long_columns_to_their_first_and_last_ten_values(candle_files, recording_strategy,
                                                                                   capfd):
    candle_files.write(BTC, "2024-01-01 00:00", [float(i) for i in range(25)])
    strategy = recording_strategy()
    Backtest(strategy, None, "2024-01-01 00:00", "2024-01-01 00:24", [(BTC, 0, 0, 1)], history_size=0,
             log_level=(LogLevel.Debug, LogLevel.Info)).launche()
    load = capfd.readouterr().out.split("\nrows: 25\n")[0]
    opens = load.split("\nopen:\n")[1].split("\nhigh:\n")[0]
    values = [line.strip().rstrip(",") for line in opens.splitlines() if line.strip() not in ("[", "]")]
    assert values == [str(i) for i in range(10)] + ["... (5 more)"] + [str(i) for i in range(15, 25)]
    assert load.count("... (5 more)") == 7


@pytest.mark.parametrize("texts, written", [
    (("before\0after", "tail"), "before\0after tail"),
    (("lone \ud800 surrogate",), "lone \\ud800 surrogate"),
])
def test_show_log_writes_every_character_of_its_text(one_candle_file, recording_strategy, capfd, monkeypatch, texts,
                                                     written):
    unraisable = []
    monkeypatch.setattr(sys, "unraisablehook", unraisable.append)
    launch(recording_strategy, log_level=(LogLevel.Error, LogLevel.Info),
           __on_backtest_tick__=first_tick_only(lambda context: context.show_log(LogLevel.Info, *texts)))
    assert capfd.readouterr().out == f"2024-01-01 00:00:00 📊🐺📝 - {written}\n" and unraisable == []


def test_running_out_of_memory_in_the_core_is_a_memory_error_not_a_crash(tmp_path):
    # The address space is capped just above what the message itself takes, so that joining it into a log line
    # cannot get its memory.
    script = textwrap.dedent("""
        import resource, sys
        sys.path.insert(0, sys.argv[1])
        from pathlib import Path
        from conftest import CandleFiles, make_recording_strategy
        from zarn.__core import Backtest, Codes, LogLevel

        CandleFiles(Path(".")).write(Codes.BTC_SWAP, "2024-01-01 00:00", [1.0, 2.0])
        SIZE = 64 * 2**20

        def tick(self):
            message = "x" * SIZE
            with open("/proc/self/status") as status:
                (used,) = [int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize")]
            resource.setrlimit(resource.RLIMIT_AS, (used + SIZE // 2, resource.RLIM_INFINITY))
            try:
                self.context.show_log(LogLevel.Info, message)
            finally:
                resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

        backtest = Backtest(make_recording_strategy(__on_backtest_tick__=tick), None, "2024-01-01 00:00",
                            "2024-01-01 00:01", [(Codes.BTC_SWAP, 0, 0, 1)], history_size=0)
        try:
            backtest.launche()
        except MemoryError:
            print("MemoryError", backtest.offset)
    """)
    tests = str(__import__("pathlib").Path(__file__).parent)
    done = subprocess.run([sys.executable, "-c", script, tests], cwd=tmp_path, capture_output=True, text=True)
    assert (done.returncode, done.stdout) == (0, "MemoryError 0\n"), done.stderr
