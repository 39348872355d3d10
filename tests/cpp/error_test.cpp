/*
 * Checks how an Error renders with and without causes, and how a failure inside functions
 * returning Result or Status reaches their caller through ZARN_TRY and ZARN_CHECK.
 */
#include <gtest/gtest.h>

#include "helpers/error/result.hpp"

namespace zarn {
namespace {

TEST(Error, RendersMessageAlone) { EXPECT_EQ(Error("boom").render(), "boom"); }

TEST(Error, RendersCausesIndentedUnderCausedBy) {
  EXPECT_EQ(Error("load failed", {"file missing", "retry gave up"}).render(),
            "load failed\n\nCaused by:\n    file missing\n    retry gave up");
}

Result<int> half(int x) {
  if (x % 2) return Error("odd: " + std::to_string(x));
  return x / 2;
}

Result<int> quarter(int x) {
  ZARN_TRY(int h, half(x));
  return half(h);
}

Status check_even(int x) {
  ZARN_CHECK(half(x));
  return Status::success();
}

TEST(Result, TryPropagatesFirstError) {
  EXPECT_EQ(*quarter(8), 2);
  // 6 passes the first half and fails in the second, on 3; 5 fails at once.
  EXPECT_EQ(quarter(6).error().message(), "odd: 3");
  EXPECT_EQ(quarter(5).error().message(), "odd: 5");
  EXPECT_TRUE(check_even(4).ok());
  EXPECT_EQ(check_even(3).error().message(), "odd: 3");
}

}  // namespace
}  // namespace zarn
