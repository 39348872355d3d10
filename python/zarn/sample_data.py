"""`python -m zarn.sample_data`: the sample-data writer's command line, kept at its short name, with the writer
itself (`zarn.sample_data.write_sample_data`) for scripts."""

from .data.sample import main, write_sample_data

__all__ = ["main", "write_sample_data"]

if __name__ == "__main__":
    main()
