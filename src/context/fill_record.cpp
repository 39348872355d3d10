/*
 * Copies one order and the account around it into a plain FillRecord. The order comes first, as
 * its code and direction decide which position side is read afterwards. Locks are taken one after
 * another, not together, so the record describes a single moment only if nothing changes the
 * account meanwhile.
 */
#include "context/fill_record.hpp"

#include <memory>
#include <mutex>

#include "types/base/record.hpp"
#include "types/market/symbol.hpp"
#include "types/position/direction_position.hpp"
#include "types/position/position.hpp"

namespace zarn {

FillRecord read_fill_record(const ContextData& context, const OrderData& order) {
  FillRecord fill;
  {
    std::shared_lock lock(order.mutex);
    fill.size = order.deal_size;
    fill.price = order.deal_price;
    fill.fee = order.deal_fee;
    fill.id = order.id;
    fill.remark = order.remark;
    fill.code = order.code;
    fill.direction = order.direction;
    fill.side = order.side;
    fill.kind = order.kind;
    fill.liquidation = order.liquidation;
  }
  // Shared pointers copied under the context's lock keep these objects alive once it is released,
  // and their own locks are then taken without it.
  std::shared_ptr<VolumeData> cash, margin;
  std::shared_ptr<SymbolMap> symbols;
  {
    std::shared_lock lock(context.mutex);
    fill.time = context.time;
    cash = context.cash;
    margin = context.margin;
    symbols = context.symbols;
  }
  if (const std::shared_ptr<SymbolData> symbol = find_symbol(*symbols, fill.code)) {
    const auto position = read_field(*symbol, &SymbolData::position);
    // Chosen by the order's direction, not by its `side` field: a Long order reads the long side
    // whatever its `side` says.
    const auto side = fill.direction == Direction::Long ? read_field(*position, &PositionData::long_side)
                                                        : read_field(*position, &PositionData::short_side);
    fill.held = read_field(*read_field(*side, &DirectionPositionData::size), &VolumeData::total);
    fill.entry = read_field(*side, &DirectionPositionData::price);
  }
  fill.cash = read_field(*cash, &VolumeData::total);
  fill.margin = read_field(*margin, &VolumeData::total);
  return fill;
}

}  // namespace zarn
