"""`zarn.__core.__batch_head`: the first rows of a batch over the same buffers, equal to pyarrow's own slice whatever
is read of it and in whatever order, from one thread or several."""

import pickle
import threading

import pyarrow as pa
import pyarrow.compute as pc
import pytest

from zarn.__core import __batch_head as _batch_head

ROWS = 50


@pytest.fixture
def whole():
    """Seven columns like a candle table's, one of them with nulls, so a null count is sliced too."""
    columns = {name: pa.array([float(i * (k + 1)) for i in range(ROWS)]) for k, name in enumerate("ohlcv")}
    columns["time"] = pa.array(range(ROWS), pa.int64())
    columns["finish"] = pa.array([None if i % 7 == 3 else i % 2 == 0 for i in range(ROWS)])
    return pa.RecordBatch.from_pydict(columns)


@pytest.mark.parametrize("length", [0, 1, 4, ROWS - 1, ROWS])
@pytest.mark.parametrize("read", [
    lambda batch: batch.to_pydict(),
    lambda batch: [batch.column(i).to_pylist() for i in reversed(range(batch.num_columns))],
    lambda batch: [column.null_count for column in batch.columns],
    lambda batch: batch.to_pandas().to_dict("list"),
    lambda batch: batch.slice(1, 2).to_pydict(),
    lambda batch: batch.add_column(0, "extra", pa.array([0] * batch.num_rows)).to_pydict(),
    lambda batch: batch.set_column(1, "o", pa.array([1.0] * batch.num_rows)).to_pydict(),
    lambda batch: batch.drop_columns(["o"]).to_pydict(),
    lambda batch: batch.replace_schema_metadata({"a": "b"}).schema.metadata,
    lambda batch: pc.sum(batch["c"]).as_py(),
    lambda batch: pickle.loads(pickle.dumps(batch)).to_pydict(),
    lambda batch: pa.Table.from_batches([batch]).to_pydict(),
    lambda batch: batch.validate(full=True),
], ids=["pydict", "columns backwards", "null counts", "pandas", "slice", "add", "set", "drop", "metadata",
        "compute", "pickle", "table", "validate"])
def test_reads_as_the_slice(whole, length, read):
    head = _batch_head(whole, length)
    expected = whole.slice(0, length)
    assert (head.num_rows, head.schema) == (length, whole.schema)
    assert read(head) == read(expected)
    assert head.equals(expected)


def test_shares_the_buffers(whole):
    head = _batch_head(whole, 10)
    assert head["c"].buffers()[1].address == whole["c"].buffers()[1].address


def test_reads_from_threads(whole):
    head = _batch_head(whole, 30)
    seen = []
    threads = [threading.Thread(target=lambda i=i: seen.append(head.column(i % 7).to_pylist())) for i in range(28)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert sorted(map(str, seen)) == sorted(str(whole.slice(0, 30).column(i % 7).to_pylist()) for i in range(28))


@pytest.mark.parametrize("arguments, error, message", [
    ((-1,), ValueError, "length -1 is outside the batch's 50 rows"),
    ((ROWS + 1,), ValueError, "length 51 is outside the batch's 50 rows"),
    (("3",), TypeError, "argument 'length': 'str' object cannot be interpreted as an integer"),
])
def test_refuses(whole, arguments, error, message):
    with pytest.raises(error) as raised:
        _batch_head(whole, *arguments)
    assert str(raised.value) == message


def test_refuses_a_table(whole):
    with pytest.raises(TypeError) as raised:
        _batch_head(pa.Table.from_batches([whole]), 1)
    assert str(raised.value) == "argument 'batch': a pyarrow.RecordBatch is needed, not pyarrow.lib.Table"
