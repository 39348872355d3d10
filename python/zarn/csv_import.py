"""`python -m zarn.csv_import`: the CSV import's command line, kept at its short name, with the import itself
(`zarn.csv_import.csv_import`) for scripts."""

from .data.csv_import import csv_import, main

__all__ = ["csv_import", "main"]

if __name__ == "__main__":
    main()
