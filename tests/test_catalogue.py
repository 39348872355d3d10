from decimal import Decimal

import pytest

from zarn.__core import Codes, Coins, Market


@pytest.mark.parametrize(
    "code, id_, text, decimals, max_lever, market",
    [
        (Codes.PURR, "PURR/USDC", "PURR/USDC", 0, "1", Market.Spot),
        (Codes.HFUN, "@1", "HFUN/USDC", 2, "1", Market.Spot),
        (Codes.UPHL, "@231", "UPHL/USDC", 2, "1", Market.Spot),
        (Codes.UBTC, "@142", "UBTC/USDC", 5, "1", Market.Spot),
        (Codes.BTC_SWAP, "BTC", "BTC/USDC:USDC", 5, "40", Market.Swap),
        (Codes.ETH_SWAP, "ETH", "ETH/USDC:USDC", 4, "25", Market.Swap),
        (Codes.KPEPE_SWAP, "kPEPE", "KPEPE/USDC:USDC", 0, "10", Market.Swap),
        (Codes._0G_SWAP, "0G", "0G/USDC:USDC", 0, "3", Market.Swap),
        (Codes.MON_SWAP, "MON", "MON/USDC:USDC", 0, "3", Market.Swap),
    ],
)
def test_code_columns(code, id_, text, decimals, max_lever, market):
    assert code.id() == id_
    assert code.code() == text
    assert code.decimals() == decimals
    lever = code.max_lever()
    assert type(lever) is Decimal and str(lever) == max_lever
    assert code.market() == market and type(code.market()) is Market
    assert code.is_spot() is (market == Market.Spot)
    assert code.is_swap() is (market == Market.Swap)
    assert code.quote() == Coins.USDC and type(code.quote()) is Coins


def test_values_and_names():
    assert int(Codes.UPHL) == 213 and int(Codes.BTC_SWAP) == 214 and int(Codes.MON_SWAP) == 394
    assert int(Codes.KPEPE_SWAP) == 228 and int(Codes._0G_SWAP) == 389
    assert str(Codes._0G_SWAP) == "_0G_SWAP" and repr(Codes._0G_SWAP) == "Codes._0G_SWAP"
    assert Codes.members()[0] == Codes.PURR
    assert int(Coins.WUSDN) == 375 and Coins.members()[0] == Coins.USDC
    assert Coins.X.id() == "X" and str(Coins.X) == "X" and repr(Coins.X) == "Coins.X"


def test_base_coin_of_every_spot_pair_and_none_for_swaps():
    for code in Codes.members():
        if code.is_spot():
            base = code.base()
            assert type(base) is Coins and str(base) == str(code)
            assert base.decimals() == code.decimals() and code.max_lever() == 1
        else:
            assert code.base() is None
    assert Codes.HFUN.base() == Coins.HFUN


@pytest.mark.parametrize("coin, decimals", [(Coins.USDC, 8), (Coins.PURR, 0), (Coins.UBTC, 5), (Coins.HFUN, 2),
                                            (Coins.UETH, 4), (Coins.USOL, 3), (Coins.FUN, 1)])
def test_coin_decimals(coin, decimals):
    assert coin.decimals() == decimals


def test_spot_and_swap_of_the_same_ticker_are_distinct():
    for ticker in ["PURR", "HYPE", "TRUMP", "PUMP", "BERA", "MON"]:
        spot, swap = getattr(Codes, ticker), getattr(Codes, ticker + "_SWAP")
        assert spot != swap and spot.is_spot() and swap.is_swap()
