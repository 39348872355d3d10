"""`python -m zarn`: the `zarn` command."""

from .cli.main import main

main()
