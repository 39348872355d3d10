"""Files written whole or not at all. Each write goes to a temporary file of its own beside its destination, is
flushed to disk and then renamed over it; an advisory lock on the destination's directory makes a second writer
wait for the first, so two writers never mix their bytes and a reader sees the old file or the new one.

    >>> import pathlib, tempfile
    >>> path = pathlib.Path(tempfile.mkdtemp()) / "note.txt"
    >>> with replacing(path) as temporary:
    ...     _ = temporary.write_text("whole")
    >>> path.read_text(), sorted(p.name for p in path.parent.iterdir())
    ('whole', ['note.txt'])
"""

from __future__ import annotations

import contextlib
import fcntl
import os
import pathlib
import secrets
from collections.abc import Iterator


@contextlib.contextmanager
def replacing(path: str | os.PathLike[str]) -> Iterator[pathlib.Path]:
    """Yields the path of a fresh temporary file in the directory of `path`; when the block ends without an error
    the temporary is flushed to disk and renamed over `path`, otherwise it is removed and `path` stays as it was.
    Other writers in the same directory through this function wait until the block has ended: the lock is the
    directory's, so that it leaves no file of its own behind."""
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    with _lock_of(path.parent):
        _remove_stale_temporaries(path)
        temporary = path.with_name(f".{path.name}.{secrets.token_hex(8)}.partial")
        try:
            yield temporary
            _flush_to_disk(temporary)
            os.replace(temporary, path)
            _flush_to_disk(path.parent)
        finally:
            temporary.unlink(missing_ok=True)


@contextlib.contextmanager
def _lock_of(directory: pathlib.Path) -> Iterator[None]:
    descriptor = os.open(directory, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX)
        yield
    finally:
        os.close(descriptor)  # closing releases the lock


def _remove_stale_temporaries(path: pathlib.Path) -> None:
    # Called under the directory's lock: no other writer is running, so a temporary left here is a killed writer's.
    for stale in [*path.parent.glob(f".{path.name}.*.partial"), path.with_name(path.name + ".partial")]:
        stale.unlink(missing_ok=True)


def _flush_to_disk(path: pathlib.Path) -> None:
    descriptor = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)
