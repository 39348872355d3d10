"""Command lines: the example strategies' runner."""
