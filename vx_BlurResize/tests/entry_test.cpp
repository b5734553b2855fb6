#include <gtest/gtest.h>

#include <vector>

#include "test_support.hpp"

namespace vx::test {
namespace {

constexpr const char* kModule = "vx_BlurResize";

// Through our own host: the result's class and size, and the caller's image
// left as it was; a bad factor is refused with its value.
TEST(BlurResizeEntry, ResizesIntoANewDoubleArray) {
  const Array image = Array::doubles(3, 4, std::vector<double>(12, 2.0));
  const Array before = image.clone();
  const Array factor = Array::scalar(1.5);
  const CallResult r = defaultHost().call(kModule, {&image, &factor}, 1);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(classOf(r.results[0].get()), mxDOUBLE_CLASS);
  EXPECT_EQ(rowsOf(r.results[0].get()), 5u);  // round(4.5)
  EXPECT_EQ(colsOf(r.results[0].get()), 6u);
  EXPECT_EQ(doublesOf(r.results[0].get()), std::vector<double>(30, 2.0));
  EXPECT_TRUE(sameContents(image.get(), before.get()));

  const Array zero = Array::scalar(0.0);
  const CallResult bad = defaultHost().call(kModule, {&image, &zero}, 1);
  EXPECT_TRUE(failedMentioning(bad, {"vx_BlurResize", "argument 2 (factor)", "positive"}));
  EXPECT_EQ(bad.identifier, "vx:vx_BlurResize:range");
}

}  // namespace
}  // namespace vx::test
