"""`python -m zarn.sample_data`: the sample-data writer's command line, kept at its short name."""

from .data.sample import main

if __name__ == "__main__":
    main()
