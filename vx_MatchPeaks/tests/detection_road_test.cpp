// The detection road through our host: MAX1 maps scored into SUM2 maps by
// vx_MatchScore, then handed as they come back to vx_BestMatch and
// vx_MatchPeaks.
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vx::test {
namespace {

// A template of three unit-weight elements in a line, all of one orientation.
Array lineTemplate(float orientation, bool vertical) {
  const std::vector<float> along = {0, 1, 2}, zero = {0, 0, 0};
  std::vector<std::pair<std::string, Array>> fields;
  fields.emplace_back("selectedRow", Array::singles(1, 3, vertical ? along : zero));
  fields.emplace_back("selectedCol", Array::singles(1, 3, vertical ? zero : along));
  fields.emplace_back("selectedOri", Array::singles(1, 3, std::vector<float>(3, orientation)));
  fields.emplace_back("selectedScale", Array::singles(1, 3, zero));
  fields.emplace_back("selectedLambda", Array::singles(1, 3, std::vector<float>(3, 1)));
  fields.emplace_back("selectedLogZ", Array::singles(1, 3, zero));
  return Array::structure(std::move(fields));
}

// Two orientations of side x side MAX1 maps; unless `faint`, orientation 0
// holds a vertical stroke at rows 10..12 of column 8 and orientation 1 a
// horizontal one at columns 15..17 of row 4. Faint maps hold small noise only.
Array max1Maps(std::size_t side, bool faint) {
  std::vector<float> ori0 = randomSingles(side * side, 3, 0.0f, faint ? 0.4f : 0.2f);
  std::vector<float> ori1 = randomSingles(side * side, 4, 0.0f, faint ? 0.4f : 0.2f);
  if (!faint) {
    for (std::size_t r = 10; r <= 12; ++r) ori0[r + 8 * side] = 1.0f;
    for (std::size_t c = 15; c <= 17; ++c) ori1[4 + c * side] = 1.0f;
  }
  return singleMapCells(2, 1, side, side, {ori0, ori1});
}

CallResult score(Host& host, const Array& maps, const Array& templates) {
  const Array numOrient = Array::scalar(2), subsample = Array::scalar(1), offset = Array::scalar(0);
  return host.call("vx_MatchScore", {&numOrient, &maps, &templates, &subsample, &offset}, 1);
}

class DetectionRoad : public ::testing::TestWithParam<std::string> {};

TEST_P(DetectionRoad, FromMax1MapsToDetections) {
  Host& host = hostFor(GetParam());
  std::vector<Array> records;
  records.push_back(lineTemplate(0, true));
  records.push_back(lineTemplate(1, false));
  const Array templates = Array::cell(1, 2, std::move(records));

  const Array fine = max1Maps(24, false);
  const CallResult sum2 = score(host, fine, templates);
  ASSERT_TRUE(succeeded(sum2));
  const mxArray* sum2Maps = sum2.results[0].get();
  ASSERT_EQ(rowsOf(sum2Maps), 2u);
  ASSERT_EQ(colsOf(sum2Maps), 1u);

  // Best match over +-2 cells, the two templates neighbours of each other.
  std::vector<Array> lists;
  lists.push_back(Array::int32s(1, 1, {1}));
  lists.push_back(Array::int32s(1, 1, {0}));
  const Array neighbours = Array::cell(1, 2, std::move(lists));
  const Array range = Array::scalar(0.1), sizes = Array::int32s(2, 1, {20, 20}),
              subsample = Array::scalar(1);
  const Array sum2Arg(Array::sharing(sum2.results[0]));
  const CallResult best =
      host.call("vx_BestMatch", {&neighbours, &sum2Arg, &range, &sizes, &subsample}, 5);
  ASSERT_TRUE(succeeded(best));
  // Each stroke scores exactly 3 at its own anchor; anchors that overlap a
  // stroke in part score less and have it within their window, so the only
  // detections scoring 2 or more are the strokes, each of its own template.
  const std::vector<float> d = singlesOf(best.results[4].get());
  std::vector<float> strong;
  for (std::size_t k = 0; k + 3 < d.size(); k += 4) {
    if (d[k + 3] >= 2)
      strong.insert(strong.end(), d.begin() + static_cast<std::ptrdiff_t>(k),
                    d.begin() + static_cast<std::ptrdiff_t>(k) + 4);
  }
  EXPECT_EQ(strong, (std::vector<float>{10, 8, 0, 3, /**/ 4, 15, 1, 3}));
  // Template 0 took template 1's stroke over, with template 1's index.
  const mxArray* max2Of0 = cellOf(best.results[0].get(), 0);
  EXPECT_GE(singlesOf(max2Of0)[4 + 15 * 24], 3.0f);
  EXPECT_EQ(int32sOf(cellOf(best.results[2].get(), 0))[4 + 15 * 24], 1);

  // Multiple detections: a faint 12 x 12 resolution first, the strokes'
  // resolution last (the reference grid), as templates x resolutions.
  const CallResult coarse = score(host, max1Maps(12, true), templates);
  ASSERT_TRUE(succeeded(coarse));
  std::vector<Array> cells;
  for (const mxArray* set : {coarse.results[0].get(), sum2.results[0].get()}) {
    for (std::size_t t = 0; t < 2; ++t)
      cells.push_back(Array::singles(rowsOf(cellOf(set, t)), colsOf(cellOf(set, t)),
                                     singlesOf(cellOf(set, t))));
  }
  const Array pyramid = Array::cell(2, 2, std::move(cells));
  const Array radius = Array::scalar(2), threshold = Array::scalar(2.5);
  const CallResult peaks = host.call("vx_MatchPeaks", {&pyramid, &radius, &threshold}, 1);
  ASSERT_TRUE(succeeded(peaks));
  EXPECT_EQ(singlesOf(peaks.results[0].get()),
            (std::vector<float>{10, 8, 1, 0, 3, /**/ 4, 15, 1, 1, 3}));
}

INSTANTIATE_TEST_SUITE_P(Editions, DetectionRoad, ::testing::Values("edition64", "edition32"));

}  // namespace
}  // namespace vx::test
