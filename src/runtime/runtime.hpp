#pragma once

#include <memory>
#include <optional>
#include <string>

#include "helpers/decimal/decimal.hpp"
#include "helpers/error/result.hpp"
#include "types/base/enums.hpp"
#include "types/order/order.hpp"

namespace zarn {

// An accepted placement carries the new order; a refusal carries its message. Refusals are results, not errors.
struct PlaceOrderResult {
  std::shared_ptr<OrderData> order;
  bool ok = false;
  std::optional<std::string> message;
};

struct CancelOrderResult {
  bool ok = false;
  std::optional<std::string> message;
};

// A limit order has a price; a market order none; a stop a trigger, and a price when it is a stop-limit, and may
// name the live order of the same instrument that it cancels, and is cancelled by, when either ends (oco).
struct OrderRequest {
  Codes code{};
  Direction direction{};
  Side side{};
  Decimal size;
  std::optional<Decimal> price;
  std::optional<std::string> id;
  std::optional<std::string> remark;
  OrderKind kind = OrderKind::Limit;
  std::optional<Decimal> trigger;
  std::optional<std::string> oco;
};

// The engine as the strategy context sees it. The caller has checked that the instrument is in the run, that a
// spot order is not short, and that size, price and trigger are positive where given. Implementations hold no lock of their own while
// they call strategy hooks, so hooks may call back in.
class Runtime {
 public:
  virtual ~Runtime() = default;
  virtual Status run() = 0;
  virtual Result<PlaceOrderResult> place_order(OrderRequest request) = 0;
  virtual Result<CancelOrderResult> cancel_order(Codes code, const std::string& id) = 0;
  // Leverage is fixed when a run is built; live engines may change it.
  virtual Status set_lever() = 0;
};

}  // namespace zarn
