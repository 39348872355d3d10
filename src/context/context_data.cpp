/*
 * Gives callers an owning handle to a context's engine by locking the weak one it stores.
 */
#include "context/context_data.hpp"

#include "types/base/record.hpp"

namespace zarn {

Result<std::shared_ptr<Runtime>> engine_of(const ContextData& context) {
  std::shared_ptr<Runtime> engine = read_field(context, &ContextData::runtime).lock();
  if (!engine) return Error("回测已释放: 此上下文不能再下单或运行");
  return engine;
}

}  // namespace zarn
