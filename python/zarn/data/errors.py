"""The error of candle data that cannot become an instrument's candle file."""


class CandleDataError(ValueError):
    """Candle data that cannot be imported; the message names the file or data, the row and the fault, and nothing
    was written."""
