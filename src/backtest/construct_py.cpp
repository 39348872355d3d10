/*
 * Turns the arguments of a Python `Backtest(...)` call into a ready backtest, in stages that stop
 * at the first error. Conversion comes first and settles only types, filling a Configuration that
 * owns what it needs; the values are checked once the strategy exists. One shared ContextData is
 * then filled, and its instruments must be in place before the maintenance rates are checked
 * against them. BacktestData takes the context, strategy and settings, an engine is built on it
 * and registered in the context, and only then do the start-up hooks receive the context and the
 * backtest.
 */
#include "backtest/construct_py.hpp"

#include <array>
#include <string>
#include <vector>

#include "backtest/backtest_owner_type.hpp"
#include "backtest/backtest_type.hpp"
#include "backtest/collect_dropped_py.hpp"
#include "backtest/engine.hpp"
#include "context/context_type.hpp"
#include "helpers/time/display.hpp"
#include "helpers/time/parse.hpp"
#include "py/args.hpp"
#include "py/convert.hpp"
#include "py/error.hpp"
#include "strategy/strategy_py.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"
#include "types/base/to_python.hpp"

namespace zarn {
namespace {

// The last five are keyword-only.
constexpr std::array<std::string_view, 14> kParameters{
    "strategy",     "params",      "begin",        "end",           "symbols",
    "cash",         "margin",      "history_size", "log_level",     "slippage_bps",
    "funding",      "liquidation", "maintenance",  "reuse_candles"};

// One element of `symbols`, in the tuple's order: code, taker, maker, lever. Conversion settles
// the types alone; the leverage rules are applied later by add_symbol.
struct SymbolConfig {
  Codes code{};
  Decimal taker;
  Decimal maker;
  Decimal lever;
};

// Owns the strategy class and params: Python code runs before params is handed on, and the caller's arguments
// may not outlive it.
struct Configuration {
  py::Ref strategy;
  py::Ref params;
  std::string begin;
  std::string end;
  std::vector<SymbolConfig> symbols;
  // The initial values from here on are the defaults of the call: convert_arguments overwrites a
  // member only when its argument was given.
  Decimal cash = Decimal::from_int(1000);
  Decimal margin = Decimal::from_int(1000);
  uint64_t history_size = 5000;
  LogLevels log_level;
  Decimal slippage_bps;
  bool funding = false;
  bool liquidation = false;
  std::vector<std::pair<Codes, Decimal>> maintenance;
  bool reuse_candles = false;
};

Error wrong_length(Py_ssize_t expected, Py_ssize_t got) {
  return py::value_error("expected tuple of length " + std::to_string(expected) + ", but got tuple of length " +
                         std::to_string(got));
}

// Takes an exact 4-tuple, so a list of four is refused. The items are borrowed references, which
// hold while a conversion runs Python code because a tuple keeps its items and the caller keeps
// the tuple.
Result<SymbolConfig> symbol_config(PyObject* element) {
  if (!PyTuple_Check(element)) return py::cannot_convert(element, "PyTuple");
  if (PyTuple_GET_SIZE(element) != 4) return wrong_length(4, PyTuple_GET_SIZE(element));
  SymbolConfig config;
  ZARN_TRY(config.code, EnumType<Codes>::from_py(PyTuple_GET_ITEM(element, 0)));
  ZARN_TRY(config.taker, decimal_from_python(PyTuple_GET_ITEM(element, 1)));
  ZARN_TRY(config.maker, decimal_from_python(PyTuple_GET_ITEM(element, 2)));
  ZARN_TRY(config.lever, decimal_from_python(PyTuple_GET_ITEM(element, 3)));
  return config;
}

Result<std::vector<SymbolConfig>> symbol_configs(PyObject* sequence) {
  // A str passes PySequence_Check too, and would otherwise be taken apart into characters and fail
  // with a message about the first of them.
  if (PyUnicode_Check(sequence)) return py::type_error("Can't extract `str` to `Vec`");
  if (!PySequence_Check(sequence)) return py::cannot_convert(sequence, "Sequence");
  const Py_ssize_t length = PySequence_Size(sequence);
  // A negative size means the object's own __len__ raised; that exception is passed on.
  if (length < 0) return py::fetch_error();
  std::vector<SymbolConfig> configs;
  configs.reserve(static_cast<size_t>(length));
  // The length is read once. If converting an element shrinks the sequence, PySequence_GetItem
  // raises IndexError and the call fails; elements appended meanwhile are not read.
  for (Py_ssize_t i = 0; i < length; ++i) {
    ZARN_TRY(py::Ref element, py::check(PySequence_GetItem(sequence, i)));
    ZARN_TRY(SymbolConfig config, symbol_config(element.get()));
    configs.push_back(config);
  }
  return configs;
}

// The engine's level comes first and the strategy's second. A single level outside a tuple is
// refused rather than applied to both.
Result<LogLevels> log_levels(PyObject* pair) {
  if (!PyTuple_Check(pair)) return py::cannot_convert(pair, "PyTuple");
  if (PyTuple_GET_SIZE(pair) != 2) return wrong_length(2, PyTuple_GET_SIZE(pair));
  LogLevels levels;
  ZARN_TRY(levels.engine, EnumType<LogLevel>::from_py(PyTuple_GET_ITEM(pair, 0)));
  ZARN_TRY(levels.strategy, EnumType<LogLevel>::from_py(PyTuple_GET_ITEM(pair, 1)));
  return levels;
}

// {code: rate, ...} in the dict's order.
Result<std::vector<std::pair<Codes, Decimal>>> maintenance_rates(PyObject* rates) {
  // PyDict_Next works on real dicts only, so other mappings are refused here; dict subclasses
  // pass.
  if (!PyDict_Check(rates)) return py::cannot_convert(rates, "PyDict");
  std::vector<std::pair<Codes, Decimal>> converted;
  Py_ssize_t position = 0;
  PyObject* code = nullptr;
  PyObject* rate = nullptr;
  while (PyDict_Next(rates, &position, &code, &rate)) {
    // The dict's own references may go while a value's str() runs; these keep the pair alive until converted.
    const py::Ref kept_code = py::Ref::borrow(code), kept_rate = py::Ref::borrow(rate);
    ZARN_TRY(const Codes member, EnumType<Codes>::from_py(kept_code.get()));
    ZARN_TRY(const Decimal value, decimal_from_python(kept_rate.get()));
    converted.emplace_back(member, value);
  }
  return converted;
}

// Binds the call, then converts begin, end, symbols, cash, margin, history_size, log_level, funding, liquidation,
// maintenance and reuse_candles in that order.
Result<Configuration> convert_arguments(PyObject* args, PyObject* kwargs) {
  // Zeroed so that an omitted optional argument leaves a null slot, which the tests below rely on.
  // The first five slots are used without such a test, being required.
  std::array<PyObject*, kParameters.size()> slots{};
  py::TupleCall call;
  ZARN_CHECK(py::bind_tuple_call({"Backtest", kParameters, 5, false, 5}, args, kwargs, slots, call));
  Configuration config;
  config.strategy = py::Ref::borrow(slots[0]);
  config.params = py::Ref::borrow(slots[1]);
  ZARN_TRY(config.begin, py::convert_argument("begin", slots[2], py::to_string));
  ZARN_TRY(config.end, py::convert_argument("end", slots[3], py::to_string));
  ZARN_TRY(config.symbols, py::convert_argument("symbols", slots[4], symbol_configs));
  // Null means not given. An explicit None is an object, so it goes to the converter instead of
  // selecting the default.
  if (slots[5]) {
    ZARN_TRY(config.cash, py::convert_argument("cash", slots[5], decimal_from_python));
  }
  if (slots[6]) {
    ZARN_TRY(config.margin, py::convert_argument("margin", slots[6], decimal_from_python));
  }
  if (slots[7]) {
    ZARN_TRY(config.history_size, py::convert_argument("history_size", slots[7], py::to_uint64));
  }
  if (slots[8]) {
    ZARN_TRY(config.log_level, py::convert_argument("log_level", slots[8], log_levels));
  }
  if (slots[9]) {
    ZARN_TRY(config.slippage_bps, py::convert_argument("slippage_bps", slots[9], decimal_from_python));
  }
  if (slots[10]) {
    ZARN_TRY(config.funding, py::convert_argument("funding", slots[10], py::to_bool));
  }
  if (slots[11]) {
    ZARN_TRY(config.liquidation, py::convert_argument("liquidation", slots[11], py::to_bool));
  }
  if (slots[12]) {
    ZARN_TRY(config.maintenance, py::convert_argument("maintenance", slots[12], maintenance_rates));
  }
  if (slots[13]) {
    ZARN_TRY(config.reuse_candles, py::convert_argument("reuse_candles", slots[13], py::to_bool));
  }
  return config;
}

// Checks one instrument and adds it to the context's map. The order of the checks decides the
// message: a leverage of 2.5 fails as a fraction for spot and swap alike, 2 fails for spot only,
// and 0 fails the spot rule for spot but the positive rule for a swap.
Status add_symbol(ContextData& context, const SymbolConfig& config) {
  const std::string name(member_name(config.code));
  const auto symbols = read_field(context, &ContextData::symbols);
  if (find_symbol(*symbols, config.code)) return Error("重复交易对: " + name);
  const std::string lever = config.lever.to_string();
  if (config.lever.has_fraction()) return Error("杠杆倍数不能有小数. 交易对: " + name + ", 杠杆倍数: " + lever);
  if (is_spot(config.code) && config.lever != Decimal::from_int(1)) {
    return Error("现货杠杆倍数只能为1. 交易对: " + name + ", 杠杆倍数: " + lever);
  }
  // Every margin figure divides by the leverage.
  if (!config.lever.is_positive()) return Error("杠杆倍数必须大于0. 交易对: " + name + ", 杠杆倍数: " + lever);

  auto symbol = std::make_shared<SymbolData>();
  symbol->position = new_position(config.code, config.lever);
  symbol->taker = config.taker;
  symbol->maker = config.maker;
  symbol->code = config.code;
  // The context's lock is taken before the map's, the same outer-to-inner order as in fund. The
  // duplicate lookup above ran outside this exclusive lock, which suffices while
  // construct_backtest alone holds the context; adding instruments after it is shared would need
  // both steps under one lock.
  std::shared_lock context_lock(context.mutex);
  std::unique_lock map_lock(symbols->mutex);
  symbols->symbols.insert(config.code, std::move(symbol));
  return Status::success();
}

// One of the two may be zero, for a run on spot or on swaps alone: cash 0 with margin 1000 passes,
// 0 with 0 does not.
Status check_balances(const Decimal& cash, const Decimal& margin) {
  if (cash.is_zero() && margin.is_zero()) return Error("现货资金与合约保证金不能同时为空");
  if (cash.is_negative()) return Error("现货资金不能小于0");
  if (margin.is_negative()) return Error("合约保证金不能小于0");
  return Status::success();
}

// A maintenance rate belongs to a swap of the run and lies in [0, 1): at 1 or more a position would fall below it
// as soon as it was opened.
Status check_maintenance(const ContextData& context, const std::vector<std::pair<Codes, Decimal>>& rates) {
  // Reads the instruments add_symbol has inserted, so it must run after all of them are in. An
  // empty list of rates passes.
  const auto symbols = read_field(context, &ContextData::symbols);
  for (const auto& [code, rate] : rates) {
    const std::string name(member_name(code));
    if (!find_symbol(*symbols, code)) return Error("维持保证金率的交易对不存在: " + name);
    if (is_spot(code)) return Error("现货没有维持保证金率. 交易对: " + name);
    if (rate.is_negative() || rate >= Decimal::from_int(1)) {
      return Error("维持保证金率必须不小于0且小于1. 交易对: " + name + ", 维持保证金率: " + rate.to_string());
    }
  }
  return Status::success();
}

// Basis points of the price, as the fraction a fill multiplies the price by. Below 10^4, so that a sell still
// fills at a positive price and pays a positive fee.
Result<Decimal> slippage_fraction(const Decimal& bps) {
  // For example, 5 basis points become 5 / 10000 = 0.0005, while 10000 would become 1 and is
  // refused.
  if (bps.is_negative()) return Error("滑点不能小于0. 滑点: " + bps.to_string());
  if (bps >= Decimal::from_int(10000)) return Error("滑点必须小于10000. 滑点: " + bps.to_string());
  return div(bps, Decimal::from_int(10000));  // a quotient below 1 of a Decimal always fits
}

// `balance` selects the cash or the margin account. Total and available start equal, as no order
// has frozen anything yet, and both are set under the volume's lock so that a reader cannot see
// one without the other. The context is locked only for reading, since its pointer to the volume
// does not change.
void fund(const ContextData& context, const std::shared_ptr<VolumeData> ContextData::*balance, const Decimal& amount) {
  std::shared_lock context_lock(context.mutex);
  VolumeData& volume = *(context.*balance);
  std::unique_lock lock(volume.mutex);
  volume.total = amount;
  volume.avail = amount;
}

}  // namespace

Result<py::Ref> construct_backtest(PyObject* args, PyObject* kwargs) {
  ZARN_TRY(Configuration config, convert_arguments(args, kwargs));

  auto context = std::make_shared<ContextData>();
  write_field(*context, &ContextData::log_level, config.log_level);
  write_field(*context, &ContextData::history_size, config.history_size);

  // The strategy is made and its hooks resolved before any time, instrument or amount is checked.
  ZARN_CHECK(collect_dropped_before_construction());
  ZARN_TRY(std::shared_ptr<Strategy> strategy, resolve_strategy(config.strategy.get()));

  ZARN_TRY(const Time begin, str_to_time(config.begin));
  ZARN_TRY(const Time end, str_to_time(config.end));
  // Equal times are refused as well: the end must lie strictly after the beginning.
  if (!(begin < end)) return Error("开始时间不能大于结束时间: " + display(begin) + " - " + display(end));
  write_field(*context, &ContextData::time, begin);

  // A failure here or below needs no undoing, as the half-filled context is still local and goes
  // with the return.
  for (const SymbolConfig& symbol : config.symbols) ZARN_CHECK(add_symbol(*context, symbol));
  ZARN_CHECK(check_balances(config.cash, config.margin));
  ZARN_CHECK(check_maintenance(*context, config.maintenance));
  fund(*context, &ContextData::cash, config.cash);
  fund(*context, &ContextData::margin, config.margin);
  ZARN_TRY(const Decimal slippage, slippage_fraction(config.slippage_bps));

  auto backtest = std::make_shared<BacktestData>();
  backtest->begin = begin;
  backtest->end = end;
  backtest->context = context;
  backtest->strategy = strategy;
  // The same number the context holds as history_size.
  backtest->offset = config.history_size;
  backtest->slippage = slippage;
  backtest->funding = config.funding;
  backtest->reuse_candles = config.reuse_candles;
  backtest->liquidation = config.liquidation;
  // Moved from, so the check of the rates has to stay above this line.
  backtest->maintenance = std::move(config.maintenance);
  const std::shared_ptr<Runtime> engine = std::make_shared<BacktestEngine>(backtest);
  // Weak, because the engine is given the backtest and the backtest holds the context: a strong
  // pointer back could close a loop that reference counting never frees. The context therefore
  // does not keep the engine alive; the local `engine` does so during the hooks.
  write_field(*context, &ContextData::runtime, std::weak_ptr<Runtime>(engine));
  ZARN_TRY(const py::Ref owner, new_backtest_owner(engine, strategy));

  // No lock is held from here on: the start-up hooks may read the account and place orders.
  ZARN_CHECK(call_hook(*strategy, Hook::InjectContext, context_to_python(context, owner)));
  // The hooks run in a fixed order, so Init already finds the context and the backtest injected.
  // An error from one skips the rest and no Backtest is returned.
  ZARN_CHECK(call_hook(*strategy, Hook::InjectBacktest, backtest_to_python(backtest, owner)));
  ZARN_CHECK(call_hook(*strategy, Hook::Init, py::Ref(config.params)));
  // Comes after Init, so the hook is looked up on the strategy as its start-up code left it.
  ZARN_CHECK(resolve_bar_close_hook(*strategy));
  return backtest_to_python(std::move(backtest), owner);
}

}  // namespace zarn
