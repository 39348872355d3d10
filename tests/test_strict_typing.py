"""`mypy --strict` over the package and over code that uses it as a user would: clean, so a user's own strict check
sees every public name with its type. The user's script also runs, so what it checks is real use."""
import subprocess
import sys
from pathlib import Path

import zarn
from typed_user_script import BEGIN, END, main

ROOT = Path(__file__).resolve().parent.parent
USER_SCRIPT = Path(__file__).with_name("typed_user_script.py")


def test_the_package_and_its_users_are_strict_clean(tmp_path):
    # Importing each name of __all__ by itself fails the check for a name that type checkers see as not exported.
    every_name = tmp_path / "every_public_name.py"
    every_name.write_text(f"from zarn import {', '.join(zarn.__all__)}\n")
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--config-file", str(ROOT / "pyproject.toml"),
         str(ROOT / "python" / "zarn"), str(USER_SCRIPT), str(every_name)],
        cwd=ROOT, capture_output=True, text=True)
    assert (result.returncode, result.stderr) == (0, ""), result.stdout
    assert result.stdout.startswith("Success: no issues found")


def test_the_user_script_runs(tmp_path, monkeypatch, capsys):
    monkeypatch.chdir(tmp_path)
    sheet = main(tmp_path)
    assert "summary 2024-01-01 00:00 to 2024-01-01 00:59 (+08:00), 61 samples" in capsys.readouterr().out.splitlines()
    assert (f"{sheet['start']:%Y-%m-%d %H:%M}", f"{sheet['end']:%Y-%m-%d %H:%M}") == (BEGIN, END)
    assert [path.name for path in sorted(tmp_path.iterdir()) if path.is_file()] == ["equity.png", "report.html"]
