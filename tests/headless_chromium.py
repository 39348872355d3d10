"""Opens a local HTML file in headless Chromium with the network switched off and reads back what the page did:
its console errors, uncaught exceptions, every request it tried to make beyond the file itself, the value of a
JavaScript expression once the page is ready, and a screenshot.

Chromium is driven through the DevTools protocol over a pair of pipes (`--remote-debugging-pipe`: commands on the
browser's fd 3, replies and events on its fd 4, each message JSON ending in a NUL byte), so nothing beyond the
standard library and the `chromium` executable is needed."""

from __future__ import annotations

import base64
import dataclasses
import json
import os
import pathlib
import select
import shutil
import subprocess
import tempfile
import time
from typing import Any

# True once a page drawn by Bokeh has built and drawn every chart.
BOKEH_DRAWN = ("window.Bokeh && Bokeh.documents.length > 0 && Bokeh.index.roots.length > 0"
               " && Bokeh.index.roots.every(view => view.has_finished())")

# Requests a self-contained page may make: to itself and to the data it builds in memory.
_LOCAL_SCHEMES = ("file:", "data:", "blob:", "about:")


@dataclasses.dataclass
class Page:
    """What one page load did."""

    value: Any  # the expression's value once the page was ready
    errors: list[str]  # console errors and uncaught exceptions, as text
    requests: list[str]  # URLs requested that are not local to the page
    screenshot: bytes  # PNG of the viewport


def chromium() -> str | None:
    """The Chromium executable on PATH, if there is one."""
    return shutil.which("chromium") or shutil.which("chromium-browser")


def open_page(path: pathlib.Path, ready: str, value: str, *, hover: str | None = None, width: int = 1400,
              height: int = 1800, timeout: float = 60.0) -> Page:
    """Loads `path` offline, waits until the JavaScript expression `ready` is true, moves the mouse to the page
    point [x, y] that the expression `hover` gives (when there is one), then evaluates `value` (an expression
    whose result is JSON-serialisable) and takes a screenshot."""
    executable = chromium()
    assert executable, "chromium is not installed"
    with tempfile.TemporaryDirectory() as profile, _Browser(executable, profile, timeout) as browser:
        session = browser.attach_to_page()
        for domain in ("Runtime", "Log", "Network", "Page"):
            browser.call(f"{domain}.enable", session=session)
        browser.call("Network.emulateNetworkConditions", session=session, offline=True, latency=0,
                     downloadThroughput=-1, uploadThroughput=-1)
        browser.call("Emulation.setDeviceMetricsOverride", session=session, width=width, height=height,
                     deviceScaleFactor=1, mobile=False)
        browser.call("Page.navigate", session=session, url=path.resolve().as_uri())
        browser.wait_for(ready, session)
        if hover is not None:
            browser.hover(*browser.evaluate(hover, session), session=session)
        result = browser.evaluate(value, session)
        shot = browser.call("Page.captureScreenshot", session=session, format="png")
        return Page(result, browser.errors(), browser.outside_requests(), base64.b64decode(shot["data"]))


class _Browser:
    """One headless Chromium process and its DevTools pipe."""

    def __init__(self, executable: str, profile: str, timeout: float):
        self.timeout = timeout
        # What the browser says on its way out is the one clue to why it went: kept for the error that reports it.
        self._log = tempfile.TemporaryFile()
        commands_read, self._commands = os.pipe()
        self._replies, replies_write = os.pipe()

        def wire_pipes() -> None:  # in the child: the protocol's fixed descriptors
            os.dup2(commands_read, 3)
            os.dup2(replies_write, 4)

        self._process = subprocess.Popen(
            [executable, "--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe",
             f"--user-data-dir={profile}", "--no-first-run", "--no-default-browser-check", "about:blank"],
            pass_fds=(3, 4), preexec_fn=wire_pipes, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=self._log)
        os.close(commands_read)
        os.close(replies_write)
        self._buffer = b""
        self._last_id = 0
        self.events: list[dict[str, Any]] = []

    def __enter__(self) -> _Browser:
        return self

    def __exit__(self, *exc: object) -> None:
        try:
            self.call("Browser.close")
        except (OSError, EOFError, TimeoutError, RuntimeError):
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._commands)
        os.close(self._replies)
        self._log.close()

    def call(self, method: str, session: str | None = None, **params: Any) -> dict[str, Any]:
        """Sends one command and returns its result, keeping the events that arrive meanwhile."""
        self._last_id += 1
        message: dict[str, Any] = {"id": self._last_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + self.timeout
        while True:
            reply = self._next_message(deadline)
            if reply.get("id") == self._last_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return dict(reply["result"])
            self.events.append(reply)

    def _next_message(self, deadline: float) -> dict[str, Any]:
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("Chromium did not answer in time")
            readable, _, _ = select.select([self._replies], [], [], left)
            if readable:
                chunk = os.read(self._replies, 1 << 20)
                if not chunk:
                    raise EOFError(f"Chromium closed its DevTools pipe: {self._last_words()}")
                self._buffer += chunk
        raw, self._buffer = self._buffer.split(b"\0", 1)
        return dict(json.loads(raw))

    def _last_words(self) -> str:
        """How the browser ended (its exit status, a negative one naming the signal that killed it) and the last
        lines it wrote to its standard error."""
        try:
            status: int | str = self._process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            status = "still running"
        self._log.seek(0)
        # Without a session bus (a container, CI) every start complains of it: noise, not a clue.
        lines = [line for line in self._log.read().decode(errors="replace").splitlines() if ":ERROR:dbus/" not in line]
        return f"exit status {status}; its last lines: " + " | ".join(lines[-5:])

    def attach_to_page(self) -> str:
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(target for target in targets if target["type"] == "page")
        return str(self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"])

    def evaluate(self, expression: str, session: str) -> Any:
        reply = self.call("Runtime.evaluate", session=session, expression=expression, returnByValue=True,
                          awaitPromise=True)
        if "exceptionDetails" in reply:
            raise RuntimeError(f"{expression!r} raised: {reply['exceptionDetails']}")
        return reply["result"].get("value")

    def wait_for(self, ready: str, session: str) -> None:
        deadline = time.monotonic() + self.timeout
        while not self.evaluate(f"Boolean({ready})", session):
            if time.monotonic() > deadline:
                raise TimeoutError(f"the page never became ready ({ready}); errors: {self.errors()}")
            time.sleep(0.1)

    def hover(self, x: float, y: float, session: str) -> None:
        # Pages react to the pointer arriving, so it moves in from a few pixels away; then they get a moment
        # to draw what the hover shows.
        for offset in (4, 0):
            self.call("Input.dispatchMouseEvent", session=session, type="mouseMoved", x=x - offset, y=y - offset)
        time.sleep(0.3)

    def errors(self) -> list[str]:
        found = []
        for event in self.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.consoleAPICalled" and params["type"] in ("error", "assert"):
                found.append(" ".join(str(arg.get("value", arg.get("description"))) for arg in params["args"]))
            elif method == "Runtime.exceptionThrown":
                details = params["exceptionDetails"]
                found.append(details.get("exception", {}).get("description", details["text"]))
            elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
                found.append(params["entry"]["text"])
        return found

    def outside_requests(self) -> list[str]:
        return [event["params"]["request"]["url"] for event in self.events
                if event.get("method") == "Network.requestWillBeSent"
                and not event["params"]["request"]["url"].startswith(_LOCAL_SCHEMES)]
