"""Two importers of one instrument at once: the second waits for the first, so the candle file is always one
importer's whole file, never a mix of both."""

import multiprocessing

import pyarrow.ipc as ipc

from zarn.data.csv_import import csv_import

T0 = 1709251200
ROUNDS = 50
ROWS = 5000  # about 100 KiB of candle file: a write long enough for the two to overlap


def write_source(path, price):
    lines = "".join(f"{T0 + 60 * row},{price},{price + 1},{price - 1},{price},{row}\n" for row in range(ROWS))
    path.write_text("time,open,high,low,close,volume\n" + lines)
    return path


def import_rounds(source, workdir, barrier):
    """Imports `source` into `workdir` once per round, each started together with the other importer's."""
    for _ in range(ROUNDS):
        barrier.wait()
        csv_import("BTC_SWAP", source, workdir)
        barrier.wait()


def test_two_importers_of_one_instrument_always_leave_one_whole_file(tmp_path):
    sources = [write_source(tmp_path / f"{price}.csv", price) for price in (100, 200)]
    expected = [ipc.open_file(csv_import("BTC_SWAP", source, tmp_path / f"alone-{index}").path).read_all()
                for index, source in enumerate(sources)]
    workdir = tmp_path / "shared"
    context = multiprocessing.get_context("forkserver")
    barrier = context.Barrier(3, timeout=60)
    importers = [context.Process(target=import_rounds, args=(source, workdir, barrier)) for source in sources]
    for importer in importers:
        importer.start()
    try:
        for _ in range(ROUNDS):
            barrier.wait()
            barrier.wait()
            files = sorted(path.name for path in (workdir / "data" / "swap").iterdir())
            assert files == ["BTC_USDC_USDC.feather"]  # no temporary left behind either
            table = ipc.open_file(workdir / "data" / "swap" / "BTC_USDC_USDC.feather").read_all()
            table.validate(full=True)
            assert table.equals(expected[0]) or table.equals(expected[1])
    finally:
        for importer in importers:
            importer.join(timeout=60)
    assert [importer.exitcode for importer in importers] == [0, 0]
