"""Files written whole or not at all: a failed write leaves the old file, two writers of one file never mix, and a
killed writer's temporary is cleaned by the next writer."""

import multiprocessing
import threading

import pytest
from zarn.data.atomic import replacing


def test_a_failing_write_leaves_the_old_file_and_no_temporary(tmp_path):
    path = tmp_path / "file.bin"
    path.write_bytes(b"old")
    with pytest.raises(OSError, match="disk full"):
        with replacing(path) as temporary:
            temporary.write_bytes(b"half")
            raise OSError("disk full")
    assert path.read_bytes() == b"old"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["file.bin"]


def _write(path, byte, rounds):
    for _ in range(rounds):
        with replacing(path) as temporary:
            with open(temporary, "wb") as out:
                for _ in range(64):
                    out.write(byte * 4096)


def test_two_writers_of_one_file_never_mix_their_bytes(tmp_path):
    path = tmp_path / "file.bin"
    context = multiprocessing.get_context("forkserver")
    writers = [context.Process(target=_write, args=(path, byte, 50)) for byte in (b"a", b"b")]
    for writer in writers:
        writer.start()
    for writer in writers:
        writer.join(timeout=60)
        assert writer.exitcode == 0
    content = path.read_bytes()
    assert content in (b"a" * 64 * 4096, b"b" * 64 * 4096)


def test_a_second_writer_waits_for_the_first(tmp_path):
    path = tmp_path / "file.txt"
    order = []

    def second():
        with replacing(path) as temporary:
            order.append("second")
            temporary.write_text("second")

    with replacing(path) as temporary:
        thread = threading.Thread(target=second)
        thread.start()
        thread.join(timeout=0.2)
        order.append("first")
        temporary.write_text("first")
    thread.join(timeout=10)
    assert order == ["first", "second"] and path.read_text() == "second"


def test_the_temporary_of_a_killed_writer_goes_with_the_next_write(tmp_path):
    path = tmp_path / "file.txt"
    (tmp_path / ".file.txt.0123456789abcdef.partial").write_text("killed")
    (tmp_path / "file.txt.partial").write_text("killed, older layout")
    with replacing(path) as temporary:
        temporary.write_text("new")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["file.txt"]
