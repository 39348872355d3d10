"""The browser harness itself: what it reports must be what the page did, or the report's browser test proves
nothing."""

import os
import signal

import pytest

import headless_chromium

PAGE = """<!DOCTYPE html><html><body><p id="note"></p>
<script>
document.getElementById("note").textContent = "drawn";
console.log("a plain message");
console.error("an error message");
setTimeout(() => { window.done = true; throw new Error("thrown later"); }, 0);
</script>
<img src="https://example.invalid/picture.png">
</body></html>"""

READY = "document.readyState === 'complete'"
THROWN = READY + " && window.done === true"


def test_the_harness_reports_errors_outside_requests_and_the_value(tmp_path, open_page):
    path = tmp_path / "page.html"
    path.write_text(PAGE)
    page = open_page(path, THROWN, "document.getElementById('note').textContent")
    assert page.value == "drawn"
    assert "an error message" in page.errors
    assert any("thrown later" in error for error in page.errors)
    assert page.requests == ["https://example.invalid/picture.png"]
    assert page.screenshot[:8] == b"\x89PNG\r\n\x1a\n"


def test_a_quiet_local_page_reports_nothing(tmp_path, open_page):
    path = tmp_path / "page.html"
    path.write_text("<!DOCTYPE html><html><body><script>console.log('fine')</script></body></html>")
    page = open_page(path, READY, "1 + 1")
    assert (page.value, page.errors, page.requests) == (2, [], [])


def test_a_browser_that_goes_away_says_how(tmp_path, open_page):
    with headless_chromium._Browser(headless_chromium.chromium(), str(tmp_path), 60.0) as browser:
        browser.call("Target.getTargets")
        os.kill(browser._process.pid, signal.SIGKILL)
        with pytest.raises(EOFError, match=r"^Chromium closed its DevTools pipe: exit status -9; its last lines: "):
            browser.call("Target.getTargets")
