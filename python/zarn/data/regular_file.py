"""Files read the way the engine reads candle files: opened without waiting, and only when they are regular files.
A FIFO at the path would block an ordinary open until some writer came, and a directory, device or socket holds no
file to read; both are refused at once with the system's error code and a message that says what is there.

    >>> import pathlib, tempfile
    >>> path = pathlib.Path(tempfile.mkdtemp()) / "note.bin"
    >>> _ = path.write_bytes(b"whole")
    >>> read_regular(path).to_pybytes()
    b'whole'
"""

from __future__ import annotations

import errno
import mmap
import os
import stat
from typing import BinaryIO

import pyarrow as pa

_KINDS = ((stat.S_ISDIR, "a directory"), (stat.S_ISFIFO, "a FIFO (named pipe)"), (stat.S_ISSOCK, "a socket"),
          (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"))


def open_regular(path: str | os.PathLike[str]) -> BinaryIO:
    """`path` opened for reading in binary. Raises the system's OSError when it cannot be opened, and an OSError
    ("not a regular file but a FIFO (named pipe)", ...) with EISDIR for a directory and ESPIPE for anything else
    that is not a regular file, without waiting for a FIFO's writer."""
    descriptor = os.open(path, os.O_RDONLY | os.O_CLOEXEC | os.O_NONBLOCK)
    try:
        mode = os.fstat(descriptor).st_mode
        if not stat.S_ISREG(mode):
            kind = next((name for test, name in _KINDS if test(mode)), "no regular file")
            code = errno.EISDIR if stat.S_ISDIR(mode) else errno.ESPIPE
            raise OSError(code, f"not a regular file but {kind}", os.fspath(path))
        # Reads of a regular file never wait anyway; the flag goes so that readers see an ordinary file.
        os.set_blocking(descriptor, True)
        return os.fdopen(descriptor, "rb")
    except BaseException:
        os.close(descriptor)
        raise


def read_regular(path: str | os.PathLike[str]) -> pa.Buffer:
    """The bytes of the regular file `path` (see `open_regular`), mapped into memory rather than copied."""
    with open_regular(path) as file:
        if os.fstat(file.fileno()).st_size == 0:
            return pa.py_buffer(b"")  # an empty file cannot be mapped
        # The buffer keeps the mapping alive for as long as anything read from it.
        return pa.py_buffer(mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ))
