"""Strategies for the sweep tests, in a module of their own so that worker processes can import them by name."""

import os
import signal

from zarn import Strategy


class Fragile(Strategy):
    """Does nothing, unless `params["fate"]` says to raise during start-up or to kill its own process."""

    def __on_init__(self, params):
        super().__on_init__(params)
        if params["fate"] == "raise":
            raise ValueError(f"refused {params['n']}")
        if params["fate"] == "die":
            os.kill(os.getpid(), signal.SIGKILL)
