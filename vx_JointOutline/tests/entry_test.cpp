/*
 * Checks the entry point vx_JointOutline from the caller's side, through a simulated host rather
 * than by calling the kernel directly. Each test builds a complete valid argument list, spoils or
 * replaces a few entries, runs the call, and then reads the outcome from the error text, the
 * console text and the argument arrays themselves, because results are written in place. The tests
 * depend on that sharing, so a state to compare with has to be cloned before the call. Several
 * tests also pin an order: class tests before other checks, and checks before the first write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace vx::test {
namespace {

// Argument positions, as the caller writes them.
enum {
  // Counting starts at 1 so that the numbers agree with the argument numbers in the error texts.
  // The order matters beyond lookup: loops run over the ranges kOutOri to kOutLogZ and
  // kNumSelected to kDrawings, and one test treats each position from kShiftRow on as an int32
  // table.
  kNumOrient = 1,
  kShiftReach,
  kIgnored,
  kSubsample,
  kNumElement,
  kNumSelected,
  kStopThreshold,
  kNumImage,
  kMapHeight,
  kMapWidth,
  kSum1,
  kMax1,
  kTrace,
  kHalfSize,
  kInhibition,
  kSymbols,
  kTableSize,
  kLambda,
  kMean,
  kLogZ,
  kOutOri,
  kOutRow,
  kOutCol,
  kOutLambda,
  kOutLogZ,
  kTemplate,
  kDrawings,
  kShiftRow,
  kShiftCol,
  kShiftOri
};

Array filled(std::size_t rows, std::size_t cols, float value) {
  return Array::singles(rows, cols, std::vector<float>(rows * cols, value));
}

// A cell array of n cells, each made by make(m).
Array cells(std::size_t rows, std::size_t cols, const std::function<Array(std::size_t)>& make) {
  std::vector<Array> held;
  // The linear cell index m is the index the kernel uses for its map sets. In a 2 x 2 set of two
  // images and two orientations, m = i + 2 * o, so m = 2 is image 0 of orientation 1 and m = 3 is
  // image 1 of orientation 1.
  for (std::size_t m = 0; m < rows * cols; ++m) held.push_back(make(m));
  return Array::cell(rows, cols, std::move(held));
}

// A call of two orientations and two images on 12 x 12 maps, subsample 2,
// h = 1, L = 0 (MAX1 6 x 6, candidates 2..4). Cell (3, 4) of orientation 1
// holds 4 in image 0 and 2 in image 1, each supplied by its own centre
// pixel (6, 8); every inhibition factor is 0 and every symbol value 1.
struct Call {
  // 31 slots for 30 arguments: slot 0 stays unused so that the 1-based positions index the vector
  // directly.
  std::vector<Array> a = std::vector<Array>(31);

  Call() {
    a[kNumOrient] = Array::scalar(2);
    a[kShiftReach] = Array::scalar(0);
    a[kIgnored] = Array::scalar(0);
    a[kSubsample] = Array::scalar(2);
    a[kNumElement] = Array::scalar(2);
    // A count the selection cannot produce, so reading 2 afterwards proves that the call wrote it.
    a[kNumSelected] = Array::doubles(1, 1, {-5});
    // Below every mean this call produces (3, then 0), so the threshold does not end the selection
    // and numElement = 2 decides the number of steps.
    a[kStopThreshold] = Array::scalar(-1);
    a[kNumImage] = Array::scalar(2);
    a[kMapHeight] = Array::scalar(12);
    a[kMapWidth] = Array::scalar(12);
    a[kSum1] = cells(2, 2, [](std::size_t m) {
      std::vector<float> v(144, 0.0f);
      // Column-major index of the 1-based pixel (6, 8): (6 - 1) + (8 - 1) * 12 = 89. With
      // subsample 2 this is the centre of MAX1 cell (3, 4), so the SUM1 value agrees with the MAX1
      // value set below. Changing one without the other would leave a MAX1 response that no pixel
      // supplies.
      if (m == 2) v[5 + 7 * 12] = 4.0f;  // image 0, orientation 1, pixel (6, 8)
      if (m == 3) v[5 + 7 * 12] = 2.0f;
      return Array::singles(12, 12, v);
    });
    a[kMax1] = cells(2, 2, [](std::size_t m) {
      std::vector<float> v(36, 0.0f);
      if (m == 2) v[2 + 3 * 6] = 4.0f;  // cell (3, 4)
      if (m == 3) v[2 + 3 * 6] = 2.0f;
      return Array::singles(6, 6, v);
    });
    a[kTrace] = cells(
        2, 2, [](std::size_t) { return Array::int32s(6, 6, std::vector<std::int32_t>(36, 0)); });
    a[kHalfSize] = Array::scalar(1);
    // The sizes follow from h = 1: inhibition maps are 4h + 1 = 5 wide and symbols 2h + 1 = 3. A
    // factor of 0 wipes out the responses in reach of a chosen element, which lets the tests
    // expect exact zeros after the refresh.
    a[kInhibition] = cells(2, 2, [](std::size_t) { return filled(5, 5, 0.0f); });
    a[kSymbols] = cells(1, 2, [](std::size_t) { return filled(3, 3, 1.0f); });
    a[kTableSize] = Array::scalar(2);
    a[kLambda] = Array::singles(1, 2, {0.0f, 2.0f});
    // The mean 3 lies at 3 / 8 = 0.375 between the two entries, giving lambda 0.375 * 2 = 0.75 and
    // logZ 0.375 * 3 = 1.125. These values are exact in binary, so the tests can compare with
    // equality.
    a[kMean] = Array::singles(1, 2, {0.0f, 8.0f});
    a[kLogZ] = Array::singles(1, 2, {0.0f, 3.0f});
    // Three entries for two steps: the third must still hold 99 afterwards, which shows that no
    // record is written past the last step. The drawings start at 7 for a similar reason, since
    // only clearing can bring their background to 0.
    for (int p = kOutOri; p <= kOutLogZ; ++p) a[p] = filled(1, 3, 99.0f);
    a[kTemplate] = filled(12, 12, 7.0f);
    a[kDrawings] = cells(1, 2, [](std::size_t) { return filled(12, 12, 7.0f); });
    a[kShiftRow] = cells(2, 1, [](std::size_t) { return Array::int32s(1, 1, {0}); });
    a[kShiftCol] = cells(2, 1, [](std::size_t) { return Array::int32s(1, 1, {0}); });
    // Cell o holds o, so the single shift of each orientation stays at the centre pixel in its own
    // orientation. Trace value 0 therefore names exactly the pixel under the MAX1 cell.
    a[kShiftOri] = cells(
        2, 1, [](std::size_t o) { return Array::int32s(1, 1, {static_cast<std::int32_t>(o)}); });
  }

  // Starts at slot 1 and stops after count arguments, so a count of 29 leaves out shiftOri.
  std::vector<const mxArray*> list(int count = 30) const {
    std::vector<const mxArray*> out;
    for (int p = 1; p <= count; ++p) out.push_back(a[p].get());
    return out;
  }
  CallResult run(const std::string& edition = "edition64", int count = 30) const {
    return hostFor(edition).call("vx_JointOutline", list(count), 0);
  }
  // Deep copies are needed here: the call writes into the arrays' data, so a snapshot that shared
  // it would change along with them and every comparison would pass.
  std::vector<Array> snapshot() const {
    std::vector<Array> out(31);
    for (int p = 1; p <= 30; ++p) out[p] = a[p].clone();
    return out;
  }
  // Arguments whose contents differ from `before`.
  std::vector<int> changedSince(const std::vector<Array>& before) const {
    // Positions are collected in ascending order, so a test can compare the result with a literal
    // list. An empty list means that the call left all 30 arguments as they were.
    std::vector<int> changed;
    for (int p = 1; p <= 30; ++p)
      if (!sameContents(a[p].get(), before[p].get())) changed.push_back(p);
    return changed;
  }
};

// Takes 1-based coordinates, like the kernel, and turns them into a column-major index. The height
// must be that of the map, so the 6 x 6 MAX1 maps cannot use the default of 12.
float at(const Array& map, std::size_t row, std::size_t col, std::size_t height = 12) {
  return singlesOf(map.get())[(row - 1) + (col - 1) * height];
}
float cellAt(const Array& set, std::size_t cell, std::size_t row, std::size_t col,
             std::size_t height) {
  return singlesOf(cellOf(set.get(), cell))[(row - 1) + (col - 1) * height];
}

TEST(JointOutlineEntry, ResultsLandInTheCallersArraysWhereTheyLie) {
  Call call;
  // Second variables sharing the data of the arrays written in place.
  const Array numSelected = Array::sharing(call.a[kNumSelected]);
  // Reading through this second variable distinguishes a write into the shared data from one into
  // a private copy: if the call detached the array first, outRow would still show 99 in every
  // entry.
  const Array outRow = Array::sharing(call.a[kOutRow]);
  const Array drawing = Array::sharing(call.a[kTemplate]);
  const Array sum1 = Array::sharing(call.a[kSum1]);
  const CallResult r = call.run();
  ASSERT_TRUE(succeeded(r));
  EXPECT_TRUE(r.results.empty() || !r.results[0]);
  EXPECT_EQ(r.console, "");

  // Step 0 takes (3, 4) of orientation 1 with mean 3; step 1 finds every sum
  // at 0 and takes the first candidate, (2, 2) of orientation 0.
  EXPECT_EQ(doublesOf(numSelected.get()), std::vector<double>{2});
  EXPECT_EQ(singlesOf(call.a[kOutOri].get()), (std::vector<float>{1, 0, 99}));
  EXPECT_EQ(singlesOf(outRow.get()), (std::vector<float>{3, 2, 99}));
  EXPECT_EQ(singlesOf(call.a[kOutCol].get()), (std::vector<float>{4, 2, 99}));
  EXPECT_EQ(singlesOf(call.a[kOutLambda].get()), (std::vector<float>{0.75f, 0, 99}));
  EXPECT_EQ(singlesOf(call.a[kOutLogZ].get()), (std::vector<float>{1.125f, 0, 99}));

  // Drawings: cleared, then 3 x 3 blocks around pixel (6, 8).
  for (std::size_t col = 1; col <= 12; ++col)
    for (std::size_t row = 1; row <= 12; ++row) {
      const bool block = row >= 5 && row <= 7 && col >= 7 && col <= 9;
      // The paint value is the square root of a response: the mean (4 + 2) / 2 = 3 for the
      // template, and each image's own 4 or 2 for its drawing. Step 1 paints with value 0, which
      // leaves no mark because symbols are combined by maximum.
      EXPECT_EQ(at(drawing, row, col), block ? std::sqrt(3.0f) : 0.0f);
      EXPECT_EQ(cellAt(call.a[kDrawings], 0, row, col, 12), block ? 2.0f : 0.0f);
      EXPECT_EQ(cellAt(call.a[kDrawings], 1, row, col, 12), block ? std::sqrt(2.0f) : 0.0f);
    }
  // Inhibited SUM1, refreshed MAX1, both seen through the caller's variables.
  EXPECT_EQ(cellAt(sum1, 2, 6, 8, 12), 0.0f);
  EXPECT_EQ(cellAt(sum1, 3, 6, 8, 12), 0.0f);
  EXPECT_EQ(cellAt(call.a[kMax1], 2, 3, 4, 6), 0.0f);
  EXPECT_EQ(cellAt(call.a[kMax1], 3, 3, 4, 6), 0.0f);
}

TEST(JointOutlineEntry, ClassTestsComeInArgumentOrderWithTheirOwnTexts) {
  const std::string single = "warning !! single precision required.";
  const std::string int32Type = "warning !! int32 type required.";
  const std::string int32Precision = "warning !! int32 precision required.";
  const auto doubleMap = [] { return Array::doubles(2, 2, {1, 2, 3, 4}); };
  const auto singleMap = [] { return filled(2, 2, 1.0f); };
  struct Case {
    // The first entry of each list is the earlier or only offending argument, and it labels a
    // failure. The two-entry cases list the faults so that the expected message belongs to the
    // argument with the lower number, whatever the cell index.
    std::vector<std::pair<int, std::size_t>> bad;  // (argument, cell) made the wrong class
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{kSum1, 1}}, single},
      {{{kMax1, 3}}, single},
      {{{kTrace, 2}}, int32Type},
      {{{kInhibition, 3}}, single},
      {{{kSymbols, 1}}, single},
      {{{kDrawings, 0}}, single},
      {{{kShiftRow, 1}}, int32Precision},
      {{{kShiftCol, 0}}, int32Precision},
      {{{kShiftOri, 1}}, int32Precision},
      {{{kTrace, 0}, {kSum1, 3}}, single},           // 11 before 13
      {{{kInhibition, 0}, {kTrace, 3}}, int32Type},  // 13 before 15
      {{{kShiftRow, 0}, {kDrawings, 1}}, single},    // 27 before 28
  };
  for (const Case& c : cases) {
    Call call;
    for (const auto& [position, cell] : c.bad) {
      // Picks the class that the argument requires, so that the replacement can be the opposite: a
      // single map where int32 is wanted, a double map where single is wanted.
      const bool wantsInt32 = position == kTrace || position >= kShiftRow;
      mxSetCell(call.a[position].get(), cell, (wantsInt32 ? singleMap() : doubleMap()).release());
    }
    // Taken after the wrong cells are in place, so that only changes made by the call itself count
    // as differences.
    const auto before = call.snapshot();
    EXPECT_TRUE(failedWith(call.run(), c.message)) << "argument " << c.bad[0].first;
    EXPECT_TRUE(call.changedSince(before).empty());
  }
}

// Two faults at once: a double cell in the last argument's class test and a
// fault found while reading or by a safety check. The class message decides.
TEST(JointOutlineEntry, ClassTestsComeBeforeEverySafetyCheck) {
  struct Case {
    const char* what;
    void (*spoil)(Call&);
  };
  const std::vector<Case> cases = {
      {"a range error", [](Call& c) { c.a[kHalfSize] = Array::scalar(-3); }},
      {"a class the contract does not test",
       [](Call& c) { c.a[kOutOri] = Array::int32s(1, 1, {0}); }},
      {"an empty cell", [](Call& c) { mxSetCell(c.a[kSum1].get(), 0, nullptr); }},
      {"a scalar beyond 32 bits", [](Call& c) { c.a[kMapHeight] = Array::scalar(1e12); }},
      {"too few cells",
       [](Call& c) { c.a[kMax1] = cells(1, 1, [](std::size_t) { return filled(6, 6, 0); }); }},
      {"not a cell array", [](Call& c) { c.a[kInhibition] = filled(2, 2, 0); }},
      {"all of these at once",
       [](Call& c) {
         c.a[kHalfSize] = Array::scalar(-3);
         c.a[kOutOri] = Array::int32s(1, 1, {0});
         mxSetCell(c.a[kSum1].get(), 0, nullptr);
         c.a[kMapHeight] = Array::scalar(1e12);
         c.a[kMax1] = cells(1, 1, [](std::size_t) { return filled(6, 6, 0); });
       }},
  };
  for (const Case& c : cases) {
    Call call;
    call.a[kNumOrient] = Array::scalar(2);
    c.spoil(call);
    // This is the last cell of the last argument. To report it, the class pass must get through
    // the whole list, past the earlier fault and without reading a broken cell, before any other
    // check raises its own error.
    mxSetCell(call.a[kShiftOri].get(), 1, Array::doubles(1, 1, {1}).release());
    EXPECT_TRUE(failedWith(call.run(), "warning !! int32 precision required.")) << c.what;
  }
}

TEST(JointOutlineEntry, ScalarsAreRoundedAndTheThresholdIsNot) {
  {
    // numElement 2.5 rounds to 3 (three records), subsample 1.5 to 2 (a
    // 12 x 12 MAX1 grid would not fit the 6 x 6 maps).
    Call call;
    call.a[kNumElement] = Array::scalar(2.5);
    call.a[kSubsample] = Array::scalar(1.5);
    ASSERT_TRUE(succeeded(call.run()));
    EXPECT_EQ(doublesOf(call.a[kNumSelected].get()), std::vector<double>{3});
  }
  {
    // -2.5 rounds to -2.
    Call call;
    // Halves go upward: 2.5 becomes 3 above and -2.5 becomes -2 here. Rounding away from zero
    // would report -3, and rounding to even would turn the 2.5 above into 2, so the two cases
    // together rule out both.
    call.a[kShiftReach] = Array::scalar(-2.5);
    EXPECT_TRUE(failedMentioning(call.run(), {"argument 2 (shiftReach)", "found -2"}));
  }
  for (const auto& [threshold, steps] :
       std::vector<std::pair<double, double>>{{0.25, 1}, {0.2, 2}}) {
    // One image whose best MAX1 value is 0.25: the mean equals a threshold
    // of 0.25, which ends the selection; rounded it would be 0.
    Call call;
    // A single image halves each per-image set to 1 * 2 cells, so the maps, traces and drawings
    // are replaced to match. The mean over images is then the MAX1 value itself.
    call.a[kNumImage] = Array::scalar(1);
    call.a[kSum1] = cells(1, 2, [](std::size_t) { return filled(12, 12, 0.0f); });
    call.a[kMax1] = cells(1, 2, [](std::size_t m) {
      std::vector<float> v(36, 0.0f);
      if (m == 1) v[2 + 3 * 6] = 0.25f;
      return Array::singles(6, 6, v);
    });
    call.a[kTrace] = cells(
        1, 2, [](std::size_t) { return Array::int32s(6, 6, std::vector<std::int32_t>(36, 0)); });
    call.a[kDrawings] = cells(1, 1, [](std::size_t) { return filled(12, 12, 0.0f); });
    call.a[kStopThreshold] = Array::scalar(threshold);
    ASSERT_TRUE(succeeded(call.run()));
    // The element whose mean meets the threshold is still recorded, hence a count of 1 for 0.25.
    // With 0.2 the first mean of 0.25 stays above the threshold and a second step follows, which
    // also reaches numElement = 2.
    EXPECT_EQ(doublesOf(call.a[kNumSelected].get()), std::vector<double>{steps}) << threshold;
  }
}

TEST(JointOutlineEntry, ArgumentThreeHasNoEffect) {
  Call reference;
  ASSERT_TRUE(succeeded(reference.run()));
  for (double value : {7.0, -1e30, std::numeric_limits<double>::quiet_NaN()}) {
    Call call;
    call.a[kIgnored] = Array::scalar(value);
    ASSERT_TRUE(succeeded(call.run())) << value;
    // The reference is compared in its state after its own run, so this covers every array written
    // in place as well as the inputs. Argument 3 is the only permitted difference, and even a NaN
    // there must not be rejected.
    EXPECT_EQ(call.changedSince(reference.a), std::vector<int>{kIgnored}) << value;
  }
}

TEST(JointOutlineEntry, NumshiftIsTheElementCountOfTheLastShiftRowCell) {
  {
    // Counts 3 and 1: numshift is 1, so one-element shiftCol and shiftOri cells do.
    Call call;
    mxSetCell(call.a[kShiftRow].get(), 0, Array::int32s(3, 1, {0, 1, -1}).release());
    EXPECT_TRUE(succeeded(call.run()));
  }
  {
    // Counts 1 and 3: numshift is 3, which cell 0 of shiftRow and the
    // one-element cells of shiftCol do not hold.
    Call call;
    mxSetCell(call.a[kShiftRow].get(), 1, Array::int32s(3, 1, {0, 1, -1}).release());
    EXPECT_TRUE(
        failedMentioning(call.run(), {"argument 28 (shiftRow)", "at least 3 elements", "cell 0"}));
    // Lengthening cell 0 satisfies the shiftRow check, so the same call now gets as far as
    // shiftCol, whose cells still hold one element against a numshift of 3.
    mxSetCell(call.a[kShiftRow].get(), 0, Array::int32s(3, 1, {0, 1, -1}).release());
    EXPECT_TRUE(
        failedMentioning(call.run(), {"argument 29 (shiftCol)", "at least 3 elements", "cell 0"}));
  }
}

TEST(JointOutlineEntry, SafetyErrorsEndTheCallWithNothingChanged) {
  struct Case {
    std::function<void(Call&)> spoil;
    std::vector<std::string> parts;
  };
  const auto setCell = [](int position, std::size_t cell, Array value) {
    // The closure is stored in a std::function, which needs a copyable target, so the array is
    // held through a shared_ptr. Each use hands over a fresh clone because the cell takes
    // ownership of what it is given.
    return [=, v = std::make_shared<Array>(std::move(value))](Call& c) {
      mxSetCell(c.a[position].get(), cell, v->clone().release());
    };
  };
  const auto set = [](int position, double value) {
    return [=](Call& c) { c.a[position] = Array::scalar(value); };
  };
  // The sizes in the expected texts are derived from the scalars: mapWidth 13 asks for 12 * 13 =
  // 156 elements, and halfSize 2 asks for (4 * 2 + 1)^2 = 81 in an inhibition map. A spoiled
  // scalar is therefore often reported against the first array that becomes too small for it. The
  // entries of shiftOri are checked by value too, since they select maps: with two orientations
  // only 0 and 1 are accepted.
  const std::vector<Case> cases = {
      {set(kNumOrient, 0.4), {"vx_JointOutline: argument 1 (numOrient)", "at least 1", "found 0"}},
      {set(kShiftReach, -1), {"argument 2 (shiftReach)", "at least 0", "found -1"}},
      {set(kSubsample, 0), {"argument 4 (subsample)", "at least 1", "found 0"}},
      {[](Call& c) { c.a[kNumSelected] = filled(1, 1, 0); },
       {"argument 6 (numSelected)", "a double array", "a 1 x 1 single array"}},
      {[](Call& c) { c.a[kNumSelected] = Array::doubles(0, 0, {}); },
       {"argument 6 (numSelected)", "at least 1 elements"}},
      {set(kNumImage, 0), {"argument 8 (numImage)", "at least 1"}},
      {set(kMapHeight, -1), {"argument 9 (mapHeight)", "at least 0"}},
      {set(kMapWidth, 13), {"argument 11 (sum1Maps)", "at least 156 elements", "cell 0"}},
      {[](Call& c) { c.a[kSum1] = cells(2, 1, [](std::size_t) { return filled(12, 12, 0); }); },
       {"argument 11 (sum1Maps)", "at least 4 cells", "found 2 cells"}},
      {setCell(kSum1, 1, Array()), {"argument 11 (sum1Maps)", "cell 1 (0-based)", "an empty cell"}},
      {setCell(kSum1, 3, filled(12, 11, 0)),
       {"argument 11 (sum1Maps)", "at least 144 elements", "cell 3"}},
      {setCell(kMax1, 2, filled(5, 6, 0)),
       {"argument 12 (max1Maps)", "at least 36 elements (max1Height x max1Width) in cell 2"}},
      {setCell(kTrace, 1, Array::int32s(1, 1, {0})),
       {"argument 13 (max1Trace)", "at least 36 elements"}},
      {[](Call& c) { c.a[kSum1] = Array::scalar(1); }, {"argument 11 (sum1Maps)", "a cell array"}},
      {set(kHalfSize, -1), {"argument 14 (halfSize)", "at least 0", "found -1"}},
      {setCell(kInhibition, 3, filled(4, 5, 0)),
       {"argument 15 (inhibitionMaps)", "at least 25 elements", "cell 3"}},
      {set(kHalfSize, 2), {"argument 15 (inhibitionMaps)", "at least 81 elements"}},
      {setCell(kSymbols, 1, filled(2, 3, 1)),
       {"argument 16 (symbolMaps)", "at least 9 elements", "cell 1"}},
      {set(kTableSize, 0), {"argument 17 (tableSize)", "at least 1"}},
      {set(kTableSize, 3), {"argument 18 (lambdaTable)", "at least 3 elements"}},
      {[](Call& c) {
         c.a[kMean] = Array::doubles(1, 2, {0, 1});
       },
       {"argument 19 (meanTable)", "a single array", "double"}},
      {set(kNumElement, 4), {"argument 21 (outOri)", "at least 4 elements"}},
      {[](Call& c) {
         c.a[kOutLogZ] = Array::int32s(1, 3, {0, 0, 0});
       },
       {"argument 25 (outLogZ)", "a single array"}},
      {[](Call& c) { c.a[kTemplate] = filled(12, 11, 0); },
       {"argument 26 (templateDrawing)", "at least 144 elements"}},
      {[](Call& c) { c.a[kDrawings] = cells(1, 1, [](std::size_t) { return filled(12, 12, 0); }); },
       {"argument 27 (instanceDrawings)", "at least 2 cells"}},
      {setCell(kShiftCol, 1, Array::int32s(0, 0, {})),
       {"argument 29 (shiftCol)", "at least 1 elements", "cell 1"}},
      {setCell(kShiftOri, 1, Array::int32s(1, 1, {2})),
       {"argument 30 (shiftOri)", "orientations 0 to 1", "found 2 at entry 0 of cell 1"}},
      {setCell(kShiftOri, 0, Array::int32s(1, 1, {-1})), {"argument 30 (shiftOri)", "found -1"}},
      {[](Call& c) {
         c.a[kShiftOri] = cells(1, 1, [](std::size_t) { return Array::int32s(1, 1, {0}); });
       },
       {"argument 30 (shiftOri)", "at least 2 cells"}},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    Call call;
    cases[n].spoil(call);
    const auto before = call.snapshot();
    const CallResult r = call.run();
    ASSERT_FALSE(r.ok) << "case " << n;
    for (const auto& part : cases[n].parts)
      EXPECT_NE(r.error.find(part), std::string::npos) << r.error;
    // Learning begins by clearing the drawings, so a check that ran after that point would show up
    // here as a 7 turned into 0, even though the call ended with the right error.
    EXPECT_TRUE(call.changedSince(before).empty()) << "case " << n;
  }
}

TEST(JointOutlineEntry, TooFewArgumentsIsAnErrorNotACrash) {
  Call call;
  const auto before = call.snapshot();
  EXPECT_TRUE(
      failedMentioning(call.run("edition64", 29), {"argument 30 (shiftOri)", "only 29 arguments"}));
  EXPECT_TRUE(call.changedSince(before).empty());
}

TEST(JointOutlineEntry, RefreshMessagesArePrintedAndTheCallGoesOn) {
  // Cell (4, 4) of image 0, orientation 0, lies in the refresh window of
  // the element at (6, 8) and its trace names shift 5 of a table of 1.
  Call call;
  std::vector<std::int32_t> trace(36, 0);
  trace[3 + 3 * 6] = 5;
  mxSetCell(call.a[kTrace].get(), 0, Array::int32s(6, 6, trace).release());
  // One step means one refresh of the window, so the expected console text appears just once.
  call.a[kNumElement] = Array::scalar(1);
  const CallResult r = call.run();
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(r.console, "error ! sss\nshift=5, numshift=1\n");
  EXPECT_EQ(doublesOf(call.a[kNumSelected].get()), std::vector<double>{1});
}

TEST(JointOutlineEntry, EachEditionRoundsTheInterpolationItsOwnWay) {
  // One image whose MAX1 value makes the mean 0x1.12a306p-3 between table
  // entries 0.1 and 0.7: the two editions' lambdas differ in the last bit.
  const float mean = 0x1.12a306p-3f;
  // The edition32 path works in double and rounds to float only twice: once for the fraction t and
  // once for the final lambda. The widening casts bring that about; without them the expression
  // would be evaluated in float operands.
  const float t32 =
      static_cast<float>((static_cast<double>(mean) - 0.1f) / (static_cast<double>(0.7f) - 0.1f));
  const float lambda32 = static_cast<float>((static_cast<double>(1.9f) - 0.3f) * t32 + 0.3f);
  // The edition64 path keeps every intermediate in float: the differences, the quotient, the
  // product and the sum. Here t is about 0.057 and lambda about 0.391, and the extra roundings
  // move the last bit.
  const float t64 = (mean - 0.1f) / (0.7f - 0.1f);
  const float step = 1.9f - 0.3f;
  const float scaled = step * t64;
  const float lambda64 = scaled + 0.3f;
  // Guards the choice of mean: with a value for which both paths round alike, the comparison below
  // could not tell the editions apart.
  ASSERT_NE(lambda32, lambda64);
  for (const std::string edition : {"edition64", "edition32"}) {
    Call call;
    call.a[kNumImage] = Array::scalar(1);
    call.a[kNumElement] = Array::scalar(1);
    call.a[kSum1] = cells(1, 2, [](std::size_t) { return filled(12, 12, 0.0f); });
    call.a[kMax1] = cells(1, 2, [&](std::size_t m) {
      std::vector<float> v(36, 0.0f);
      if (m == 0) v[1 + 1 * 6] = mean;
      return Array::singles(6, 6, v);
    });
    call.a[kTrace] = cells(
        1, 2, [](std::size_t) { return Array::int32s(6, 6, std::vector<std::int32_t>(36, 0)); });
    call.a[kDrawings] = cells(1, 1, [](std::size_t) { return filled(12, 12, 0.0f); });
    call.a[kMean] = Array::singles(1, 2, {0.1f, 0.7f});
    call.a[kLambda] = Array::singles(1, 2, {0.3f, 1.9f});
    ASSERT_TRUE(succeeded(call.run(edition)));
    EXPECT_EQ(singlesOf(call.a[kOutLambda].get())[0], edition == "edition32" ? lambda32 : lambda64)
        << edition;
  }
}

// The reported crash: one int32 variable placed in max1Trace cell 0 and in
// shiftOri cell 0. The refresh writes shift indices up to numshift - 1 into
// the trace; read back as orientations they would pick maps that do not
// exist. The shift tables are read as the caller passed them instead.
struct SharedTraceCall {
  std::vector<Array> a = std::vector<Array>(31);

  explicit SharedTraceCall(bool shared) {
    std::vector<std::int32_t> sr(36), sc(36);
    // Spreads the row offsets over -3 to 3 and the column offsets over -2 to 2. The 36 entries
    // match the 36 cells of a 6 x 6 trace, since one array has to be large enough both as a trace
    // map and as a shift table of numshift entries.
    for (int k = 0; k < 36; ++k) {
      sr[k] = k % 7 - 3;
      sc[k] = (k / 7) % 5 - 2;
    }
    // Entry 0 would otherwise be (-3, -2). The traces start at 0, so shift 0 has to mean the
    // centre pixel.
    sr[0] = sc[0] = 0;
    std::vector<float> s(144), m(36);
    for (int n = 1; n <= 144; ++n) s[n - 1] = static_cast<float>((n * 37) % 101);
    for (int n = 1; n <= 36; ++n) m[n - 1] = static_cast<float>(1 + (n * 13) % 7);
    const auto plus1 = [](std::vector<float> v) {
      for (float& x : v) x += 1;
      return v;
    };
    // All zeros is valid in both roles: shift 0 as a trace, and orientation 0 for each shift as an
    // orientation table. The range check on shiftOri therefore passes, and trouble could only
    // arise once the refresh starts writing.
    const Array trace0 = Array::int32s(6, 6, std::vector<std::int32_t>(36, 0));
    const auto zeros6 = [] { return Array::int32s(6, 6, std::vector<std::int32_t>(36, 0)); };
    const auto pair = [](Array first, Array second, bool column) {
      std::vector<Array> v;
      v.push_back(std::move(first));
      v.push_back(std::move(second));
      return Array::cell(column ? 2 : 1, column ? 1 : 2, std::move(v));
    };
    a[kNumOrient] = Array::scalar(2);
    a[kShiftReach] = Array::scalar(0);
    a[kIgnored] = Array::scalar(0);
    a[kSubsample] = Array::scalar(2);
    a[kNumElement] = Array::scalar(3);
    a[kNumSelected] = Array::scalar(0);
    // Far below any mean these maps can give, so all three steps run and the later ones search
    // after the trace has been rewritten.
    a[kStopThreshold] = Array::scalar(-1e9);
    a[kNumImage] = Array::scalar(1);
    a[kMapHeight] = Array::scalar(12);
    a[kMapWidth] = Array::scalar(12);
    a[kSum1] = pair(Array::singles(12, 12, s), Array::singles(12, 12, plus1(s)), false);
    a[kMax1] = pair(Array::singles(6, 6, m), Array::singles(6, 6, plus1(m)), false);
    a[kTrace] = pair(Array::sharing(trace0), zeros6(), false);
    a[kHalfSize] = Array::scalar(1);
    a[kInhibition] = cells(2, 2, [](std::size_t) { return filled(5, 5, 0.0f); });
    a[kSymbols] = cells(1, 2, [](std::size_t) { return filled(3, 3, 1.0f); });
    a[kTableSize] = Array::scalar(2);
    a[kLambda] = Array::singles(1, 2, {0, 1});
    a[kMean] = Array::singles(1, 2, {0, 100});
    a[kLogZ] = Array::singles(1, 2, {0, 1});
    for (int p = kOutOri; p <= kOutLogZ; ++p) a[p] = filled(1, 9, 99.0f);
    a[kTemplate] = filled(12, 12, 0.0f);
    a[kDrawings] = cells(1, 1, [](std::size_t) { return filled(12, 12, 0.0f); });
    a[kShiftRow] = pair(Array::int32s(36, 1, sr), Array::int32s(36, 1, sr), true);
    a[kShiftCol] = pair(Array::int32s(36, 1, sc), Array::int32s(36, 1, sc), true);
    // Both variants start from equal contents and differ only in whether the data is shared, so
    // any difference in the results must come from the sharing.
    a[kShiftOri] = pair(shared ? Array::sharing(trace0) : trace0.clone(), zeros6(), true);
  }
  CallResult run(const std::string& edition) const {
    std::vector<const mxArray*> list;
    for (int p = 1; p <= 30; ++p) list.push_back(a[p].get());
    return hostFor(edition).call("vx_JointOutline", list, 0);
  }
};

TEST(JointOutlineEntry, ShiftTablesSharingATraceMapAreReadAsPassed) {
  for (const std::string edition : {"edition64", "edition32"}) {
    // Built anew for each edition, because a run changes its maps and traces in place and would
    // give the next edition a different starting point.
    SharedTraceCall shared(true), separate(false);
    ASSERT_TRUE(succeeded(shared.run(edition))) << edition;
    ASSERT_TRUE(succeeded(separate.run(edition))) << edition;
    // Every array written in place holds what it holds with separate tables.
    for (int p = kNumSelected; p <= kDrawings; ++p) {
      EXPECT_TRUE(sameContents(shared.a[p].get(), separate.a[p].get()))
          << edition << " argument " << p;
    }
    EXPECT_EQ(doublesOf(shared.a[kNumSelected].get()), std::vector<double>{3});
    // The refresh did write shift indices into the trace, and the variable
    // sharing it sees them, as any variable sharing an in-place array does.
    const std::vector<std::int32_t> trace = int32sOf(cellOf(shared.a[kTrace].get(), 0));
    // With two orientations, an index above 1 is not a valid orientation. Finding one shows that
    // the trace really did receive values that would have been wrong as table entries, so the
    // equality checked above is not an accident of the data.
    EXPECT_GT(*std::max_element(trace.begin(), trace.end()), 1);
    EXPECT_EQ(int32sOf(cellOf(shared.a[kShiftOri].get(), 0)), trace);
  }
}

}  // namespace
}  // namespace vx::test
