"""Candle and funding data: the candle and funding files the engine reads, their import from CSV exports,
DataFrames and Arrow tables, what they cover, the check before a run (`launch`), and the synthetic sample data."""

from .check import DataCheck, check_data, launch
from .errors import CandleDataError
from .frame_import import write_candles, write_funding
from .funding_import import FundingImported
from .funding_ranges import FundingRange
from .ranges import DataRange, data_range
from .table_import import Imported

__all__ = ["CandleDataError", "DataCheck", "DataRange", "FundingImported", "FundingRange", "Imported", "check_data",
           "data_range", "launch", "write_candles", "write_funding"]
