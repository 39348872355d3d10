/*
 * Pins down the contents of the instrument table kCodes and the coin table kCoins. A row's
 * position in its table is its value, spot pairs come before swaps, and a spot row's base is the
 * position of its coin in kCoins. Some tests compare listed rows with literal figures, others walk
 * a whole table to check the rules that tie names, ids, codes and decimals together. Adding,
 * removing or moving a row therefore means updating the counts and positions written here too.
 */
#include "types/base/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zarn::catalogue {
namespace {

// Scans for the name and returns the row's position, or nothing when no row has it. With a
// repeated name the first row would win, which is why uniqueness has a test of its own.
std::optional<uint16_t> code_value(std::string_view name) {
  for (uint16_t value = 0; value < kCodeCount; ++value) {
    if (kCodes[value].name == name) return value;
  }
  return std::nullopt;
}

std::optional<uint16_t> coin_value(std::string_view name) {
  for (uint16_t value = 0; value < kCoinCount; ++value) {
    if (kCoins[value].name == name) return value;
  }
  return std::nullopt;
}

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char may hold.
std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

// The empty check must come first, since front() on an empty view is undefined. "0G_SWAP" fails on
// its leading digit, while "_0G_SWAP" passes.
bool is_identifier(std::string_view name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  return std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// Uses EXPECT, not ASSERT, so that one run reports each bad or repeated name. The set holds views
// into the rows, which outlive it.
template <typename Row, std::size_t N>
void expect_identifiers_unique(const std::array<Row, N>& rows) {
  std::set<std::string_view> seen;
  for (const Row& row : rows) {
    EXPECT_TRUE(is_identifier(row.name)) << row.name;
    EXPECT_TRUE(seen.insert(row.name).second) << "duplicate " << row.name;
  }
}

// Of the 395 codes 214 are spot, which leaves 181 swaps at positions 214 to 394. The last two
// checks look at the rows on either side of that border.
TEST(CatalogueCounts, SpotPairsThenSwaps) {
  EXPECT_EQ(kCodeCount, 395);
  EXPECT_EQ(kSpotCount, 214);
  EXPECT_EQ(kCoinCount, 376);
  const auto spot = std::count_if(kCodes.begin(), kCodes.end(),
                                  [](const CodeRow& row) { return row.base != kNoCoin; });
  EXPECT_EQ(spot, 214);
  EXPECT_NE(kCodes[kSpotCount - 1].base, kNoCoin);
  EXPECT_EQ(kCodes[kSpotCount].base, kNoCoin);
}

// One expected kCodes row: value is its position, and base a position in kCoins, or kNoCoin for a
// swap.
struct CodeCase {
  uint16_t value;
  std::string_view name, id, code;
  uint16_t base;
  uint32_t decimals, max_lever;
};

// The samples take in both ends of the spot and swap ranges and the odd spellings: "kPEPE" keeps
// its small k in the id but not in the name or code, and "0G" gains an underscore in the name
// alone.
TEST(CatalogueCodes, ListedExamples) {
  const CodeCase cases[] = {
      {0, "PURR", "PURR/USDC", "PURR/USDC", 1, 0, 1},
      {1, "HFUN", "@1", "HFUN/USDC", 2, 2, 1},
      {105, "HYPE", "@107", "HYPE/USDC", 150, 2, 1},
      {213, "UPHL", "@231", "UPHL/USDC", 364, 2, 1},
      {214, "BTC_SWAP", "BTC", "BTC/USDC:USDC", kNoCoin, 5, 40},
      {215, "ETH_SWAP", "ETH", "ETH/USDC:USDC", kNoCoin, 4, 25},
      {228, "KPEPE_SWAP", "kPEPE", "KPEPE/USDC:USDC", kNoCoin, 0, 10},
      {389, "_0G_SWAP", "0G", "0G/USDC:USDC", kNoCoin, 0, 3},
      {392, "_2Z_SWAP", "2Z", "2Z/USDC:USDC", kNoCoin, 0, 3},
      {394, "MON_SWAP", "MON", "MON/USDC:USDC", kNoCoin, 0, 3},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CodeRow& row = kCodes[c.value];
    EXPECT_EQ(row.name, c.name);
    EXPECT_EQ(row.id, c.id);
    EXPECT_EQ(row.code, c.code);
    EXPECT_EQ(row.base, c.base);
    EXPECT_EQ(row.decimals, c.decimals);
    EXPECT_EQ(row.max_lever, c.max_lever);
  }
}

// Row 0 is the one spot row whose id is a pair name; the others have "@" and a number. The gaps
// explain why number and position drift apart: 71 and 98 are absent, so "@107" sits at position
// 105.
TEST(CatalogueCodes, PairIndicesRiseWithListedGaps) {
  EXPECT_EQ(kCodes[0].id, "PURR/USDC");
  std::vector<int> indices;
  for (uint16_t value = 1; value < kSpotCount; ++value) {
    const std::string_view id = kCodes[value].id;
    ASSERT_TRUE(id.starts_with("@")) << id;
    int index = 0;
    const auto [end, ec] = std::from_chars(id.data() + 1, id.data() + id.size(), index);
    // Requiring the parse to reach the end of the id turns down trailing characters, as in "@12x".
    ASSERT_TRUE(ec == std::errc() && end == id.data() + id.size()) << id;
    if (!indices.empty()) {
      // Strictly rising numbers also rule out duplicates, and the binary search below needs them
      // sorted.
      EXPECT_LT(indices.back(), index) << id;
    }
    indices.push_back(index);
  }
  EXPECT_EQ(indices.front(), 1);
  EXPECT_EQ(indices.back(), 231);
  std::vector<int> missing;
  // Of the numbers 1 to 231, 18 are absent, which leaves 213 for rows 1 to 213.
  for (int index = 1; index <= 231; ++index) {
    if (!std::binary_search(indices.begin(), indices.end(), index)) missing.push_back(index);
  }
  EXPECT_EQ(missing, (std::vector<int>{71, 98, 144, 149, 154, 167, 168, 169, 181, 186, 197, 207,
                                       209, 212, 220, 221, 222, 229}));
}

struct SwapCase {
  uint16_t value;
  std::string_view id;
  uint32_t decimals, max_lever;
};

TEST(CatalogueCodes, SwapDecimalsAndLeverage) {
  const SwapCase cases[] = {
      {214, "BTC", 5, 40},     {216, "ATOM", 2, 5},      {217, "DYDX", 1, 5},
      {218, "SOL", 2, 20},     {220, "BNB", 3, 10},      {225, "DOGE", 0, 10},
      {228, "kPEPE", 0, 10},   {235, "SNX", 1, 3},       {236, "XRP", 0, 20},
      {237, "BCH", 3, 10},     {245, "kSHIB", 0, 10},    {252, "TRB", 2, 3},
      {276, "kBONK", 0, 10},   {302, "TAO", 3, 5},       {304, "kFLOKI", 0, 5},
      {328, "kNEIRO", 1, 5},   {332, "PURR", 0, 3},      {339, "HYPE", 2, 10},
      {345, "FARTCOIN", 1, 10}, {354, "TRUMP", 1, 10},   {358, "VVV", 2, 3},
      {366, "PAXG", 3, 5},     {379, "PUMP", 0, 5},      {382, "XPL", 0, 10},
      {393, "ZEC", 2, 5},      {394, "MON", 0, 3},
  };
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.id);
    const CodeRow& row = kCodes[c.value];
    EXPECT_EQ(row.id, c.id);
    EXPECT_EQ(row.decimals, c.decimals);
    EXPECT_EQ(row.max_lever, c.max_lever);
  }
}

// Derives name and code from the id for each swap: "kPEPE" gives "KPEPE_SWAP" and
// "KPEPE/USDC:USDC", while "2Z" gives "_2Z_SWAP", because an identifier cannot start with a digit.
TEST(CatalogueCodes, SwapNamesAndCodesFollowTicker) {
  for (uint16_t value = kSpotCount; value < kCodeCount; ++value) {
    const CodeRow& row = kCodes[value];
    SCOPED_TRACE(row.id);
    const std::string ticker = upper(row.id);
    const std::string prefix = std::isdigit(static_cast<unsigned char>(ticker.front())) ? "_" : "";
    EXPECT_EQ(row.name, prefix + ticker + "_SWAP");
    EXPECT_EQ(row.code, ticker + "/USDC:USDC");
    EXPECT_EQ(row.base, kNoCoin);
    EXPECT_GE(row.max_lever, 3u);
  }
}

TEST(CatalogueCodes, SpotPairsTradeTheirBaseCoin) {
  std::set<uint16_t> bases;
  for (uint16_t value = 0; value < kSpotCount; ++value) {
    const CodeRow& row = kCodes[value];
    SCOPED_TRACE(row.name);
    // Must stop the test on failure, since base is used as an index into kCoins just below.
    ASSERT_LT(row.base, kCoinCount);
    EXPECT_NE(row.base, 0) << "USDC is the quote, never a base";
    EXPECT_EQ(kCoins[row.base].name, row.name);
    EXPECT_EQ(kCoins[row.base].decimals, row.decimals);
    EXPECT_EQ(row.code, std::string(row.name) + "/USDC");
    EXPECT_EQ(row.max_lever, 1u);
    bases.insert(row.base);
  }
  // As many distinct bases as spot rows means no two pairs share a coin. The other 376 - 214 = 162
  // coins, USDC among them, are the base of no pair.
  EXPECT_EQ(bases.size(), 214u);
  EXPECT_EQ(kCoinCount - bases.size(), 162u);
}

// A ticker listed both ways is told apart by the "_SWAP" suffix in the name. The swap's id is the
// bare ticker, while the spot row's id is not.
TEST(CatalogueCodes, TickersListedAsSpotAndSwapAreDistinctRows) {
  for (std::string_view ticker : {"PURR", "HYPE", "TRUMP", "PUMP", "BERA", "MON"}) {
    SCOPED_TRACE(ticker);
    const auto spot = code_value(ticker);
    const auto swap = code_value(std::string(ticker) + "_SWAP");
    ASSERT_TRUE(spot && swap);
    EXPECT_LT(*spot, kSpotCount);
    EXPECT_GE(*swap, kSpotCount);
    EXPECT_EQ(kCodes[*swap].id, ticker);
    EXPECT_NE(kCodes[*spot].id, ticker);
    // Compares a plain value with an optional, so a ticker absent from kCoins fails here too.
    EXPECT_EQ(kCodes[*spot].base, coin_value(ticker));
  }
}

TEST(CatalogueCodes, MemberNamesAreUniqueIdentifiers) { expect_identifiers_unique(kCodes); }

struct CoinCase {
  std::string_view name;
  uint16_t value;
  uint32_t decimals;
};

TEST(CatalogueCoins, ListedExamples) {
  const CoinCase cases[] = {
      {"USDC", 0, 8}, {"PURR", 1, 0}, {"HFUN", 2, 2},   {"X", 44, 2},
      {"UBTC", 197, 5}, {"UPHL", 364, 2}, {"WUSDN", 375, 2},
  };
  for (const CoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(coin_value(c.name), c.value);
    EXPECT_EQ(kCoins[c.value].decimals, c.decimals);
  }
}

// Lists the coins whose decimals are not 2 and then expects 2 of each remaining coin, so a new
// coin with other decimals has to be added to its group.
TEST(CatalogueCoins, DecimalsOtherThanTwo) {
  struct Group {
    uint32_t decimals;
    std::vector<std::string_view> names;
  };
  const Group groups[] = {
      {0,
       {"PURR",   "LICK",  "MANLET", "JEFF",  "CAPPY",  "POINTS", "GMEOW", "XULIAN", "RUG",
        "ILIENS", "BAGS",  "ANSEM",  "TATE",  "SUCKY",  "KOBE",   "PUMP",  "SELL",   "HBOOST",
        "PURRPS", "PANDA", "BID",    "VAPOR", "PVP",    "ADHD",   "HPEPE", "JEET",   "CBD",
        "TEST",   "ANGY",  "REKT",   "WOW",   "FELIX",  "HOPE",   "YEETI", "STRICT", "LUCKY",
        "FAN",    "MUNCH", "GG",     "WOOL",  "PEG",    "GEN",    "MORE",  "LOOT",   "LUMI",
        "EDA",    "ONLYUP", "STORM", "WAVE",  "URBIT",  "UPUMP",  "THLP",  "HREKT",  "UBONK",
        "TOSHI",  "SDEX",  "DURIAN"}},
      {1,
       {"FUN",  "OMNIX", "KING",  "MEOW",  "FRAC",   "FRCT",  "POP",  "JEFE", "PEAR", "NEIRO",
        "TIME", "BERA",  "HQ",    "EUR",   "REGARD", "IRL",   "MONAD", "DBR", "HIPPO", "HUSD",
        "SENTI", "SLAY", "UFART", "SSR",   "EX",     "WOULD", "UUUSPX", "UMOG", "YUMA", "AURA",
        "BULL", "UENA",  "BASED", "REX",   "UXPL",   "UWLD",  "FXRP", "WXRP", "XION"}},
      {3, {"USOL"}},
      {4, {"UETH"}},
      {5, {"UBTC", "RUB", "PKMN"}},
      {8, {"USDC"}},
  };
  // Matched to groups by position. These counts catch a name dropped from a list or added to it,
  // and they sum to 102.
  const std::size_t sizes[] = {57, 39, 1, 1, 3, 1};
  std::set<std::string_view> listed;
  for (std::size_t g = 0; g < std::size(groups); ++g) {
    SCOPED_TRACE(groups[g].decimals);
    EXPECT_EQ(groups[g].names.size(), sizes[g]);
    for (std::string_view name : groups[g].names) {
      const auto value = coin_value(name);
      ASSERT_TRUE(value) << name;
      EXPECT_EQ(kCoins[*value].decimals, groups[g].decimals) << name;
      listed.insert(name);
    }
  }
  // Counts the coins found in no group: 376 - 102 = 274.
  std::size_t two = 0;
  for (const CoinRow& coin : kCoins) {
    if (listed.contains(coin.name)) continue;
    EXPECT_EQ(coin.decimals, 2u) << coin.name;
    ++two;
  }
  EXPECT_EQ(two, 274u);
}

TEST(CatalogueCoins, NamesAreUniqueIdentifiers) { expect_identifiers_unique(kCoins); }

}  // namespace
}  // namespace zarn::catalogue
