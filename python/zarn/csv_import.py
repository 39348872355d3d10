"""`python -m zarn.csv_import`: the CSV import's command line, kept at its short name."""

from .data.csv_import import main

if __name__ == "__main__":
    main()
