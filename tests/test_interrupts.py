"""Ctrl-C stops a run at once, even when no hook is Python code, and stops a flush that an unread output blocks."""

import datetime
import re
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from zarn.__core import Backtest, LogLevel

CST = datetime.timezone(datetime.timedelta(hours=8))
BEGIN = datetime.datetime(2000, 1, 1, tzinfo=CST)
STEPS = 2 * 366 * 24 * 60  # two years of minutes: seconds of stepping, far longer than the alarm takes


class BuiltinHooks:
    """Every hook a C function, as in a vectorised strategy; only the stop hook, called at most once, records."""

    def __init__(self):
        self.stopped = []
        for name in ("__on_inject_context__", "__on_inject_backtest__", "__on_init__", "__on_candle__",
                     "__on_backtest_tick__", "__on_timer__", "__on_position__", "__on_order__", "__on_cash__",
                     "__on_margin__"):
            setattr(self, name, bool)
        self.__on_history_candle__ = slice
        self.__on_stop__ = lambda: self.stopped.append(True)


@pytest.fixture
def alarm():
    """Raises `exception` from a SIGALRM handler once `running()` is true, shortly after the test starts the timer.

    The timer runs on the wall clock, so on a loaded machine it may go off before the run has made its first step,
    even before launche() was called: the handler then asks again a little later rather than raise where the test
    does not expect it."""
    previous = signal.getsignal(signal.SIGALRM)

    def start(exception, running):
        def handler(signum, frame):
            if not running():
                signal.setitimer(signal.ITIMER_REAL, 0.05)
                return
            raise exception

        signal.signal(signal.SIGALRM, handler)
        signal.setitimer(signal.ITIMER_REAL, 0.2)

    yield start
    signal.setitimer(signal.ITIMER_REAL, 0)
    signal.signal(signal.SIGALRM, previous)


class Alarm(Exception):
    pass


@pytest.mark.parametrize("exception", [KeyboardInterrupt, Alarm])
def test_an_interrupt_ends_a_run_of_builtin_hooks_like_a_hook_exception(candle_files, alarm, exception):
    end = BEGIN + datetime.timedelta(minutes=STEPS - 1)
    kept = []

    class Strategy(BuiltinHooks):
        def __init__(self):
            super().__init__()
            self.__on_inject_context__ = kept.append
            kept.append(self)

    # A two-minute run first: a run may begin with a collection of the whole process's garbage, which under a
    # slow build (the sanitizers) could outlast the alarm before the first step.
    second = BEGIN + datetime.timedelta(minutes=1)
    Backtest(BuiltinHooks, None, f"{BEGIN:%Y-%m-%d %H:%M}", f"{second:%Y-%m-%d %H:%M}", [], history_size=0,
             log_level=(LogLevel.Warn, LogLevel.Warn)).launche()
    backtest = Backtest(Strategy, None, f"{BEGIN:%Y-%m-%d %H:%M}", f"{end:%Y-%m-%d %H:%M}", [], history_size=0,
                        log_level=(LogLevel.Warn, LogLevel.Warn))
    instance, context = kept
    alarm(exception, lambda: backtest.offset > 0)
    with pytest.raises(exception):
        backtest.launche()
    # The run ended between two steps: the offset counts the steps done, the clock shows the last of them, and
    # the stop hook was not called.
    assert 0 < backtest.offset < STEPS
    assert context.time == BEGIN + datetime.timedelta(minutes=backtest.offset - 1)
    assert instance.stopped == []


TALKER = textwrap.dedent("""
    import functools, os, sys
    from zarn.__core import Backtest, LogLevel

    LINES = int(sys.argv[1])
    TALKS_IN_STOP = sys.argv[2] == "stop"

    class Talker:
        def __getattr__(self, name):
            return lambda *args: None

        def __init__(self):
            if not TALKS_IN_STOP:
                # Only says that it ran, from C code: a Ctrl-C once the line is out finds no Python frame of a hook.
                self.__on_stop__ = functools.partial(os.write, 2, b"stopping\\n")

        def __on_inject_context__(self, context):
            self.context = context

        def talk(self):
            for _ in range(LINES):
                self.context.show_log(LogLevel.Info, "x" * 1000)

        def __on_backtest_tick__(self):
            if not TALKS_IN_STOP and self.context.time.minute == 1:
                self.talk()

        def __on_stop__(self):
            print("stopping", file=sys.stderr, flush=True)
            self.talk()

    Backtest(Talker, None, "2024-01-01 00:00", "2024-01-01 00:01", []).launche()
""")


# 400 lines of a kilobyte fill the pipe but not the logger's queue: the last minute talks, the run ends and its flush
# waits. 5000 fill the queue too: a show_log call in the stop hook waits for room.
@pytest.mark.parametrize("lines, talker", [(400, "tick"), (5000, "stop")], ids=["flush", "log line"])
@pytest.mark.parametrize("delay", [0, 0.001, 0.5])
def test_an_interrupt_ends_a_wait_on_an_output_nobody_reads(tmp_path, lines, talker, delay):
    # Standard output is a pipe that nobody reads; the child's own sys.stdout stays empty, so exiting does not
    # block on it either.
    child = subprocess.Popen([sys.executable, "-c", TALKER, str(lines), talker], cwd=tmp_path, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        assert child.stderr.readline() == "stopping\n"
        # Whenever it lands after the line, even at once (while the stop hook talks, or before the flush starts),
        # the interrupt ends the run with the same report.
        time.sleep(delay)
        child.send_signal(signal.SIGINT)
        returncode = child.wait(timeout=120)
        stderr = child.stderr.read()
    finally:
        child.kill()
        child.wait()
        child.stdout.close()
        child.stderr.close()
    assert returncode != 0
    assert stderr.rstrip().endswith("KeyboardInterrupt"), stderr
    assert "Exception ignored" not in stderr, stderr
    # Raised inside the stop hook (by its print or by show_log), or from launche() itself: no frame but the script's.
    frames = re.findall(r", in (\S+)", stderr)
    assert (frames[:2] == ["<module>", "__on_stop__"] if talker == "stop" else frames == ["<module>"]), stderr
