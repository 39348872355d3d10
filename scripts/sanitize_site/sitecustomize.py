"""Imported at start-up by every Python of the sanitizer run, whose PYTHONPATH holds this directory.

The AddressSanitizer runtime must come first among a process's libraries for the instrumented module to load, so a
Python process starts itself again, once, with the libraries of ZARN_SANITIZER_PRELOAD (set by scripts/sanitize)
preloaded. The preload is then taken out of the environment: programs that the tests start (Chromium for the
report) are not built for it, while a Python they start is a new process and comes back here. The process id marks
the one that has started again, so that a sub-interpreter, which runs this too, does not."""

import os
import sys

_preload = os.environ.get("ZARN_SANITIZER_PRELOAD")
if _preload:
    if os.environ.get("ZARN_SANITIZER_PRELOADED") != str(os.getpid()):
        os.execve(sys.executable, sys.orig_argv,
                  {**os.environ, "LD_PRELOAD": _preload, "ZARN_SANITIZER_PRELOADED": str(os.getpid())})
    os.environ.pop("LD_PRELOAD", None)
