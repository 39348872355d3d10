"""The Decimals zarn hands to Python: the exact value with its exponent, trailing zeros and sign, whatever the
caller's decimal context, and a new object at every read."""

import threading
from decimal import Decimal, localcontext

import pytest

from zarn.__core import Codes

BTC = Codes.BTC_SWAP

LARGEST = tuple(int(digit) for digit in "79228162514264337593543950335")  # 2^96 - 1

# Fee texts, and the str() and (sign, digits, exponent) of the Decimal read back.
FEES = [
    ("0.00045", "0.00045", (0, (4, 5), -5)),
    ("1.500", "1.500", (0, (1, 5, 0, 0), -3)),
    ("0", "0", (0, (0,), 0)),
    ("0.000", "0.000", (0, (0,), -3)),
    ("0.0000000000000000000000000001", "1E-28", (0, (1,), -28)),
    ("7.9228162514264337593543950335", "7.9228162514264337593543950335", (0, LARGEST, -28)),
    ("79228162514264337593543950335", "79228162514264337593543950335", (0, LARGEST, 0)),
    ("1E+3", "1000", (0, (1, 0, 0, 0), 0)),
]


@pytest.mark.parametrize("fee, text, parts", FEES)
def test_a_decimal_read_is_the_exact_value_whatever_the_callers_context(make_backtest, fee, text, parts):
    symbol = make_backtest(symbols=[(BTC, fee, fee, 1)]).context.symbols[BTC]
    plain = symbol.taker
    # A context that would round or trap on any arithmetic leaves the conversion alone.
    with localcontext() as context:
        context.prec = 1
        context.clear_flags()
        for trap in list(context.traps):
            context.traps[trap] = True
        narrow = symbol.taker
        assert not any(context.flags.values())
    for value in (plain, narrow):
        assert type(value) is Decimal
        assert value.as_tuple() == parts
        assert str(value) == text


def test_every_read_is_a_new_object_that_outlives_the_next(make_backtest):
    symbol = make_backtest(symbols=[(BTC, "0.00045", "0.0002", 1)]).context.symbols[BTC]
    reads = [symbol.taker for _ in range(1000)]
    assert len({id(value) for value in reads}) == len(reads)
    assert all(str(value) == "0.00045" for value in reads)


def test_reads_from_many_threads_each_get_their_own_exact_values(make_backtest):
    symbol = make_backtest(symbols=[(BTC, "0.00045", "0.0002", 1)]).context.symbols[BTC]
    seen = []

    def read():
        seen.append([(symbol.taker.as_tuple(), symbol.maker.as_tuple()) for _ in range(2000)])

    threads = [threading.Thread(target=read) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert [set(values) for values in seen] == [{((0, (4, 5), -5), (0, (2,), -4))}] * 4
