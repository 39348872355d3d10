"""The engine's last price worked out from a recorded opening price is the engine's own `Decimal`, digit for
digit, so that what the nav values at the last price is exact."""

import datetime
import random
from decimal import Decimal

import numpy as np

from zarn import Backtest, Codes, Context, Strategy, Timer
from zarn.results.engine_prices import engine_decimal, price_ints

BTC = Codes.BTC_SWAP
random.seed(17)
PRICES = ([0.1, 43567.8, 0.30000000000000004, 42.0, 4350.529, 25.1234, 123456789.123456789, 99999.99999999999,
           3e-29, 7.5e-29, 1e-30, 2.0**52 + 0.5, 2.0**60]
          + [round(random.uniform(0.0001, 100000), random.randint(0, 12)) for _ in range(150)]
          + [random.lognormvariate(0, 9) for _ in range(150)])


def test_each_price_is_the_decimal_the_engine_makes_of_it(candle_files):
    seen = []

    class Reads(Strategy):
        def __on_timer__(self, timer):
            if timer == Timer.Minutely:
                seen.append(self.context.symbols[BTC].last_price)

    candle_files.write(BTC, "2024-01-01 00:00", PRICES)
    end = Context.str_to_time("2024-01-01 00:00") + datetime.timedelta(minutes=len(PRICES) - 1)
    Backtest(Reads, None, "2024-01-01 00:00", f"{end:%Y-%m-%d %H:%M}", [(BTC, 0, 0, 1)], history_size=0).launche()
    assert len(seen) == len(PRICES)
    made = [engine_decimal(price) for price in PRICES]
    # The same value written with the same digits.
    assert [Decimal(f"{coefficient}E-{scale}") for coefficient, scale in made] == seen
    assert [scale for _, scale in made] == [max(0, -price.as_tuple().exponent) for price in seen]
    ints, scale = price_ints(np.array(PRICES))
    assert [Decimal(f"{value}E-{scale}") for value in ints.tolist()] == seen
