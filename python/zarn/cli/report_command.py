"""`zarn report`: the HTML report of a recording kept by `zarn run --recording`."""

from __future__ import annotations

import pathlib

import click

from ..results.recording_file import load_recording


@click.command("report")
@click.argument("recording_path", metavar="RECORDING", type=click.Path(exists=True, dir_okay=False,
                                                                        path_type=pathlib.Path))
@click.argument("output", metavar="HTML", type=click.Path(dir_okay=False, path_type=pathlib.Path))
@click.option("--title", help="the page's heading (default: the strategy and the run's range)")
def report_command(recording_path: pathlib.Path, output: pathlib.Path, title: str | None) -> None:
    """Writes the HTML report of the recording in RECORDING (kept by `zarn run --recording`) into HTML.

    A recording file is read by an unpickler that builds only what a recording holds, so a file from someone
    else cannot run code."""
    from ..reporting.html import report

    try:
        recording = load_recording(recording_path)
        written = report(recording, output, title=title)
    except ValueError as error:
        raise click.ClickException(str(error)) from None
    click.echo(f"report: {written} (open it in a web browser)")
