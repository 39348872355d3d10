/*
 * Describes the symbol map to MapViewType, which gives Python a read-only mapping from Codes to
 * Symbol views over the shared map.
 */
#include "types/market/symbol_map_type.hpp"

#include "types/base/enum_type.hpp"
#include "types/base/map_view_type.hpp"
#include "types/market/symbol_type.hpp"

namespace zarn {
namespace {

// Instruments are Codes keys; entries become Symbol views.
struct SymbolMapEntries {
  using Map = SymbolMap;
  static constexpr std::string_view name = "SymbolMap";
  static const auto& entries(const SymbolMap& map) { return map.symbols; }

  // The optional is never empty here: a valid code that the map lacks is found absent by the
  // lookup, which then gives None.
  static Result<std::optional<Codes>> key_from_python(PyObject* key) {
    ZARN_TRY(const Codes code, EnumType<Codes>::from_py(key));
    return std::optional<Codes>(code);
  }
  static Result<py::Ref> value_to_python(std::shared_ptr<SymbolData> symbol) {
    return symbol_to_python(std::move(symbol));
  }
};

}  // namespace

Result<py::Ref> symbol_map_to_python(std::shared_ptr<SymbolMap> map) {
  return MapViewType<SymbolMapEntries>::make(std::move(map));
}

}  // namespace zarn
