# Types of the native core. Every class is final and, except Backtest, made by the engine only: calling one
# raises TypeError "No constructor defined for <name>". Every property is read-only and returns a new object.
import datetime
from decimal import Decimal
from typing import Any, ClassVar, Literal, Protocol, Self, TypeAlias, final, type_check_only
from collections.abc import Buffer, Callable, Sequence

import pyarrow

__all__ = [
    "LogLevel",
    "Mode",
    "Market",
    "Direction",
    "Side",
    "OrderStatus",
    "Interval",
    "Timer",
    "Coins",
    "Codes",
    "Volume",
    "Order",
    "DirectionPosition",
    "Position",
    "Candle",
    "FundingRate",
    "Symbol",
    "Context",
    "Backtest",
]

# An amount handed to the engine: an int is taken exactly, anything else through its str() text.
_DecimalInput: TypeAlias = Decimal | int | float | str

# The class of every class of the module: type itself, apart from being the one pickle knows the module's
# classes by (importing zarn registers their pickling as references to zarn).
@type_check_only
class _CoreClass(type): ...

# The protocol the ten enumerations share. Comparison with the same class or an int orders by value; with
# anything else == is False and ordering raises TypeError. Hashes differ from hash(int(member)).
@type_check_only
class _Enumeration:
    def __str__(self) -> str: ...
    def __repr__(self) -> str: ...
    def __int__(self) -> int: ...
    def __hash__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    def __lt__(self, value: Self | int, /) -> bool: ...
    def __le__(self, value: Self | int, /) -> bool: ...
    def __gt__(self, value: Self | int, /) -> bool: ...
    def __ge__(self, value: Self | int, /) -> bool: ...

@final
class LogLevel(_Enumeration, metaclass=_CoreClass):
    Trace: ClassVar[LogLevel]
    Debug: ClassVar[LogLevel]
    Info: ClassVar[LogLevel]
    Warn: ClassVar[LogLevel]
    Error: ClassVar[LogLevel]
    @staticmethod
    def members() -> list[LogLevel]: ...

@final
class Mode(_Enumeration, metaclass=_CoreClass):
    Backtest: ClassVar[Mode]
    Sandbox: ClassVar[Mode]
    Mainnet: ClassVar[Mode]
    @staticmethod
    def members() -> list[Mode]: ...

@final
class Market(_Enumeration, metaclass=_CoreClass):
    Spot: ClassVar[Market]
    Swap: ClassVar[Market]
    @staticmethod
    def members() -> list[Market]: ...

@final
class Direction(_Enumeration, metaclass=_CoreClass):
    Long: ClassVar[Direction]
    Short: ClassVar[Direction]
    @staticmethod
    def members() -> list[Direction]: ...

@final
class Side(_Enumeration, metaclass=_CoreClass):
    Buy: ClassVar[Side]
    Sell: ClassVar[Side]
    @staticmethod
    def members() -> list[Side]: ...

@final
class OrderStatus(_Enumeration, metaclass=_CoreClass):
    New: ClassVar[OrderStatus]
    Pending: ClassVar[OrderStatus]
    Complete: ClassVar[OrderStatus]
    Cancel: ClassVar[OrderStatus]
    @staticmethod
    def members() -> list[OrderStatus]: ...

@final
class Interval(_Enumeration, metaclass=_CoreClass):
    Min: ClassVar[Interval]
    Min3: ClassVar[Interval]
    Min5: ClassVar[Interval]
    Min15: ClassVar[Interval]
    Min30: ClassVar[Interval]
    Hour: ClassVar[Interval]
    Hour2: ClassVar[Interval]
    Hour4: ClassVar[Interval]
    Hour8: ClassVar[Interval]
    Hour12: ClassVar[Interval]
    Day: ClassVar[Interval]
    Day3: ClassVar[Interval]
    Week: ClassVar[Interval]
    Month: ClassVar[Interval]
    @staticmethod
    def members() -> list[Interval]: ...

# The longest period has the smallest value: Daily < Hourly < Minutely.
@final
class Timer(_Enumeration, metaclass=_CoreClass):
    Daily: ClassVar[Timer]
    Hourly: ClassVar[Timer]
    Minutely: ClassVar[Timer]
    @staticmethod
    def members() -> list[Timer]: ...

# Assets; USDC (value 0) is the quote asset of every instrument.
@final
class Coins(_Enumeration, metaclass=_CoreClass):
    USDC: ClassVar[Coins]
    PURR: ClassVar[Coins]
    HFUN: ClassVar[Coins]
    LICK: ClassVar[Coins]
    MANLET: ClassVar[Coins]
    JEFF: ClassVar[Coins]
    SIX: ClassVar[Coins]
    WAGMI: ClassVar[Coins]
    CAPPY: ClassVar[Coins]
    POINTS: ClassVar[Coins]
    TRUMP: ClassVar[Coins]
    GMEOW: ClassVar[Coins]
    PEPE: ClassVar[Coins]
    XULIAN: ClassVar[Coins]
    RUG: ClassVar[Coins]
    ILIENS: ClassVar[Coins]
    FUCKY: ClassVar[Coins]
    CZ: ClassVar[Coins]
    BAGS: ClassVar[Coins]
    ANSEM: ClassVar[Coins]
    TATE: ClassVar[Coins]
    FUN: ClassVar[Coins]
    SUCKY: ClassVar[Coins]
    BIGBEN: ClassVar[Coins]
    KOBE: ClassVar[Coins]
    VEGAS: ClassVar[Coins]
    PUMP: ClassVar[Coins]
    SCHIZO: ClassVar[Coins]
    CATNIP: ClassVar[Coins]
    HAPPY: ClassVar[Coins]
    SELL: ClassVar[Coins]
    HBOOST: ClassVar[Coins]
    FARMED: ClassVar[Coins]
    PURRPS: ClassVar[Coins]
    GUP: ClassVar[Coins]
    GPT: ClassVar[Coins]
    PANDA: ClassVar[Coins]
    BID: ClassVar[Coins]
    HODL: ClassVar[Coins]
    RAGE: ClassVar[Coins]
    ASI: ClassVar[Coins]
    LEAP: ClassVar[Coins]
    VAPOR: ClassVar[Coins]
    PVP: ClassVar[Coins]
    X: ClassVar[Coins]
    PILL: ClassVar[Coins]
    ADHD: ClassVar[Coins]
    LADY: ClassVar[Coins]
    CAT: ClassVar[Coins]
    HPEPE: ClassVar[Coins]
    MBAPPE: ClassVar[Coins]
    MAGA: ClassVar[Coins]
    MOG: ClassVar[Coins]
    OMNIX: ClassVar[Coins]
    COKE: ClassVar[Coins]
    JEET: ClassVar[Coins]
    DROP: ClassVar[Coins]
    CBD: ClassVar[Coins]
    ARI: ClassVar[Coins]
    TEST: ClassVar[Coins]
    KING: ClassVar[Coins]
    MEOW: ClassVar[Coins]
    ANT: ClassVar[Coins]
    FRAC: ClassVar[Coins]
    ATEHUN: ClassVar[Coins]
    FRCT: ClassVar[Coins]
    COZY: ClassVar[Coins]
    WASH: ClassVar[Coins]
    POP: ClassVar[Coins]
    NFT: ClassVar[Coins]
    JEFE: ClassVar[Coins]
    PEAR: ClassVar[Coins]
    RICH: ClassVar[Coins]
    BRIDGE: ClassVar[Coins]
    GUESS: ClassVar[Coins]
    LORA: ClassVar[Coins]
    CATBAL: ClassVar[Coins]
    TJIF: ClassVar[Coins]
    NEIRO: ClassVar[Coins]
    TIME: ClassVar[Coins]
    BERA: ClassVar[Coins]
    ANGY: ClassVar[Coins]
    DOG: ClassVar[Coins]
    MOON: ClassVar[Coins]
    MAXI: ClassVar[Coins]
    PAIN: ClassVar[Coins]
    VDO: ClassVar[Coins]
    HQ: ClassVar[Coins]
    EUR: ClassVar[Coins]
    REGARD: ClassVar[Coins]
    YUM: ClassVar[Coins]
    REKT: ClassVar[Coins]
    NMTD: ClassVar[Coins]
    HPUMP: ClassVar[Coins]
    PIGEON: ClassVar[Coins]
    LAUNCH: ClassVar[Coins]
    IRL: ClassVar[Coins]
    RISE: ClassVar[Coins]
    WOW: ClassVar[Coins]
    CINDY: ClassVar[Coins]
    CHINA: ClassVar[Coins]
    STACK: ClassVar[Coins]
    FRIED: ClassVar[Coins]
    PICKL: ClassVar[Coins]
    SHREK: ClassVar[Coins]
    NOCEX: ClassVar[Coins]
    VAULT: ClassVar[Coins]
    RANK: ClassVar[Coins]
    L: ClassVar[Coins]
    H: ClassVar[Coins]
    G: ClassVar[Coins]
    SCAM: ClassVar[Coins]
    MONAD: ClassVar[Coins]
    BOZO: ClassVar[Coins]
    RIP: ClassVar[Coins]
    UP: ClassVar[Coins]
    GIGA: ClassVar[Coins]
    FELIX: ClassVar[Coins]
    SPH: ClassVar[Coins]
    STHYPE: ClassVar[Coins]
    HPL: ClassVar[Coins]
    KHYPE: ClassVar[Coins]
    HOPE: ClassVar[Coins]
    SHOE: ClassVar[Coins]
    KNTQ: ClassVar[Coins]
    BUSSY: ClassVar[Coins]
    FATCAT: ClassVar[Coins]
    PIP: ClassVar[Coins]
    YEETI: ClassVar[Coins]
    LQNA: ClassVar[Coins]
    NASDAQ: ClassVar[Coins]
    SYLVI: ClassVar[Coins]
    FEIT: ClassVar[Coins]
    STRICT: ClassVar[Coins]
    FRUDO: ClassVar[Coins]
    VIZN: ClassVar[Coins]
    AUTIST: ClassVar[Coins]
    HGOD: ClassVar[Coins]
    LIQUID: ClassVar[Coins]
    CHEF: ClassVar[Coins]
    AZUR: ClassVar[Coins]
    EARTH: ClassVar[Coins]
    NIGGO: ClassVar[Coins]
    LUCKY: ClassVar[Coins]
    HOP: ClassVar[Coins]
    FAN: ClassVar[Coins]
    MUNCH: ClassVar[Coins]
    COPE: ClassVar[Coins]
    HPYH: ClassVar[Coins]
    YAP: ClassVar[Coins]
    HYPE: ClassVar[Coins]
    STEEL: ClassVar[Coins]
    RETARD: ClassVar[Coins]
    HOLD: ClassVar[Coins]
    STAR: ClassVar[Coins]
    WATAR: ClassVar[Coins]
    GENESY: ClassVar[Coins]
    SOLV: ClassVar[Coins]
    BUBZ: ClassVar[Coins]
    SHEEP: ClassVar[Coins]
    HYFI: ClassVar[Coins]
    FARM: ClassVar[Coins]
    FLASK: ClassVar[Coins]
    SOVRN: ClassVar[Coins]
    MON: ClassVar[Coins]
    GOD: ClassVar[Coins]
    CREAM: ClassVar[Coins]
    ANIME: ClassVar[Coins]
    HYENA: ClassVar[Coins]
    ETHC: ClassVar[Coins]
    ANZ: ClassVar[Coins]
    GAME: ClassVar[Coins]
    RIFT: ClassVar[Coins]
    SWELL: ClassVar[Coins]
    DEPIN: ClassVar[Coins]
    ROUTE: ClassVar[Coins]
    BEATS: ClassVar[Coins]
    ORA: ClassVar[Coins]
    LIQD: ClassVar[Coins]
    XBG: ClassVar[Coins]
    HETU: ClassVar[Coins]
    GG: ClassVar[Coins]
    WOOL: ClassVar[Coins]
    ISLAND: ClassVar[Coins]
    SIPHER: ClassVar[Coins]
    DBR: ClassVar[Coins]
    SENT: ClassVar[Coins]
    FLY: ClassVar[Coins]
    SSS: ClassVar[Coins]
    HWTR: ClassVar[Coins]
    NEKO: ClassVar[Coins]
    UNIT: ClassVar[Coins]
    PEG: ClassVar[Coins]
    NEURAL: ClassVar[Coins]
    PIE: ClassVar[Coins]
    DRIVE: ClassVar[Coins]
    JPEG: ClassVar[Coins]
    UBTC: ClassVar[Coins]
    TGE: ClassVar[Coins]
    HEAD: ClassVar[Coins]
    EDGE: ClassVar[Coins]
    GEN: ClassVar[Coins]
    PRFI: ClassVar[Coins]
    REI: ClassVar[Coins]
    VORTX: ClassVar[Coins]
    HAR: ClassVar[Coins]
    DEFIN: ClassVar[Coins]
    APU: ClassVar[Coins]
    MOCA: ClassVar[Coins]
    TILT: ClassVar[Coins]
    SPR: ClassVar[Coins]
    HIPPO: ClassVar[Coins]
    HANA: ClassVar[Coins]
    SWAP: ClassVar[Coins]
    MORE: ClassVar[Coins]
    LOOT: ClassVar[Coins]
    LUMI: ClassVar[Coins]
    WHYPI: ClassVar[Coins]
    ANON: ClassVar[Coins]
    OTTI: ClassVar[Coins]
    HORSY: ClassVar[Coins]
    UETH: ClassVar[Coins]
    BUDDY: ClassVar[Coins]
    LATINA: ClassVar[Coins]
    WLFI: ClassVar[Coins]
    AIR: ClassVar[Coins]
    K: ClassVar[Coins]
    PLUME: ClassVar[Coins]
    LIM: ClassVar[Coins]
    HUSD: ClassVar[Coins]
    DHYPE: ClassVar[Coins]
    EDA: ClassVar[Coins]
    FUND: ClassVar[Coins]
    EXP: ClassVar[Coins]
    SENTI: ClassVar[Coins]
    USDE: ClassVar[Coins]
    HIP: ClassVar[Coins]
    SLAY: ClassVar[Coins]
    B: ClassVar[Coins]
    USDXL: ClassVar[Coins]
    USH: ClassVar[Coins]
    FEUSD: ClassVar[Coins]
    COOK: ClassVar[Coins]
    OKI: ClassVar[Coins]
    BORG: ClassVar[Coins]
    SIGN: ClassVar[Coins]
    WMNT: ClassVar[Coins]
    KITTEN: ClassVar[Coins]
    USR: ClassVar[Coins]
    LEND: ClassVar[Coins]
    CATH: ClassVar[Coins]
    QUANT: ClassVar[Coins]
    ONLYUP: ClassVar[Coins]
    RAT: ClassVar[Coins]
    USOL: ClassVar[Coins]
    PURRO: ClassVar[Coins]
    KITTY: ClassVar[Coins]
    TREND: ClassVar[Coins]
    COIN: ClassVar[Coins]
    STORM: ClassVar[Coins]
    RISK: ClassVar[Coins]
    PLAY: ClassVar[Coins]
    NET: ClassVar[Coins]
    LOOP: ClassVar[Coins]
    LTHREE: ClassVar[Coins]
    WELL: ClassVar[Coins]
    WAVE: ClassVar[Coins]
    ZAP: ClassVar[Coins]
    USDT0: ClassVar[Coins]
    UFART: ClassVar[Coins]
    BAPE: ClassVar[Coins]
    DIABLO: ClassVar[Coins]
    PENIS: ClassVar[Coins]
    LBS: ClassVar[Coins]
    EBISU: ClassVar[Coins]
    DEFI: ClassVar[Coins]
    END: ClassVar[Coins]
    RUB: ClassVar[Coins]
    ASF: ClassVar[Coins]
    BEAT: ClassVar[Coins]
    VAL: ClassVar[Coins]
    TRADE: ClassVar[Coins]
    URBIT: ClassVar[Coins]
    TREE: ClassVar[Coins]
    FI: ClassVar[Coins]
    STAKE: ClassVar[Coins]
    NQ: ClassVar[Coins]
    BLND: ClassVar[Coins]
    WAR: ClassVar[Coins]
    PERP: ClassVar[Coins]
    DNDX: ClassVar[Coins]
    USDHL: ClassVar[Coins]
    HPENGU: ClassVar[Coins]
    PAIR: ClassVar[Coins]
    HOLY: ClassVar[Coins]
    SING: ClassVar[Coins]
    JOFF: ClassVar[Coins]
    XAUT0: ClassVar[Coins]
    HY: ClassVar[Coins]
    UPUMP: ClassVar[Coins]
    XP: ClassVar[Coins]
    HWAVE: ClassVar[Coins]
    WHLP: ClassVar[Coins]
    USDY: ClassVar[Coins]
    STLOOP: ClassVar[Coins]
    HWHLP: ClassVar[Coins]
    SSR: ClassVar[Coins]
    LICKO: ClassVar[Coins]
    THLP: ClassVar[Coins]
    DUSD: ClassVar[Coins]
    HWHYPE: ClassVar[Coins]
    MONEY: ClassVar[Coins]
    USPYX: ClassVar[Coins]
    WQWQ: ClassVar[Coins]
    BLUAI: ClassVar[Coins]
    FITTED: ClassVar[Coins]
    EX: ClassVar[Coins]
    HREKT: ClassVar[Coins]
    WOULD: ClassVar[Coins]
    UUUSPX: ClassVar[Coins]
    UBONK: ClassVar[Coins]
    VOL: ClassVar[Coins]
    WILD: ClassVar[Coins]
    THBILL: ClassVar[Coins]
    BERRIE: ClassVar[Coins]
    VSN: ClassVar[Coins]
    UMOG: ClassVar[Coins]
    BALT: ClassVar[Coins]
    TOSHI: ClassVar[Coins]
    HUSDE: ClassVar[Coins]
    BAYC: ClassVar[Coins]
    YUMA: ClassVar[Coins]
    DBLN: ClassVar[Coins]
    RYSK: ClassVar[Coins]
    AURA: ClassVar[Coins]
    KEI: ClassVar[Coins]
    BULL: ClassVar[Coins]
    DEXARI: ClassVar[Coins]
    UENA: ClassVar[Coins]
    BASED: ClassVar[Coins]
    REX: ClassVar[Coins]
    LINK0: ClassVar[Coins]
    PKMN: ClassVar[Coins]
    UXPL: ClassVar[Coins]
    TRX0: ClassVar[Coins]
    STRD: ClassVar[Coins]
    AAVE0: ClassVar[Coins]
    AVAX0: ClassVar[Coins]
    RZR: ClassVar[Coins]
    PEPE0: ClassVar[Coins]
    SDEX: ClassVar[Coins]
    FLR: ClassVar[Coins]
    USDG: ClassVar[Coins]
    OG: ClassVar[Coins]
    RED: ClassVar[Coins]
    CASH: ClassVar[Coins]
    PUP: ClassVar[Coins]
    IXRP: ClassVar[Coins]
    UWLD: ClassVar[Coins]
    NATIVE: ClassVar[Coins]
    USDH: ClassVar[Coins]
    UDZ: ClassVar[Coins]
    DURIAN: ClassVar[Coins]
    CRCT: ClassVar[Coins]
    UPHL: ClassVar[Coins]
    UDOGE: ClassVar[Coins]
    SFC: ClassVar[Coins]
    FXRP: ClassVar[Coins]
    WXRP: ClassVar[Coins]
    MHYPE: ClassVar[Coins]
    FLOW: ClassVar[Coins]
    VNTLS: ClassVar[Coins]
    TANSSI: ClassVar[Coins]
    XION: ClassVar[Coins]
    SEDA: ClassVar[Coins]
    WUSDN: ClassVar[Coins]
    @staticmethod
    def members() -> list[Coins]: ...
    def id(self) -> str: ...
    def decimals(self) -> int: ...

# Instruments: values 0-213 are USDC spot pairs, 214-394 USDC perpetual swaps.
@final
class Codes(_Enumeration, metaclass=_CoreClass):
    PURR: ClassVar[Codes]
    HFUN: ClassVar[Codes]
    LICK: ClassVar[Codes]
    MANLET: ClassVar[Codes]
    JEFF: ClassVar[Codes]
    SIX: ClassVar[Codes]
    WAGMI: ClassVar[Codes]
    CAPPY: ClassVar[Codes]
    POINTS: ClassVar[Codes]
    TRUMP: ClassVar[Codes]
    GMEOW: ClassVar[Codes]
    PEPE: ClassVar[Codes]
    XULIAN: ClassVar[Codes]
    RUG: ClassVar[Codes]
    ILIENS: ClassVar[Codes]
    FUCKY: ClassVar[Codes]
    CZ: ClassVar[Codes]
    BAGS: ClassVar[Codes]
    ANSEM: ClassVar[Codes]
    TATE: ClassVar[Codes]
    PUMP: ClassVar[Codes]
    KOBE: ClassVar[Codes]
    HAPPY: ClassVar[Codes]
    SCHIZO: ClassVar[Codes]
    SELL: ClassVar[Codes]
    BIGBEN: ClassVar[Codes]
    CATNIP: ClassVar[Codes]
    HBOOST: ClassVar[Codes]
    SUCKY: ClassVar[Codes]
    GUP: ClassVar[Codes]
    FARMED: ClassVar[Codes]
    GPT: ClassVar[Codes]
    PURRPS: ClassVar[Codes]
    BID: ClassVar[Codes]
    HODL: ClassVar[Codes]
    VEGAS: ClassVar[Codes]
    ASI: ClassVar[Codes]
    VAPOR: ClassVar[Codes]
    PANDA: ClassVar[Codes]
    PILL: ClassVar[Codes]
    ADHD: ClassVar[Codes]
    FUN: ClassVar[Codes]
    LADY: ClassVar[Codes]
    MOG: ClassVar[Codes]
    HPEPE: ClassVar[Codes]
    JEET: ClassVar[Codes]
    DROP: ClassVar[Codes]
    MBAPPE: ClassVar[Codes]
    TEST: ClassVar[Codes]
    RAGE: ClassVar[Codes]
    FRAC: ClassVar[Codes]
    ATEHUN: ClassVar[Codes]
    COZY: ClassVar[Codes]
    ARI: ClassVar[Codes]
    WASH: ClassVar[Codes]
    ANT: ClassVar[Codes]
    NFT: ClassVar[Codes]
    RICH: ClassVar[Codes]
    LORA: ClassVar[Codes]
    CATBAL: ClassVar[Codes]
    TJIF: ClassVar[Codes]
    GUESS: ClassVar[Codes]
    MAXI: ClassVar[Codes]
    NMTD: ClassVar[Codes]
    HPUMP: ClassVar[Codes]
    PIGEON: ClassVar[Codes]
    RISE: ClassVar[Codes]
    CINDY: ClassVar[Codes]
    CHINA: ClassVar[Codes]
    STACK: ClassVar[Codes]
    FRIED: ClassVar[Codes]
    NOCEX: ClassVar[Codes]
    RANK: ClassVar[Codes]
    OMNIX: ClassVar[Codes]
    RIP: ClassVar[Codes]
    G: ClassVar[Codes]
    BOZO: ClassVar[Codes]
    SPH: ClassVar[Codes]
    SHOE: ClassVar[Codes]
    MONAD: ClassVar[Codes]
    HOPE: ClassVar[Codes]
    BUSSY: ClassVar[Codes]
    FATCAT: ClassVar[Codes]
    SHREK: ClassVar[Codes]
    PIP: ClassVar[Codes]
    LQNA: ClassVar[Codes]
    NASDAQ: ClassVar[Codes]
    YEETI: ClassVar[Codes]
    SYLVI: ClassVar[Codes]
    FEIT: ClassVar[Codes]
    FRUDO: ClassVar[Codes]
    VIZN: ClassVar[Codes]
    STRICT: ClassVar[Codes]
    AUTIST: ClassVar[Codes]
    MAGA: ClassVar[Codes]
    HGOD: ClassVar[Codes]
    LIQUID: ClassVar[Codes]
    EARTH: ClassVar[Codes]
    UP: ClassVar[Codes]
    NIGGO: ClassVar[Codes]
    HOP: ClassVar[Codes]
    LUCKY: ClassVar[Codes]
    COPE: ClassVar[Codes]
    HPYH: ClassVar[Codes]
    YAP: ClassVar[Codes]
    HYPE: ClassVar[Codes]
    CHEF: ClassVar[Codes]
    WOW: ClassVar[Codes]
    STEEL: ClassVar[Codes]
    RETARD: ClassVar[Codes]
    MEOW: ClassVar[Codes]
    NEIRO: ClassVar[Codes]
    PEAR: ClassVar[Codes]
    HOLD: ClassVar[Codes]
    MUNCH: ClassVar[Codes]
    BERA: ClassVar[Codes]
    GENESY: ClassVar[Codes]
    BUBZ: ClassVar[Codes]
    PICKL: ClassVar[Codes]
    SHEEP: ClassVar[Codes]
    LAUNCH: ClassVar[Codes]
    FARM: ClassVar[Codes]
    FLASK: ClassVar[Codes]
    VAULT: ClassVar[Codes]
    CAT: ClassVar[Codes]
    HYENA: ClassVar[Codes]
    DEPIN: ClassVar[Codes]
    MON: ClassVar[Codes]
    BEATS: ClassVar[Codes]
    ORA: ClassVar[Codes]
    LIQD: ClassVar[Codes]
    H: ClassVar[Codes]
    STAR: ClassVar[Codes]
    SENT: ClassVar[Codes]
    SOLV: ClassVar[Codes]
    FLY: ClassVar[Codes]
    TIME: ClassVar[Codes]
    SOVRN: ClassVar[Codes]
    HWTR: ClassVar[Codes]
    GOD: ClassVar[Codes]
    UBTC: ClassVar[Codes]
    HEAD: ClassVar[Codes]
    VORTX: ClassVar[Codes]
    DEFIN: ClassVar[Codes]
    JPEG: ClassVar[Codes]
    WHYPI: ClassVar[Codes]
    USDE: ClassVar[Codes]
    UETH: ClassVar[Codes]
    USDXL: ClassVar[Codes]
    FEUSD: ClassVar[Codes]
    QUANT: ClassVar[Codes]
    USOL: ClassVar[Codes]
    RAT: ClassVar[Codes]
    TILT: ClassVar[Codes]
    TREND: ClassVar[Codes]
    BUDDY: ClassVar[Codes]
    PRFI: ClassVar[Codes]
    UFART: ClassVar[Codes]
    FUND: ClassVar[Codes]
    DIABLO: ClassVar[Codes]
    PENIS: ClassVar[Codes]
    USDT0: ClassVar[Codes]
    PEG: ClassVar[Codes]
    USH: ClassVar[Codes]
    COOK: ClassVar[Codes]
    RUB: ClassVar[Codes]
    ANON: ClassVar[Codes]
    FRCT: ClassVar[Codes]
    PERP: ClassVar[Codes]
    PURRO: ClassVar[Codes]
    USR: ClassVar[Codes]
    OTTI: ClassVar[Codes]
    USDHL: ClassVar[Codes]
    XAUT0: ClassVar[Codes]
    HORSY: ClassVar[Codes]
    HPENGU: ClassVar[Codes]
    ISLAND: ClassVar[Codes]
    LICKO: ClassVar[Codes]
    UPUMP: ClassVar[Codes]
    USPYX: ClassVar[Codes]
    STLOOP: ClassVar[Codes]
    TRADE: ClassVar[Codes]
    ANZ: ClassVar[Codes]
    UUUSPX: ClassVar[Codes]
    UBONK: ClassVar[Codes]
    LATINA: ClassVar[Codes]
    APU: ClassVar[Codes]
    WOULD: ClassVar[Codes]
    EX: ClassVar[Codes]
    UMOG: ClassVar[Codes]
    HREKT: ClassVar[Codes]
    KITTY: ClassVar[Codes]
    DBLN: ClassVar[Codes]
    VSN: ClassVar[Codes]
    THBILL: ClassVar[Codes]
    UENA: ClassVar[Codes]
    LTHREE: ClassVar[Codes]
    UXPL: ClassVar[Codes]
    BAYC: ClassVar[Codes]
    LINK0: ClassVar[Codes]
    WMNT: ClassVar[Codes]
    SLAY: ClassVar[Codes]
    REI: ClassVar[Codes]
    RZR: ClassVar[Codes]
    REX: ClassVar[Codes]
    BRIDGE: ClassVar[Codes]
    PUP: ClassVar[Codes]
    UWLD: ClassVar[Codes]
    FLR: ClassVar[Codes]
    AVAX0: ClassVar[Codes]
    AAVE0: ClassVar[Codes]
    UDZ: ClassVar[Codes]
    USDH: ClassVar[Codes]
    UPHL: ClassVar[Codes]
    BTC_SWAP: ClassVar[Codes]
    ETH_SWAP: ClassVar[Codes]
    ATOM_SWAP: ClassVar[Codes]
    DYDX_SWAP: ClassVar[Codes]
    SOL_SWAP: ClassVar[Codes]
    AVAX_SWAP: ClassVar[Codes]
    BNB_SWAP: ClassVar[Codes]
    APE_SWAP: ClassVar[Codes]
    OP_SWAP: ClassVar[Codes]
    LTC_SWAP: ClassVar[Codes]
    ARB_SWAP: ClassVar[Codes]
    DOGE_SWAP: ClassVar[Codes]
    INJ_SWAP: ClassVar[Codes]
    SUI_SWAP: ClassVar[Codes]
    KPEPE_SWAP: ClassVar[Codes]
    CRV_SWAP: ClassVar[Codes]
    LDO_SWAP: ClassVar[Codes]
    LINK_SWAP: ClassVar[Codes]
    STX_SWAP: ClassVar[Codes]
    CFX_SWAP: ClassVar[Codes]
    GMX_SWAP: ClassVar[Codes]
    SNX_SWAP: ClassVar[Codes]
    XRP_SWAP: ClassVar[Codes]
    BCH_SWAP: ClassVar[Codes]
    APT_SWAP: ClassVar[Codes]
    AAVE_SWAP: ClassVar[Codes]
    COMP_SWAP: ClassVar[Codes]
    WLD_SWAP: ClassVar[Codes]
    FXS_SWAP: ClassVar[Codes]
    YGG_SWAP: ClassVar[Codes]
    TRX_SWAP: ClassVar[Codes]
    KSHIB_SWAP: ClassVar[Codes]
    UNI_SWAP: ClassVar[Codes]
    SEI_SWAP: ClassVar[Codes]
    RUNE_SWAP: ClassVar[Codes]
    ZRO_SWAP: ClassVar[Codes]
    DOT_SWAP: ClassVar[Codes]
    BANANA_SWAP: ClassVar[Codes]
    TRB_SWAP: ClassVar[Codes]
    FTT_SWAP: ClassVar[Codes]
    ARK_SWAP: ClassVar[Codes]
    BIGTIME_SWAP: ClassVar[Codes]
    KAS_SWAP: ClassVar[Codes]
    BLUR_SWAP: ClassVar[Codes]
    TIA_SWAP: ClassVar[Codes]
    BSV_SWAP: ClassVar[Codes]
    ADA_SWAP: ClassVar[Codes]
    TON_SWAP: ClassVar[Codes]
    MINA_SWAP: ClassVar[Codes]
    POLYX_SWAP: ClassVar[Codes]
    GAS_SWAP: ClassVar[Codes]
    PENDLE_SWAP: ClassVar[Codes]
    FET_SWAP: ClassVar[Codes]
    NEAR_SWAP: ClassVar[Codes]
    MEME_SWAP: ClassVar[Codes]
    ORDI_SWAP: ClassVar[Codes]
    NEO_SWAP: ClassVar[Codes]
    ZEN_SWAP: ClassVar[Codes]
    FIL_SWAP: ClassVar[Codes]
    PYTH_SWAP: ClassVar[Codes]
    SUSHI_SWAP: ClassVar[Codes]
    IMX_SWAP: ClassVar[Codes]
    KBONK_SWAP: ClassVar[Codes]
    GMT_SWAP: ClassVar[Codes]
    SUPER_SWAP: ClassVar[Codes]
    USTC_SWAP: ClassVar[Codes]
    JUP_SWAP: ClassVar[Codes]
    KLUNC_SWAP: ClassVar[Codes]
    RSR_SWAP: ClassVar[Codes]
    GALA_SWAP: ClassVar[Codes]
    JTO_SWAP: ClassVar[Codes]
    ACE_SWAP: ClassVar[Codes]
    MAV_SWAP: ClassVar[Codes]
    WIF_SWAP: ClassVar[Codes]
    CAKE_SWAP: ClassVar[Codes]
    PEOPLE_SWAP: ClassVar[Codes]
    ENS_SWAP: ClassVar[Codes]
    ETC_SWAP: ClassVar[Codes]
    XAI_SWAP: ClassVar[Codes]
    MANTA_SWAP: ClassVar[Codes]
    UMA_SWAP: ClassVar[Codes]
    ONDO_SWAP: ClassVar[Codes]
    ALT_SWAP: ClassVar[Codes]
    ZETA_SWAP: ClassVar[Codes]
    DYM_SWAP: ClassVar[Codes]
    MAVIA_SWAP: ClassVar[Codes]
    W_SWAP: ClassVar[Codes]
    STRK_SWAP: ClassVar[Codes]
    TAO_SWAP: ClassVar[Codes]
    AR_SWAP: ClassVar[Codes]
    KFLOKI_SWAP: ClassVar[Codes]
    BOME_SWAP: ClassVar[Codes]
    ETHFI_SWAP: ClassVar[Codes]
    ENA_SWAP: ClassVar[Codes]
    MNT_SWAP: ClassVar[Codes]
    TNSR_SWAP: ClassVar[Codes]
    SAGA_SWAP: ClassVar[Codes]
    MERL_SWAP: ClassVar[Codes]
    HBAR_SWAP: ClassVar[Codes]
    POPCAT_SWAP: ClassVar[Codes]
    EIGEN_SWAP: ClassVar[Codes]
    REZ_SWAP: ClassVar[Codes]
    NOT_SWAP: ClassVar[Codes]
    TURBO_SWAP: ClassVar[Codes]
    BRETT_SWAP: ClassVar[Codes]
    IO_SWAP: ClassVar[Codes]
    ZK_SWAP: ClassVar[Codes]
    BLAST_SWAP: ClassVar[Codes]
    MEW_SWAP: ClassVar[Codes]
    RENDER_SWAP: ClassVar[Codes]
    POL_SWAP: ClassVar[Codes]
    CELO_SWAP: ClassVar[Codes]
    HMSTR_SWAP: ClassVar[Codes]
    SCR_SWAP: ClassVar[Codes]
    KNEIRO_SWAP: ClassVar[Codes]
    GOAT_SWAP: ClassVar[Codes]
    MOODENG_SWAP: ClassVar[Codes]
    GRASS_SWAP: ClassVar[Codes]
    PURR_SWAP: ClassVar[Codes]
    PNUT_SWAP: ClassVar[Codes]
    XLM_SWAP: ClassVar[Codes]
    CHILLGUY_SWAP: ClassVar[Codes]
    SAND_SWAP: ClassVar[Codes]
    IOTA_SWAP: ClassVar[Codes]
    ALGO_SWAP: ClassVar[Codes]
    HYPE_SWAP: ClassVar[Codes]
    ME_SWAP: ClassVar[Codes]
    MOVE_SWAP: ClassVar[Codes]
    VIRTUAL_SWAP: ClassVar[Codes]
    PENGU_SWAP: ClassVar[Codes]
    USUAL_SWAP: ClassVar[Codes]
    FARTCOIN_SWAP: ClassVar[Codes]
    AI16Z_SWAP: ClassVar[Codes]
    AIXBT_SWAP: ClassVar[Codes]
    ZEREBRO_SWAP: ClassVar[Codes]
    BIO_SWAP: ClassVar[Codes]
    GRIFFAIN_SWAP: ClassVar[Codes]
    SPX_SWAP: ClassVar[Codes]
    S_SWAP: ClassVar[Codes]
    MORPHO_SWAP: ClassVar[Codes]
    TRUMP_SWAP: ClassVar[Codes]
    MELANIA_SWAP: ClassVar[Codes]
    ANIME_SWAP: ClassVar[Codes]
    VINE_SWAP: ClassVar[Codes]
    VVV_SWAP: ClassVar[Codes]
    BERA_SWAP: ClassVar[Codes]
    TST_SWAP: ClassVar[Codes]
    LAYER_SWAP: ClassVar[Codes]
    IP_SWAP: ClassVar[Codes]
    OM_SWAP: ClassVar[Codes]
    KAITO_SWAP: ClassVar[Codes]
    NIL_SWAP: ClassVar[Codes]
    PAXG_SWAP: ClassVar[Codes]
    PROMPT_SWAP: ClassVar[Codes]
    BABY_SWAP: ClassVar[Codes]
    WCT_SWAP: ClassVar[Codes]
    HYPER_SWAP: ClassVar[Codes]
    ZORA_SWAP: ClassVar[Codes]
    INIT_SWAP: ClassVar[Codes]
    DOOD_SWAP: ClassVar[Codes]
    LAUNCHCOIN_SWAP: ClassVar[Codes]
    NXPC_SWAP: ClassVar[Codes]
    SOPH_SWAP: ClassVar[Codes]
    RESOLV_SWAP: ClassVar[Codes]
    SYRUP_SWAP: ClassVar[Codes]
    PUMP_SWAP: ClassVar[Codes]
    PROVE_SWAP: ClassVar[Codes]
    YZY_SWAP: ClassVar[Codes]
    XPL_SWAP: ClassVar[Codes]
    WLFI_SWAP: ClassVar[Codes]
    LINEA_SWAP: ClassVar[Codes]
    SKY_SWAP: ClassVar[Codes]
    ASTER_SWAP: ClassVar[Codes]
    AVNT_SWAP: ClassVar[Codes]
    STBL_SWAP: ClassVar[Codes]
    _0G_SWAP: ClassVar[Codes]
    HEMI_SWAP: ClassVar[Codes]
    APEX_SWAP: ClassVar[Codes]
    _2Z_SWAP: ClassVar[Codes]
    ZEC_SWAP: ClassVar[Codes]
    MON_SWAP: ClassVar[Codes]
    @staticmethod
    def members() -> list[Codes]: ...
    def id(self) -> str: ...
    def code(self) -> str: ...
    def base(self) -> Coins | None: ...
    def quote(self) -> Coins: ...
    def decimals(self) -> int: ...
    def max_lever(self) -> Decimal: ...
    def market(self) -> Market: ...
    def is_spot(self) -> bool: ...
    def is_swap(self) -> bool: ...

# A live view of a quantity split into the part held back for live orders and the rest.
@final
class Volume(metaclass=_CoreClass):
    @property
    def total(self) -> Decimal: ...
    @property
    def avail(self) -> Decimal: ...
    @property
    def frozen(self) -> Decimal: ...

@final
class Order(metaclass=_CoreClass):
    # One line: "Order(limit Buy Long BTC_SWAP 0.5 @ 42000.1, New, id='bid-1')" (see the guide's Life of an order).
    def __repr__(self) -> str: ...
    @property
    def id(self) -> str: ...
    @property
    def code(self) -> Codes: ...
    @property
    def direction(self) -> Direction: ...
    @property
    def side(self) -> Side: ...
    @property
    def status(self) -> OrderStatus: ...
    @property
    def size(self) -> Decimal: ...
    @property
    def price(self) -> Decimal: ...
    @property
    def deal_size(self) -> Decimal: ...
    @property
    def deal_price(self) -> Decimal: ...
    @property
    def deal_fee(self) -> Decimal: ...
    @property
    def frozen_cash(self) -> Decimal: ...
    @property
    def frozen_margin(self) -> Decimal: ...
    @property
    def remark(self) -> str | None: ...
    @property
    def create_time(self) -> datetime.datetime: ...
    @property
    def update_time(self) -> datetime.datetime: ...
    # How the order is matched: "limit", "market" or "stop". A market order's price is the last price it was held
    # back at until it fills, then its fill price; a stop-market's the opening price that triggered it.
    @property
    def kind(self) -> Literal["limit", "market", "stop"]: ...
    # A stop's trigger price; None for other kinds.
    @property
    def trigger(self) -> Decimal | None: ...
    # Whether an opening price has reached the stop's trigger.
    @property
    def triggered(self) -> bool: ...
    # The id of the order this one is linked with: when either fills or the engine cancels it, the other is cancelled.
    @property
    def oco(self) -> str | None: ...
    # True for the engine's closing orders of a liquidation (never filed, filled at once as taker).
    @property
    def liquidation(self) -> bool: ...

# The live orders of one instrument by id (the orders that can fill, then the stops that wait for their trigger);
# a missing id gives None, not KeyError.
@final
@type_check_only
class OrderMap:
    def __len__(self) -> int: ...
    def __contains__(self, key: str, /) -> bool: ...
    def __getitem__(self, key: str, /) -> Order | None: ...
    def __iter__(self) -> OrderMapKeysIterable: ...
    def keys(self) -> OrderMapKeysIterable: ...
    def values(self) -> OrderMapValuesIterable: ...
    def items(self) -> OrderMapItemsIterable: ...

@final
@type_check_only
class OrderMapKeysIterable:
    def __iter__(self) -> Self: ...
    def __next__(self) -> str: ...

@final
@type_check_only
class OrderMapValuesIterable:
    def __iter__(self) -> Self: ...
    def __next__(self) -> Order: ...

@final
@type_check_only
class OrderMapItemsIterable:
    def __iter__(self) -> Self: ...
    def __next__(self) -> tuple[str, Order]: ...

@final
class DirectionPosition(metaclass=_CoreClass):
    @property
    def code(self) -> Codes: ...
    @property
    def direction(self) -> Direction: ...
    @property
    def size(self) -> Volume: ...
    @property
    def price(self) -> Decimal: ...
    @property
    def pnl(self) -> Decimal: ...
    @property
    def frozen_margin(self) -> Decimal: ...
    # Funding booked to margin.total for this side, summed over every run (USDC, negative when paid).
    @property
    def funding(self) -> Decimal: ...

@final
class Position(metaclass=_CoreClass):
    @property
    def code(self) -> Codes: ...
    @property
    def lever(self) -> Decimal: ...
    @property
    def long(self) -> DirectionPosition: ...
    @property
    def short(self) -> DirectionPosition: ...
    @property
    def orders(self) -> OrderMap: ...
    @property
    def pnl(self) -> Decimal: ...
    @property
    def frozen_cash(self) -> Decimal: ...
    @property
    def frozen_margin(self) -> Decimal: ...

@final
class Candle(metaclass=_CoreClass):
    @property
    def time(self) -> datetime.datetime: ...
    @property
    def open(self) -> float: ...
    @property
    def high(self) -> float: ...
    @property
    def low(self) -> float: ...
    @property
    def close(self) -> float: ...
    @property
    def volume(self) -> float: ...
    @property
    def finish(self) -> bool: ...

@final
class FundingRate(metaclass=_CoreClass):
    @property
    def code(self) -> Codes: ...
    @property
    def rate(self) -> float: ...
    @property
    def min(self) -> float: ...
    @property
    def max(self) -> float: ...
    @property
    def time(self) -> datetime.datetime: ...
    @property
    def next_time(self) -> datetime.datetime: ...
    @property
    def update_time(self) -> datetime.datetime: ...

@final
class Symbol(metaclass=_CoreClass):
    @property
    def code(self) -> Codes: ...
    @property
    def maker(self) -> Decimal: ...
    @property
    def taker(self) -> Decimal: ...
    @property
    def last_price(self) -> Decimal: ...
    @property
    def position(self) -> Position: ...

# The instruments of the run in construction order; an instrument outside the run gives None, not KeyError.
@final
@type_check_only
class SymbolMap:
    def __len__(self) -> int: ...
    def __contains__(self, key: Codes, /) -> bool: ...
    def __getitem__(self, key: Codes, /) -> Symbol | None: ...
    def __iter__(self) -> SymbolMapKeysIterable: ...
    def keys(self) -> SymbolMapKeysIterable: ...
    def values(self) -> SymbolMapValuesIterable: ...
    def items(self) -> SymbolMapItemsIterable: ...

@final
@type_check_only
class SymbolMapKeysIterable:
    def __iter__(self) -> Self: ...
    def __next__(self) -> Codes: ...

@final
@type_check_only
class SymbolMapValuesIterable:
    def __iter__(self) -> Self: ...
    def __next__(self) -> Symbol: ...

@final
@type_check_only
class SymbolMapItemsIterable:
    def __iter__(self) -> Self: ...
    def __next__(self) -> tuple[Codes, Symbol]: ...

@final
class Context(metaclass=_CoreClass):
    @property
    def cash(self) -> Volume: ...
    @property
    def margin(self) -> Volume: ...
    @property
    def pnl(self) -> Decimal: ...
    @property
    def time(self) -> datetime.datetime: ...
    @property
    def mode(self) -> Mode: ...
    @property
    def history_size(self) -> int: ...
    @property
    def symbols(self) -> SymbolMap: ...
    # Liquidation events so far, and what their closing left margin.total below 0 (taken by the exchange, not
    # carried by the account), summed.
    @property
    def liquidations(self) -> int: ...
    @property
    def shortfall(self) -> Decimal: ...
    def get_equity(self) -> Decimal: ...
    # A refusal (not enough cash, margin or position) is the result (False, None, message), not an exception.
    def place_order(
        self,
        code: Codes,
        direction: Direction,
        side: Side,
        size: _DecimalInput,
        price: _DecimalInput,
        id: str | None = None,
        remark: str | None = None,
    ) -> tuple[Literal[True], Order, None] | tuple[Literal[False], None, str]: ...
    # Fills whole at the next matching pass's opening price, as taker; holds back at the last price meanwhile. One
    # the account cannot pay for at the fill is cancelled, with a Warn line.
    def place_market_order(
        self,
        code: Codes,
        direction: Direction,
        side: Side,
        size: _DecimalInput,
        id: str | None = None,
        remark: str | None = None,
    ) -> tuple[Literal[True], Order, None] | tuple[Literal[False], None, str]: ...
    # Waits, holding nothing, until an opening price reaches trigger (a buy: open >= trigger, a sell: open <= it),
    # then is matched as a market order, or as a limit at price when one is given. oco names a live order of the
    # same instrument: when either fills or the engine cancels it, the other is cancelled.
    def place_stop_order(
        self,
        code: Codes,
        direction: Direction,
        side: Side,
        size: _DecimalInput,
        trigger: _DecimalInput,
        price: _DecimalInput | None = None,
        id: str | None = None,
        remark: str | None = None,
        oco: str | None = None,
    ) -> tuple[Literal[True], Order, None] | tuple[Literal[False], None, str]: ...
    def cancel_order(self, code: Codes, id: str) -> tuple[Literal[True], None] | tuple[Literal[False], str]: ...
    def show_log(self, level: LogLevel, *args: object) -> None: ...
    # `pnl` as the plain text a Decimal is built from: a cheaper read for a recorder sampling every minute.
    def pnl_text(self) -> str: ...
    # A filled order's figures in one read, as plain texts: (time in nanoseconds since the epoch, deal_size,
    # deal_price, deal_fee, size held and entry price of its side, cash.total, margin.total).
    def fill_figures(self, order: Order) -> tuple[int, str, str, str, str, str, str, str]: ...
    # The same figures, then the order's id, code, direction, side, remark, kind and liquidation flag: a fill's row
    # in one read.
    def fill_row(
        self, order: Order
    ) -> tuple[int, str, str, str, str, str, str, str, str, Codes, Direction, Side, str | None, str, bool]: ...
    # Has the engine log, from now on, every fill, funding payment, placement and cancellation of this context,
    # one plain record per event and no Python call; a second call changes nothing. The readers below are empty
    # until then.
    def keep_fill_log(self) -> None: ...
    # The logged fills from the `start`-th on, each as `fill_row` read it when the strategy heard of the fill.
    def fill_log(
        self, start: int = 0
    ) -> list[tuple[int, str, str, str, str, str, str, str, str, Codes, Direction, Side, str | None, str, bool]]: ...
    # The logged funding payments from the `start`-th on: (time in nanoseconds since the epoch, code, direction,
    # amount booked into margin.total as text, negative when paid, number of fills logged before it).
    def funding_log(self, start: int = 0) -> list[tuple[int, Codes, Direction, str, int]]: ...
    # ({code: orders placed}, {code: orders cancelled}) since the log started, in the order the instruments first
    # had one.
    def order_counts(self) -> tuple[dict[Codes, int], dict[Codes, int]]: ...
    # The placements refused so far, per instrument and reason ("cash", "margin", "position" or "oco"), in the
    # order each pair was first refused: (code, reason, count, time of the first, message of the first).
    def refusals(
        self,
    ) -> list[tuple[Codes, Literal["cash", "margin", "position", "oco"], int, datetime.datetime, str]]: ...
    @staticmethod
    def new_id() -> str: ...
    @staticmethod
    def str_to_time(s: str) -> datetime.datetime: ...
    @staticmethod
    def time_to_str(t: datetime.datetime, fmt: str) -> str: ...
    @staticmethod
    def nanos_to_time(nanos: int) -> datetime.datetime: ...
    @staticmethod
    def millis_to_time(millis: int) -> datetime.datetime: ...

# What Backtest needs of a strategy instance: the twelve hooks, each called with positional arguments only.
# Return values are ignored. __on_candle__ must exist but is never called.
@type_check_only
class _StrategyHooks(Protocol):
    def __on_inject_context__(self, context: Context, /) -> object: ...
    def __on_inject_backtest__(self, backtest: Backtest, /) -> object: ...
    def __on_init__(self, params: Any, /) -> object: ...
    def __on_stop__(self) -> object: ...
    def __on_history_candle__(self, code: Codes, candles: pyarrow.RecordBatch, /) -> object: ...
    @property
    def __on_candle__(self) -> object: ...
    def __on_backtest_tick__(self) -> object: ...
    def __on_timer__(self, timer: Timer, /) -> object: ...
    def __on_position__(self, position: DirectionPosition, /) -> object: ...
    def __on_order__(self, order: Order, /) -> object: ...
    def __on_cash__(self) -> object: ...
    def __on_margin__(self) -> object: ...

@final
class Backtest(metaclass=_CoreClass):
    # cash and margin default to 1000 USDC, log_level to (LogLevel.Info, LogLevel.Info): the thresholds for the
    # engine's lines and for the strategy's lines. symbols holds (code, taker, maker, lever) per instrument.
    # slippage_bps: basis points of the price that market and triggered stop-market fills pay against themselves.
    # funding=True settles each swap's funding from data/funding; liquidation=True closes every swap position when
    # the account falls below its maintenance margin, at 1 / (2 * max_lever) per instrument unless maintenance
    # gives its rate. reuse_candles=True takes a candle window the last such run of the process read of the same,
    # unchanged file again instead of reading it, and keeps this run's windows for the next.
    def __new__(
        cls,
        strategy: Callable[[], _StrategyHooks],
        params: Any,
        begin: str,
        end: str,
        symbols: Sequence[tuple[Codes, _DecimalInput, _DecimalInput, _DecimalInput]],
        cash: _DecimalInput = ...,
        margin: _DecimalInput = ...,
        history_size: int = 5000,
        log_level: tuple[LogLevel, LogLevel] = ...,
        *,
        slippage_bps: _DecimalInput = 0,
        funding: bool = False,
        liquidation: bool = False,
        maintenance: dict[Codes, _DecimalInput] = ...,
        reuse_candles: bool = False,
    ) -> Self: ...
    @property
    def begin(self) -> datetime.datetime: ...
    @property
    def end(self) -> datetime.datetime: ...
    @property
    def offset(self) -> int: ...
    @property
    def context(self) -> Context: ...
    def launche(self) -> None: ...

def __batch_head(batch: pyarrow.RecordBatch, length: int) -> pyarrow.RecordBatch:
    """The first `length` rows of `batch` (0 to its rows), over the same buffers; each column is sliced when first
    read. ValueError outside that range, TypeError for anything but a RecordBatch."""

@type_check_only
class _FinishedValues(Protocol):
    def __getitem__(self, index: int, /) -> float: ...

def __finished_values(backtest: Backtest, values: bytes, counts: bytes | None, name: str) -> _FinishedValues:
    """`[i]` reads the float64 `values` by position among the finished ones at `backtest`'s row: `counts[row]` of
    the int64 `counts`, or the row itself with None. IndexError beyond them, naming the indicator `name`."""

def __quotients(numerators: list[int], denominators: list[int] | int) -> bytes | None:
    """The bytes of a float64 array: each numerator over its denominator (one of the same length, or one for all)
    as the nearest float64, ties to even, NaN over 0. None when a magnitude is 2^127 or more. TypeError for
    anything but lists of int, ValueError for lists of two lengths."""

def __decimal_words(ints: list[int], scale: int) -> tuple[int, bytes | None] | None:
    """(fewest, words): the fewest fractional digits that write every `ints[i] / 10**scale` exactly, and the bytes
    of their decimal128 values at those digits, None when one has more than 38 digits there (the 0 before the point
    of a value below 1 counted). None when a magnitude is 2^127 or more. TypeError for anything but a list of int,
    ValueError for a scale outside 0 to 1000."""

def __scaled_texts(offsets: Buffer, data: Buffer, first: int, count: int,
                   scale: int) -> tuple[list[int], bytes | None] | None:
    """(ints, words): the texts `first` to `first + count` of a pyarrow string array's `offsets` and `data`, plain
    decimal figures, as integers at `scale` and the bytes of their decimal128 values at it (None when one has more
    than 38 digits there, the 0 before the point of a value below 1 counted). None when one takes more than 38
    digits at `scale`. ValueError for another text, for texts outside the offsets and for a scale outside 0 to
    1000; TypeError for an argument of another type."""

def __figure_texts(rows: Sequence[tuple[Any, ...]], first: int, count: int) -> tuple[bytes, bytes, bytes] | None:
    """(offsets, data, digits): the str items `first` to `first + count` of every row, column after column, as the
    buffers of a pyarrow string array, and the fractional digits of each text as int64 bytes. None when the texts
    pass 2 GiB. TypeError for a row that is no tuple long enough or an item that is no str, ValueError for a
    negative `first` or `count`."""

def __row_columns(rows: Sequence[tuple[Any, ...]], positions: Sequence[int]) -> tuple[list[Any], ...]:
    """A list per position of the items at that position of every row, as `zip(*rows)` gives them. TypeError for a
    row that is no tuple long enough, ValueError for a negative position."""

def __dictionary(values: list[object]) -> tuple[bytes, list[object]]:
    """(indices, distinct): the distinct values other than None in the order they first appear, and per value its
    index among them as int32 bytes, -1 for None; values told apart as a dict tells its keys apart. TypeError for
    anything but a list, and for an unhashable value."""

def __spot_costs(buys: list[bool], units: list[int], before: list[int], after: list[int], paid: list[int],
                 proceeds: list[int], held_unit: int, size_unit: int) -> tuple[list[int], list[int]] | None:
    """(realised, costs) of the fills of one spot side: a buy adds what it `paid` to the cost held; a sale takes the
    cost held times units · held_unit / (before · size_unit), rounded half to even (all of it when nothing is left
    `after`), and realises its `proceeds` less that. None when a figure leaves 128 bits or a share would divide by
    zero or less. TypeError for anything but lists of int, ValueError for lists of two lengths."""
