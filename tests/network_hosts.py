"""Hosts for cluster tests: Linux network namespaces joined by veth pairs to a bridge in the first one, on a
private /24 that exists only inside them. Building them needs root and iproute2's `ip`; everything made here
(processes started in the hosts, the namespaces and their links) is removed when the block ends."""

import contextlib
import os
import shutil
import signal
import subprocess

SUBNET = "10.213.7"  # addresses .1, .2, ... of the hosts, inside their namespaces only


def unavailable():
    """Why the hosts cannot be built here, or None."""
    if shutil.which("ip") is None:
        return "needs iproute2's ip command (apt-get install iproute2)"
    if os.geteuid() != 0:
        return "needs root to create network namespaces (ip netns add)"
    probe = f"zarn-probe-{os.getpid()}"
    made = subprocess.run(["ip", "netns", "add", probe], capture_output=True, text=True)
    if made.returncode:
        return f"cannot create a network namespace: {made.stderr.strip()}"
    subprocess.run(["ip", "netns", "delete", probe], capture_output=True)
    return None


class Hosts:
    """`count` namespaces named `prefix`0, `prefix`1, ...; host i has the address SUBNET.(i + 1)."""

    def __init__(self, prefix, count):
        self.names = [f"{prefix}{index}" for index in range(count)]
        self.prefix = prefix
        self.processes = []

    def address(self, index):
        return f"{SUBNET}.{index + 1}"

    def build(self):
        first = self.names[0]
        for name in self.names:
            _ip("netns", "add", name)
            _ip("-n", name, "link", "set", "lo", "up")
        _ip("-n", first, "link", "add", "br0", "type", "bridge")
        _ip("-n", first, "addr", "add", f"{self.address(0)}/24", "dev", "br0")
        _ip("-n", first, "link", "set", "br0", "up")
        for index, name in enumerate(self.names[1:], start=1):
            near, far = f"{self.prefix}{index}a", f"{self.prefix}{index}b"
            _ip("link", "add", near, "type", "veth", "peer", "name", far)
            _ip("link", "set", near, "netns", first)
            _ip("link", "set", far, "netns", name)
            _ip("-n", first, "link", "set", near, "master", "br0", "up")
            _ip("-n", name, "addr", "add", f"{self.address(index)}/24", "dev", far)
            _ip("-n", name, "link", "set", far, "up")

    def start(self, index, command, log):
        """Starts `command` inside host `index`, its output to the file `log`."""
        with open(log, "w") as out:
            process = subprocess.Popen(["ip", "netns", "exec", self.names[index], *command], stdout=out,
                                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        self.processes.append(process)
        return process

    def run(self, index, command, timeout):
        return subprocess.run(["ip", "netns", "exec", self.names[index], *command], capture_output=True, text=True,
                              timeout=timeout, stdin=subprocess.DEVNULL)

    def kill(self, index):
        """The host fails at once: every process in it is killed. Its connections close as the processes end;
        the others see them close and go on without it."""
        for pid in self._pids(self.names[index]):
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)

    def remove(self):
        for name in self.names:
            for pid in self._pids(name):
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGKILL)
        for process in self.processes:
            with contextlib.suppress(subprocess.TimeoutExpired):
                process.wait(timeout=10)
        for name in self.names:
            subprocess.run(["ip", "netns", "delete", name], capture_output=True)

    @staticmethod
    def _pids(name):
        listed = subprocess.run(["ip", "netns", "pids", name], capture_output=True, text=True)
        return [int(pid) for pid in listed.stdout.split()]


@contextlib.contextmanager
def network_hosts(prefix, count):
    hosts = Hosts(prefix, count)
    try:
        hosts.build()
        yield hosts
    finally:
        hosts.remove()


def _ip(*arguments):
    subprocess.run(["ip", *arguments], check=True, capture_output=True, text=True)
