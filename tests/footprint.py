"""A process's resident bytes and the number of objects the collector tracks, read so that two readings differ
by what the process kept between them and not by what its allocators happen to hold."""

import ctypes
import gc
import os

import pyarrow as pa
import pyarrow.ipc as ipc


def start_every_pool_thread():
    """Starts every thread of Arrow's CPU pool. The pool starts a thread only when more tasks wait than it has
    threads, which on a loaded machine can first happen late in a measure; each thread then brings its own
    allocator heaps, about a megabyte that a run did not keep."""
    table = pa.table({str(column): pa.array(range(1000)) for column in range(4 * pa.cpu_count())})
    sink = pa.BufferOutputStream()
    with ipc.new_file(sink, table.schema, options=ipc.IpcWriteOptions(compression="zstd")) as writer:
        writer.write_table(table)
    ipc.open_file(sink.getvalue()).read_all()  # decompresses one column per task, all queued at once


def footprint():
    gc.collect()
    pa.default_memory_pool().release_unused()  # Arrow's pool keeps freed pages until asked
    ctypes.CDLL("libc.so.6").malloc_trim(0)  # so does the C heap, in every thread's arena
    with open("/proc/self/statm") as statm:
        resident = int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
    return resident, len(gc.get_objects())
