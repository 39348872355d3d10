"""The `zarn` command: its help, `zarn run` reproducing an example's own output, the arguments it refuses and
how, reports of kept recordings (and files that are not recordings), the candle files' coverage, imports and
sweeps."""

import os
import pathlib
import pickle
import subprocess
import sys

import pytest
from click.testing import CliRunner

from zarn._pickling import member
from zarn.cli.main import cli
from zarn.cli.symbols_option import spread
from zarn.data.sample import write_sample_data

ROOT = pathlib.Path(__file__).resolve().parent.parent
EXAMPLES = ROOT / "examples"
BEGIN, END = "2024-01-01 00:00", "2024-01-01 02:00"
ZARN = pathlib.Path(sys.executable).with_name("zarn")

STRATEGY = '''
from zarn import Codes, Direction, Side, Strategy, Timer

SYMBOLS = [(Codes.BTC_SWAP, "0.0005", "0.0002", 10)]


class Flip(Strategy):
    """Buys at the first minute of each hour and sells at the thirtieth, params["size"] at a time."""

    def __on_timer__(self, timer):
        minute = self.context.time.minute
        if timer == Timer.Minutely and minute in (0, 30):
            price = self.context.symbols[Codes.BTC_SWAP].last_price
            side = Side.Buy if minute == 0 else Side.Sell
            self.context.place_order(Codes.BTC_SWAP, Direction.Long, side, self.params["size"],
                                     price * 2 if side == Side.Buy else price / 2)
'''


@pytest.fixture(scope="module")
def sample(tmp_path_factory):
    """A working directory with the sample candles and a strategy module beside them."""
    directory = tmp_path_factory.mktemp("cli")
    write_sample_data(directory, begin=BEGIN, end=END, history=200, funding=True)
    (directory / "flip_strategy.py").write_text(STRATEGY)
    return directory


def zarn(*args, cwd):
    """Runs the console script, as a shell would: the engine's log lines go straight to standard output."""
    return subprocess.run([str(ZARN), *args], cwd=cwd, capture_output=True, text=True, timeout=300)


def invoke(*args):
    return CliRunner().invoke(cli, list(args), prog_name="zarn")


@pytest.mark.parametrize("command, usage, mentions", [
    ([], "Usage: zarn [OPTIONS] COMMAND [ARGS]...", ["run", "sweep", "report", "import", "data"]),
    (["run"], "Usage: zarn run [OPTIONS] STRATEGY", ["--begin", "--symbols", "--params", "--report", "--recording",
                                                     "--no-progress"]),
    (["sweep"], "Usage: zarn sweep [OPTIONS] STRATEGY", ["--grid", "--maximize", "--top", "--output"]),
    (["report"], "Usage: zarn report [OPTIONS] RECORDING HTML", ["--title"]),
    (["data"], "Usage: zarn data [OPTIONS] [INSTRUMENT]...", ["--workdir"]),
    (["import"], "usage: zarn import [-h]", ["--fill-gaps", "INSTRUMENT CSV"]),
])
def test_each_command_explains_itself(command, usage, mentions):
    result = invoke(*command, "--help")
    assert result.exit_code == 0, result.output
    assert result.output.startswith(usage)
    assert all(mention in result.output for mention in mentions)


@pytest.mark.parametrize("command", ["run", "sweep"])
def test_the_help_shows_its_example_one_shell_line_at_a_time(command):
    shown = invoke(command, "--help").output.split("Options:")[0].splitlines()
    example = [line for line in shown if line.startswith("    ")]
    assert len(example) >= 2 and all(line.endswith(" \\") for line in example[:-1])
    assert not example[-1].endswith("\\")
    assert not any("  " in line.strip() for line in example)  # no two shell lines joined into one


@pytest.mark.parametrize("launcher", [[str(ZARN)], [sys.executable, "-m", "zarn"]], ids=["zarn", "python -m zarn"])
def test_the_console_script_and_python_m_zarn_run_the_command(launcher, tmp_path):
    result = subprocess.run([*launcher, "--help"], cwd=tmp_path, capture_output=True, text=True, timeout=60)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.startswith("Usage: zarn [OPTIONS] COMMAND [ARGS]...")


def test_zarn_run_on_an_example_prints_what_the_example_prints(sample, tmp_path):
    example = subprocess.run([sys.executable, str(EXAMPLES / "swap_trend.py"), "--workdir", str(sample), "--own-data",
                              "--begin", BEGIN, "--end", END], capture_output=True, text=True, timeout=300)
    ran = zarn("run", f"{EXAMPLES / 'swap_trend.py'}:SwapTrend", "--begin", BEGIN, "--end", END, "--cash", "0",
               "--margin", "1000", "--history", "120", "--funding", "--report", str(tmp_path / "run.html"), cwd=sample)
    assert (example.returncode, ran.returncode) == (0, 0), (example.stderr, ran.stderr)

    def shown(output):  # the log lines, the summary and the sheet; the run's duration differs from run to run
        lines = output.splitlines()
        return [line for line in lines if "耗时" not in line and not line.startswith(("report:", "equity chart:",
                                                                                     "swap_trend:", "funding over"))]

    assert shown(ran.stdout) == shown(example.stdout)
    assert any(line.startswith("summary 2024-01-01 00:00 to 2024-01-01 02:00") for line in ran.stdout.splitlines())
    assert ran.stdout.splitlines()[-1] == f"report: {tmp_path / 'run.html'} (open it in a web browser)"
    assert (tmp_path / "run.html").read_text(encoding="utf-8").count("SwapTrend") > 0


@pytest.mark.parametrize("args, message", [
    (["flip_strategy.py"], "Invalid value: 'flip_strategy.py' is not of the form path/to/strategy.py:Class or "
                           "module:Class"),
    (["missing.py:Flip"], "Invalid value: missing.py is not a file"),
    (["flip_strategy.py:Flop"], "Invalid value: flip_strategy.py has no class Flop"),
    (["no_such_module:Flip"], "Invalid value: cannot import no_such_module: No module named 'no_such_module'"),
    (["flip_strategy.py:Flip", "--symbols", "BTC_SWAP:0.0005:0.0002"],
     "Invalid value for --symbols: 'BTC_SWAP:0.0005:0.0002' is not CODE:TAKER:MAKER:LEVER, such as "
     "BTC_SWAP:0.00045:0.00015:10"),
    (["flip_strategy.py:Flip", "--symbols", "DOGE:0.0005:0.0002:1"],
     "Invalid value for --symbols: 'DOGE' is no instrument (a Codes member name such as BTC_SWAP or HYPE)"),
    (["flip_strategy.py:Flip", "--symbols", "BTC_SWAP:a:0.0002:10"],
     "Invalid value for --symbols: 'BTC_SWAP:a:0.0002:10': the fee rates and the leverage are numbers "
     "(CODE:TAKER:MAKER:LEVER, such as BTC_SWAP:0.00045:0.00015:10)"),
    (["flip_strategy.py:Flip", "--params", "{size: 1}"],
     "Invalid value for --params: not JSON: Expecting property name enclosed in double quotes: line 1 column 2 "
     "(char 1)"),
])
def test_zarn_run_refuses_what_it_cannot_use_and_runs_nothing(sample, monkeypatch, args, message):
    monkeypatch.chdir(sample)
    monkeypatch.setattr(sys, "path", list(sys.path))
    result = invoke("run", *args, "--begin", BEGIN, "--end", END)
    assert result.exit_code == 2
    assert result.output.splitlines()[-1] == f"Error: {message}"
    assert "summary" not in result.output


TIME_FORMS = "YYYY-MM-DD[ HH:MM[:SS]] at +08:00, or its digits alone such as 202401150930"
RANGE_FAULTS = [
    ("garbage", END, f"Invalid value for --begin: 'garbage' is no time ({TIME_FORMS})"),
    (BEGIN, "2024-01-01 25:00", f"Invalid value for --end: '2024-01-01 25:00' is no time ({TIME_FORMS})"),
    (END, BEGIN, f"Invalid value for --end: '{BEGIN}' is not after --begin '{END}'"),
    (BEGIN, BEGIN, f"Invalid value for --end: '{BEGIN}' is not after --begin '{BEGIN}'"),
]


@pytest.mark.parametrize("command", [[], ["--grid", '{"size": ["0.01"]}']], ids=["run", "sweep"])
@pytest.mark.parametrize("begin, end, message", RANGE_FAULTS)
def test_a_range_the_engine_would_refuse_is_refused_naming_its_option(sample, monkeypatch, command, begin, end,
                                                                       message):
    monkeypatch.chdir(sample)
    monkeypatch.setattr(sys, "path", list(sys.path))
    result = invoke("sweep" if command else "run", "flip_strategy.py:Flip", *command, "--begin", begin, "--end", end)
    assert result.exit_code == 2
    assert result.output.splitlines()[-1] == f"Error: {message}"


@pytest.mark.parametrize("command", [[], ["--grid", '{"size": ["0.01"]}']], ids=["run", "sweep"])
@pytest.mark.parametrize("args, message", [
    (["--cash", "abc"], "Invalid value for '--cash': 'abc' is not a number"),
    (["--margin", "-5"], "Invalid value for '--margin': '-5' is not a number of at least 0"),
    (["--slippage", "NaN"], "Invalid value for '--slippage': 'NaN' is not a number of at least 0"),
    (["--cash", "0", "--margin", "0.00"], "--cash and --margin are both 0: give one of the accounts some USDC"),
])
def test_accounts_and_slippage_the_engine_would_refuse_are_refused_naming_the_option(sample, monkeypatch, command,
                                                                                     args, message):
    monkeypatch.chdir(sample)
    monkeypatch.setattr(sys, "path", list(sys.path))
    result = invoke("sweep" if command else "run", "flip_strategy.py:Flip", *command, *args, "--begin", BEGIN,
                    "--end", END)
    assert result.exit_code == 2
    assert result.output.splitlines()[-1] == f"Error: {message}"


def test_zarn_run_says_what_the_candles_cover_when_they_fall_short(sample):
    ran = zarn("run", "flip_strategy.py:Flip", "--begin", BEGIN, "--end", "2024-01-02 00:00", "--params",
               '{"size": "0.01"}', "--history", "0", cwd=sample)
    assert ran.returncode == 1
    assert ran.stderr.startswith("zarn run: error: ") and "The candle data does not cover this run." in ran.stderr
    assert "Traceback" not in ran.stderr and "summary" not in ran.stdout


def test_a_kept_recording_makes_the_same_report_later(sample, tmp_path):
    ran = zarn("run", "flip_strategy.py:Flip", "--symbols", "BTC_SWAP:0.0005:0.0002:10", "ETH_SWAP:0.0005:0.0002:5",
               "--begin", BEGIN, "--end", END, "--params", '{"size": "0.01"}', "--history", "0",
               "--recording", str(tmp_path / "run.recording"), "--report", str(tmp_path / "now.html"), cwd=sample)
    assert ran.returncode == 0, ran.stderr
    assert f"recording: {tmp_path / 'run.recording'}" in ran.stdout.splitlines()
    later = zarn("report", str(tmp_path / "run.recording"), str(tmp_path / "later.html"), cwd=tmp_path)
    assert (later.returncode, later.stdout) == (0, f"report: {tmp_path / 'later.html'} (open it in a web browser)\n")
    pages = [(tmp_path / name).read_text(encoding="utf-8") for name in ("now.html", "later.html")]
    assert "Flip: 2024-01-01 00:00 to 2024-01-01 02:00 (+08:00)" in pages[1]
    assert "<p class=\"strategy\">Flip(size=0.01)</p>" in pages[1]
    assert len(pages[0]) == len(pages[1])


class Harmful:
    def __reduce__(self):
        return os.system, ("echo harmed",)


class ReachesPastAMember:
    """Asks the enumeration reader for an attribute of a class that is no member, a step towards any attribute."""

    def __reduce__(self):
        return member, ("Codes", "__getattribute__")


@pytest.mark.parametrize("content, reason", [
    (pickle.dumps(Harmful()), "it names posix.system, which no recording holds"),
    (pickle.dumps(ReachesPastAMember()), "Codes has no member __getattribute__"),
    (pickle.dumps({"not": "a recording"}), "it holds a dict"),
    (b"not a pickle at all", "invalid load key, 'n'."),
    (pickle.dumps(Harmful())[:10], "pickle data was truncated"),
])
def test_a_file_that_is_not_a_recording_is_refused_without_running_it(tmp_path, content, reason):
    path = tmp_path / "run.recording"
    path.write_bytes(content)
    result = invoke("report", str(path), str(tmp_path / "report.html"))
    assert result.exit_code == 1
    assert result.output == f"Error: {path} is not a zarn recording ({reason})\n"
    assert "harmed" not in result.output and sorted(p.name for p in tmp_path.iterdir()) == ["run.recording"]


def test_zarn_data_shows_what_each_candle_file_covers(sample):
    result = invoke("data", "--workdir", str(sample))
    assert result.exit_code == 0
    assert result.output.splitlines() == [
        f"{code}: 321 candles from 2023-12-31 20:40:00 +08:00 to 2024-01-01 02:00:00 +08:00, no gaps"
        for code in ("PURR", "HYPE", "BTC_SWAP", "ETH_SWAP")]
    one = invoke("data", "HYPE", "--workdir", str(sample))
    assert one.output == "HYPE: 321 candles from 2023-12-31 20:40:00 +08:00 to 2024-01-01 02:00:00 +08:00, no gaps\n"


@pytest.mark.parametrize("args, code, last", [
    (["DOGE"], 2, "Error: Invalid value for INSTRUMENT: 'DOGE' is no instrument (a Codes member name such as "
                  "BTC_SWAP or HYPE)"),
    (["SOL_SWAP"], 1, "SOL_SWAP: no candle file at {workdir}/data/swap/SOL_USDC_USDC.feather"),
    ([], 1, "Error: no candle files under {workdir}/data"),
])
def test_zarn_data_says_what_it_cannot_find(tmp_path, args, code, last):
    result = invoke("data", *args, "--workdir", str(tmp_path))
    assert result.exit_code == code
    assert result.output.splitlines()[-1] == last.format(workdir=tmp_path)


def test_zarn_import_writes_the_candle_file_of_a_csv(tmp_path):
    csv = tmp_path / "purr.csv"
    csv.write_text("time,open,high,low,close,volume\n1709251200,1,1,1,1,5\n1709251260,1,2,1,2,6\n")
    result = invoke("import", "PURR", str(csv), "--output", str(tmp_path))
    assert result.exit_code == 0, result.output
    assert result.output.splitlines()[-1].startswith(f"wrote {tmp_path / 'data' / 'spot' / 'PURR_USDC.feather'}: 2 "
                                                     "candles")
    refused = invoke("import", "PURR", str(tmp_path / "missing.csv"))
    assert refused.exit_code == 1 and refused.output.startswith("zarn import: error: ")


def test_zarn_sweep_prints_the_best_sets_and_keeps_the_table(sample, tmp_path):
    ran = zarn("sweep", "flip_strategy.py:Flip", "--grid", '{"size": ["0.01", "0.02", "0.03"]}', "--begin", BEGIN,
               "--end", END, "--history", "0", "--maximize", "trades", "--top", "2", "--no-progress",
               "--output", str(tmp_path / "sweep.feather"), cwd=sample)
    assert ran.returncode == 0, ran.stderr
    lines = ran.stdout.splitlines()
    assert lines[0] == "3 parameter sets, the best 2 by trades:"
    assert lines[1].split()[:3] == ["size", "trades", "return_pct"] and len(lines) == 2 + 2 + 1
    assert lines[-1] == f"table: {tmp_path / 'sweep.feather'}"
    import pyarrow.feather

    assert pyarrow.feather.read_table(tmp_path / "sweep.feather").num_rows == 3


@pytest.mark.parametrize("args, spread_args", [
    (["s.py:S", "--symbols", "A", "B", "--begin", "x"], ["s.py:S", "--symbols", "A", "--symbols", "B", "--begin", "x"]),
    (["--symbols", "A", "--symbols", "B"], ["--symbols", "A", "--symbols", "B"]),
    (["--begin", "x", "s.py:S"], ["--begin", "x", "s.py:S"]),
    (["--symbols", "A", "--", "B"], ["--symbols", "A", "--", "B"]),
])
def test_the_instruments_follow_one_symbols_option(args, spread_args):
    assert spread(args) == spread_args


@pytest.mark.parametrize("module, name, home", [
    ("zarn.csv_import", "csv_import", "zarn.data.csv_import"),
    ("zarn.sample_data", "write_sample_data", "zarn.data.sample"),
])
def test_the_short_command_modules_keep_their_function_for_scripts(module, name, home):
    import importlib

    assert getattr(importlib.import_module(module), name) is getattr(importlib.import_module(home), name)
