"""The examples in the docstrings of the data and strategy modules run as shown."""

import doctest
import importlib

import pytest


@pytest.mark.parametrize("name", ["data.times", "data.columns", "data.csv_import", "data.frame_import",
                                  "data.ranges", "data.check", "data.atomic", "strategy.base", "strategy.timeframes",
                                  "strategy.indicators", "strategy.indicator", "strategy.sizing",
                                  "strategy.account"])
def test_the_docstring_examples_run(name, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    failed, attempted = doctest.testmod(importlib.import_module(f"zarn.{name}"))
    assert (failed, attempted > 0) == (0, True)
