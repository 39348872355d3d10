/*
 * Lists the figures an account refresh derives, and compares two such lists. derived_figures walks
 * from the context to its volumes, then through the symbol map to each position, its two sides and
 * its orders, appending one named value per figure. The names and the order of appending depend
 * only on the map and the orders, so two lists taken around a refresh match index by index.
 * compare_figures relies on that and looks at values alone, using the names just for its error
 * message.
 */
#include "context/derived_figures.hpp"

#include <mutex>
#include <shared_mutex>

#include "types/base/codes.hpp"
#include "types/base/record.hpp"

namespace zarn {
namespace {

// The caller holds the position's lock, and the side's and then the size's are taken inside it.
// The names join up as, for example, `long.size.frozen` or `short.pnl`.
void add_side_figures(DerivedFigures& figures, std::string_view owner, const char* side_name,
                      const DirectionPositionData& side) {
  const std::string prefix = side_name;
  std::shared_lock side_lock(side.mutex);
  const VolumeData& size = *side.size;
  {
    // The size has a mutex of its own, needed only for these two reads and released before the
    // side's remaining figures.
    std::shared_lock size_lock(size.mutex);
    figures.push_back({owner, prefix + ".size.frozen", size.frozen});
    figures.push_back({owner, prefix + ".size.avail", size.avail});
  }
  figures.push_back({owner, prefix + ".pnl", side.pnl});
  figures.push_back({owner, prefix + ".frozen_margin", side.frozen_margin});
}

void add_position_figures(DerivedFigures& figures, std::string_view owner, const PositionData& position) {
  std::shared_lock position_lock(position.mutex);
  add_side_figures(figures, owner, "long", *position.long_side);
  add_side_figures(figures, owner, "short", *position.short_side);
  figures.push_back({owner, "pnl", position.pnl});
  figures.push_back({owner, "frozen_cash", position.frozen_cash});
  figures.push_back({owner, "frozen_margin", position.frozen_margin});
  // Held until the function returns, so the set of orders stays put while each one is locked and
  // read in turn. The order's id goes into the name: an order `a1` gives `orders[a1].frozen_cash`.
  std::shared_lock orders_lock(position.orders->mutex);
  // The waiting stops too: they hold nothing back, and a refresh must leave them so.
  const AllOrders orders = all_orders(*position.orders);
  for (size_t i = 0; i < orders.size(); ++i) {
    const auto& [id, order] = orders.at(i);
    std::shared_lock order_lock(order->mutex);
    figures.push_back({owner, "orders[" + id + "].frozen_cash", order->frozen_cash});
    figures.push_back({owner, "orders[" + id + "].frozen_margin", order->frozen_margin});
  }
}

void add_volume_figures(DerivedFigures& figures, const char* volume_name, const VolumeData& volume) {
  const std::string prefix = volume_name;
  std::shared_lock lock(volume.mutex);
  figures.push_back({"the context", prefix + ".frozen", volume.frozen});
  figures.push_back({"the context", prefix + ".avail", volume.avail});
}

// Equal in value and written alike, so of the same scale too.
bool identical(Decimal a, Decimal b) { return a == b && a.to_string() == b.to_string(); }

}  // namespace

DerivedFigures derived_figures(const ContextData& context) {
  DerivedFigures figures;
  // Goes first in the list, followed by cash, margin and the instruments. The order is free to
  // change, but only here, as both lists are built by this function.
  figures.push_back({"the context", "pnl", read_field(context, &ContextData::pnl)});
  add_volume_figures(figures, "cash", *read_field(context, &ContextData::cash));
  add_volume_figures(figures, "margin", *read_field(context, &ContextData::margin));
  const SymbolMap& symbols = *read_field(context, &ContextData::symbols);
  // The map stays locked for the whole walk and each symbol while its position is read. Locks are
  // thus nested from the outside in: map, symbol, position, then side and size, or orders and
  // order.
  std::shared_lock map_lock(symbols.mutex);
  for (const auto& [code, symbol] : symbols.symbols) {
    std::shared_lock symbol_lock(symbol->mutex);
    add_position_figures(figures, member_name(code), *symbol->position);
  }
  return figures;
}

Status compare_figures(const DerivedFigures& skipping, const DerivedFigures& full) {
  // Indexes `full` with the positions of `skipping`, so `full` must be at least as long; the
  // lengths are not compared. Two empty lists succeed.
  for (size_t i = 0; i < skipping.size(); ++i) {
    // Comparing the text as well makes 1.5 and 1.50 differ, though they are equal as numbers. The
    // first such pair ends the comparison with an error.
    if (identical(skipping[i].value, full[i].value)) continue;
    return Error("account refresh differs from a full recompute: " + skipping[i].name + " of " +
                 std::string(skipping[i].owner) + ": " + skipping[i].value.to_string() +
                 " != " + full[i].value.to_string());
  }
  return Status::success();
}

}  // namespace zarn
