"""The user guide's snippets run as shown: each script prints the output block that follows it, each printed value
its `# ...` comment, the notebook session its shown values, and the shell sessions their lines."""

import contextlib
import doctest
import io
import pathlib
import re
import shlex
import subprocess
import sys

import pandas as pd
import pytest

import zarn
from zarn.data.sample import write_sample_data

GUIDE = pathlib.Path(__file__).resolve().parent.parent / "docs" / "guide.md"
BLOCKS = re.findall(r"^```(\w+)\n(.*?)^```$", GUIDE.read_text(encoding="utf-8"), re.S | re.M)
LOG_LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \S+ - ")
# The completion line's elapsed time differs from run to run; the guide shows it in some outputs only.
DONE = "回测完成. 耗时: "
COLUMNS = ("open", "high", "low", "close", "volume")

# Scripts that run in a directory of their own, beside hooks.py; every other one runs in the sample data's.
RUN_IN = {"roundtrip.py": "small"}
# Snippets the tests leave out, with why.
NOT_RUN = {
    "sweep_dask.py": "starts a Dask cluster of four processes; tests/test_sweep.py runs sweeps on one",
}


def named(name):
    """The code of the script block whose first line is `# name`."""
    found = [body for lang, body in BLOCKS if lang == "python" and re.match(rf"# {re.escape(name)}\b", body)]
    assert len(found) == 1, f"the guide has {len(found)} scripts named {name}"
    return found[0]


def starting(first_line):
    """The code of the one Python block that begins with `first_line`."""
    found = [body for lang, body in BLOCKS if lang == "python" and body.startswith(first_line)]
    assert len(found) == 1, f"the guide has {len(found)} blocks beginning {first_line!r}"
    return found[0]


def output_after(name):
    """The lines of the text block right after the script `name`, or None when the next block is no output."""
    index = next(i for i, (lang, body) in enumerate(BLOCKS) if lang == "python" and body.startswith(f"# {name}"))
    if index + 1 == len(BLOCKS) or BLOCKS[index + 1][0] != "text":
        return None
    return [line for line in BLOCKS[index + 1][1].splitlines() if not line.startswith("$ ")]


def commented(code):
    """What the code's prints show in the guide: the comment after a print(...) call, or the comment lines below
    it."""
    lines, shown = code.splitlines(), []
    for number, line in enumerate(lines):
        if not line.lstrip().startswith("print("):
            continue
        _, _, comment = line.partition("  # ")
        if comment:
            shown.append(comment)
            continue
        for below in lines[number + 1:]:
            if not below.startswith("# "):
                break
            shown.append(below[2:])
    return shown


def without_done(lines):
    return [line for line in lines if DONE not in line]


def python(script, cwd):
    """Runs `script` as the guide's reader does, `python script.py` in `cwd`, unbuffered so that prints and log
    lines keep their order; the lines of its standard output."""
    ran = subprocess.run([sys.executable, "-u", script], cwd=cwd, capture_output=True, text=True, timeout=300)
    assert ran.returncode == 0, ran.stderr
    return ran.stdout.splitlines()


@pytest.fixture(scope="module")
def sample(tmp_path_factory):
    """The sample data, through 2024-01-08 for the walk-forward snippet's week, with hooks.py beside it."""
    directory = tmp_path_factory.mktemp("guide")
    write_sample_data(directory, end="2024-01-08 00:00")
    (directory / "hooks.py").write_text(named("hooks.py"))
    return directory


def script_names():
    names = [re.match(r"# (\w+\.py)", body) for lang, body in BLOCKS if lang == "python"]
    return [match.group(1) for match in names if match and match.group(1) not in NOT_RUN]


@pytest.mark.parametrize("name", script_names())
def test_each_script_prints_what_the_guide_shows(sample, name):
    where = sample / RUN_IN.get(name, ".")
    if where != sample:
        where.mkdir(exist_ok=True)
        (where / "hooks.py").write_text(named("hooks.py"))
        shell_session(sample, next(body for lang, body in BLOCKS if lang == "text" and "--output small" in body))
    (where / name).write_text(named(name))
    printed, shown = python(name, where), output_after(name)
    if shown is not None:
        assert without_done(printed) == without_done(shown)
    elif commented(named(name)):
        assert [line for line in printed if not LOG_LINE.match(line)] == commented(named(name))


def shell_session(cwd, session):
    """Runs a shell session of the guide (`$ cat FILE` with the file's lines, `$ python ...` with what it prints)
    and checks every command prints the lines shown."""
    commands = re.split(r"^\$ ", session, flags=re.M)[1:]
    for command in commands:
        line, _, shown = command.partition("\n")
        words = shlex.split(line)
        if words[0] == "cat":
            (cwd / words[1]).write_text(shown)
            continue
        assert words[0] == "python", line
        ran = subprocess.run([sys.executable, *words[1:]], cwd=cwd, capture_output=True, text=True, timeout=60)
        assert (ran.stdout + ran.stderr).splitlines() == shown.splitlines()


SESSIONS = {
    "orders and account figures (sections 5 and 7)": [
        "from hooks import Hooks", "ok, order, message = ctx.place_order(Codes.HYPE", "print(ctx.place_order(",
        "print(ctx.cancel_order(", "ok, order, message = ctx.place_order(Codes.BTC_SWAP"],
    "time helpers": ["from zarn import Context"],
    "a DataFrame's candles": ["import pandas as pd"],
}


@pytest.mark.parametrize("blocks", SESSIONS.values(), ids=SESSIONS.keys())
def test_each_session_prints_what_its_comments_show(sample, tmp_path, blocks):
    code = "\n".join(starting(first) for first in blocks)
    (tmp_path / "hooks.py").write_text(named("hooks.py"))
    (tmp_path / "session.py").write_text(code)
    assert python("session.py", tmp_path) == commented(code)


@pytest.mark.parametrize("first_line", ["found = optimize(", "result = walk_forward("])
def test_the_search_snippets_run_on_the_sweep_scripts_strategy(sample, tmp_path, first_line):
    """They continue sweep_hold.py, under its `if __name__ == "__main__":`."""
    code = next(body for lang, body in BLOCKS if lang == "python" and first_line in body)
    guarded = "\n".join("    " + line for line in code.splitlines())
    script = sample / f"search_{first_line[:5].strip()}.py"
    (sample / "sweep_hold.py").write_text(named("sweep_hold.py"))
    script.write_text(f"from sweep_hold import BTC, EnterAndHold\n\nif __name__ == '__main__':\n{guarded}\n")
    assert python(script.name, sample)


def test_the_notebook_session_of_the_results_shows_its_values(sample, monkeypatch):
    """Every `>>>` line of section 14 with a value shown gives that value, after results.py."""
    monkeypatch.chdir(sample)
    namespace = {}
    exec(compile(named("results.py"), "results.py", "exec"), namespace)
    shows_its_values(next(body for lang, body in BLOCKS if lang == "python" and body.startswith(">>> recording")),
                     namespace)


def test_the_pre_flight_session_shows_what_two_days_of_candles_cover(tmp_path, monkeypatch):
    """Section 3's session, on the two days of minutes its import wrote (flat candles: only the times count)."""
    monkeypatch.chdir(tmp_path)
    times = pd.date_range("2024-03-01 08:00", periods=2880, freq="min", tz="Asia/Shanghai")
    zarn.write_candles(zarn.Codes.BTC_SWAP, pd.DataFrame({column: 61130.9 for column in COLUMNS}, index=times))
    session = next(body for lang, body in BLOCKS if lang == "pycon" and "data_range" in body)
    shows_its_values(session, {"zarn": zarn})


def shows_its_values(session, namespace):
    """Runs the `>>>` lines of `session` in `namespace`: those with a value or print shown must show it."""
    checker = doctest.OutputChecker()
    for example in doctest.DocTestParser().get_examples(session):
        if not example.want:
            exec(example.source, namespace)
            continue
        with contextlib.redirect_stdout(io.StringIO()) as printed:
            value = eval(example.source, namespace)
        shown = printed.getvalue() or repr(value) + "\n"
        assert checker.check_output(example.want, shown, doctest.NORMALIZE_WHITESPACE), shown
