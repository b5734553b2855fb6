/*
 * Calls the module through the test host on 4 x 1 images, checking the layout, class and values of
 * the maps, then the refusal of a mismatched filter size.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "test_support.hpp"

namespace vx::test {
namespace {

constexpr const char* kModule = "vx_EnergyMaps";

// The column count follows from the values: 9 values in 3 rows make 3 x 3, so rows must be nonzero
// and divide their number.
Array cellOfDoubles(std::vector<std::pair<std::size_t, std::vector<double>>> arrays) {
  std::vector<Array> cells;
  for (auto& [rows, values] : arrays)
    cells.push_back(Array::doubles(rows, values.size() / rows, values));
  // Taken before the move, since the evaluation order of call arguments is unspecified.
  const std::size_t count = cells.size();
  return Array::cell(1, count, std::move(cells));
}

// Through our own host: a numOrient x n cell of single maps with a
// hand-worked value, and the caller's arrays left as they were.
TEST(EnergyMapsEntry, MakesOneSingleMapPerOrientationAndImage) {
  const Array images = cellOfDoubles({{4, {0, 0, 1, 1}}, {4, {1, 1, 1, 1}}});
  const Array even = cellOfDoubles({{3, {0, 0, 0, -1, 2, -1, 0, 0, 0}}});
  const Array odd = cellOfDoubles({{3, {0, 0, 0, -1, 0, 1, 0, 0, 0}}});
  const Array before = images.clone();
  const CallResult r = defaultHost().call(kModule, {&images, &even, &odd}, 1);
  ASSERT_TRUE(succeeded(r));
  const mxArray* maps = r.results[0].get();
  ASSERT_EQ(rowsOf(maps), 1u);
  ASSERT_EQ(colsOf(maps), 2u);
  EXPECT_EQ(classOf(cellOf(maps, 0)), mxSINGLE_CLASS);
  // Row 1 meets 0, 0, 1: even -1, odd -1, energy 2. Row 2 meets 0, 1, 1: even 1, odd -1, again 2.
  EXPECT_EQ(singlesOf(cellOf(maps, 0)), (std::vector<float>{0, 2, 2, 0}));
  EXPECT_EQ(singlesOf(cellOf(maps, 1)), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_TRUE(sameContents(images.get(), before.get()));
}

TEST(EnergyMapsEntry, RefusesFiltersThatDoNotMatch) {
  const Array images = cellOfDoubles({{4, {0, 0, 1, 1}}});
  const Array even = cellOfDoubles({{3, std::vector<double>(9, 1.0)}});
  // The first even filter sets the side, so the message blames argument 3.
  const Array odd = cellOfDoubles({{5, std::vector<double>(25, 1.0)}});
  const CallResult r = defaultHost().call(kModule, {&images, &even, &odd}, 1);
  EXPECT_TRUE(failedMentioning(r, {"vx_EnergyMaps", "argument 3 (oddFilters)", "3 x 3"}));
  EXPECT_EQ(r.identifier, "vx:vx_EnergyMaps:size");
}

}  // namespace
}  // namespace vx::test
