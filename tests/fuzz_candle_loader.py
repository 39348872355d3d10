"""Fuzz target of the candle loader: each input is the bytes of a candle file, loaded by a short run. The engine
must refuse it with its RuntimeError or load valid rows; any other exception, a crash or a hang is a finding.

  scripts/fuzz                                                   # a minute from generated seeds
  .venv/bin/python tests/fuzz_candle_loader.py CORPUS -runs=1000  # libFuzzer's own options after the corpus
"""

import os
import sys
import tempfile

import atheris

from seed_candles import ROWS, load
from zarn.data.files import CANDLE_SCHEMA


def test_one_input(data):
    try:
        batch = load(data)
    except RuntimeError as error:
        if not str(error):
            raise AssertionError("a refusal without a message") from error
        return
    if batch.schema != CANDLE_SCHEMA or batch.num_rows != ROWS:
        raise AssertionError(f"a load of {batch.num_rows} rows under {batch.schema}")
    batch.validate(full=True)


def main():
    # Each input is one file, written under ZARN_FUZZ_WORKDIR (scripts/fuzz makes it in memory and removes it at the
    # end), or else a new temporary directory.
    arguments = [os.path.abspath(argument) if not argument.startswith("-") else argument for argument in sys.argv]
    os.chdir(os.environ.get("ZARN_FUZZ_WORKDIR") or tempfile.mkdtemp(prefix="zarn-fuzz-"))
    atheris.Setup(arguments, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
