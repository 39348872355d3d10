"""Damaged candle files: truncated at each region, with bits flipped, with batches spliced from other files and with
huge declared lengths, every one must end in the engine's RuntimeError or in a load of valid rows."""

import pyarrow as pa
import pyarrow.ipc as ipc
import pytest

from seed_candles import ROWS, load, seeds
from zarn.data.files import CANDLE_SCHEMA

SEEDS = seeds()
ONE_BATCH = {name: data for name, data in SEEDS.items() if name.endswith("-one-batch")}
THREE_BATCHES = {name: data for name, data in SEEDS.items() if name.endswith("-three-batches")}


@pytest.fixture(autouse=True)
def working_directory(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)


def outcome(data):
    """"refused" when the load fails with a message, "loaded" when it gives the seed's rows intact."""
    try:
        batch = load(data)
    except RuntimeError as error:
        assert str(error)
        return "refused"
    assert batch.schema == CANDLE_SCHEMA and batch.num_rows == ROWS
    assert batch.validate(full=True) is None
    return "loaded"


def messages(data):
    """(start, metadata start, body start, end) of each message between the leading magic and the footer."""
    footer_length = int.from_bytes(data[-10:-6], "little")
    footer = len(data) - 10 - footer_length
    found, position = [], 8
    while position < footer and data[position:position + 4] == b"\xff\xff\xff\xff":
        metadata_length = int.from_bytes(data[position + 4:position + 8], "little")
        if metadata_length == 0:
            break  # the end-of-stream marker
        stream = pa.BufferReader(data[position:footer])
        ipc.read_message(stream)
        found.append((position, position + 8, position + 8 + metadata_length, position + stream.tell()))
        position += stream.tell()
    return found, footer


def region_starts(data):
    """Every offset where a part of the file begins: magic, each message's prefix, metadata and body, the footer,
    its length and the trailing magic."""
    found, footer = messages(data)
    starts = {0, 8, footer, len(data) - 10, len(data) - 6}
    for message in found:
        starts.update(message)
    return sorted(starts)


@pytest.mark.parametrize("name", SEEDS)
def test_every_seed_loads(name):
    assert outcome(SEEDS[name]) == "loaded"


@pytest.mark.parametrize("name", SEEDS)
def test_a_file_cut_short_in_any_region_is_refused(name):
    data = SEEDS[name]
    cuts = {max(0, start + delta) for start in region_starts(data) for delta in (-1, 0, 1, 5)}
    assert {cut: outcome(data[:cut]) for cut in sorted(cuts) if cut < len(data)} == dict.fromkeys(
        sorted(cut for cut in cuts if cut < len(data)), "refused")


@pytest.mark.parametrize("name", THREE_BATCHES)
def test_flipped_bits_anywhere_are_refused_or_leave_valid_rows(name):
    data = SEEDS[name]
    results = set()
    for position in range(0, len(data), 5):
        damaged = bytearray(data)
        damaged[position] ^= 1 << (position % 8)
        results.add(outcome(bytes(damaged)))
    assert "refused" in results


def spliced(first, second, cut):
    """The first file's bytes up to the start of its region `cut`, then the second's from the start of its own."""
    return first[:region_starts(first)[cut]] + second[region_starts(second)[cut]:]


@pytest.mark.parametrize("first, second", [("none-three-batches", "zstd-three-batches"),
                                           ("zstd-three-batches", "lz4-three-batches"),
                                           ("lz4-row-per-batch", "none-empty-batch-between")])
def test_batches_spliced_from_another_file_are_refused_or_leave_valid_rows(first, second):
    a, b = SEEDS[first], SEEDS[second]
    for cut in range(1, min(len(region_starts(a)), len(region_starts(b)))):
        outcome(spliced(a, b, cut))


def test_a_batch_copied_over_the_next_fails_naming_the_first_row_out_of_sequence():
    # The uncompressed batches of two rows have the same size, so the footer still finds every batch.
    data = SEEDS["none-three-batches"]
    _, first, second, _ = messages(data)[0]
    copied = data[:second[0]] + data[first[0]:first[3]] + data[second[3]:]
    assert len(copied) == len(data)
    with pytest.raises(RuntimeError) as raised:
        load(copied)
    assert str(raised.value) == ("数据不完整. 交易对: BTC_SWAP, 文件行: 2, 时间: 2024-01-01 00:00:00 +08:00, "
                                 "应为: 2024-01-01 00:02:00 +08:00")


HUGE = [(4, (2**31 - 1).to_bytes(4, "little")), (4, (2**32 - 1).to_bytes(4, "little")),
        (8, (2**62).to_bytes(8, "little")), (8, (2**63 - 1).to_bytes(8, "little"))]


@pytest.mark.parametrize("name", ONE_BATCH)
def test_huge_declared_lengths_in_any_metadata_field_are_refused_or_ignored(name):
    data = SEEDS[name]
    found, footer = messages(data)
    spans = [(metadata, body) for _, metadata, body, _ in found] + [(footer, len(data) - 10)]
    for start, end in spans:
        for width, value in HUGE:
            for position in range(start, end - width + 1, width):
                outcome(data[:position] + value + data[position + width:])


@pytest.mark.parametrize("region", ["message length", "footer length"])
@pytest.mark.parametrize("value", [2**31 - 1, 2**32 - 1, 2**31])
def test_a_huge_length_prefix_is_refused(region, value):
    data = SEEDS["zstd-three-batches"]
    position = messages(data)[0][1][0] + 4 if region == "message length" else len(data) - 10
    assert outcome(data[:position] + value.to_bytes(4, "little") + data[position + 4:]) == "refused"
