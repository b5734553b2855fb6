/*
 * Calls vx_MatchScore through the test host, with host arrays as arguments, and judges it by what
 * a caller sees: the result cells, the error text and the console output. The helpers build
 * template records and MAX1 maps, and score turns them into one call whose CallResult each test
 * inspects. The first tests pin down how arguments are read and converted; the later ones pin down
 * which inputs end the call, with which message, and which message wins when two apply. The last
 * one compares the inputs with copies taken before the call.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vx::test {
namespace {

// Each field takes its length from its own vector, so a test can build a record whose fields
// disagree in length. Values are stored as singles, in n x 1 columns.
Array record(std::vector<float> row, std::vector<float> col, std::vector<float> ori,
             std::vector<float> scale, std::vector<float> lambda, std::vector<float> logZ) {
  const auto column = [](std::vector<float> v) { return Array::singles(v.size(), 1, v); };
  std::vector<std::pair<std::string, Array>> fields;
  fields.emplace_back("selectedRow", column(row));
  fields.emplace_back("selectedCol", column(col));
  fields.emplace_back("selectedOri", column(ori));
  fields.emplace_back("selectedScale", column(scale));
  fields.emplace_back("selectedLambda", column(lambda));
  fields.emplace_back("selectedLogZ", column(logZ));
  return Array::structure(std::move(fields));
}

// With lambda 1, logZ 0 and position (0, 0), the term is m1 * 1 - 0 - offset. At subsample 1 and
// offset 0 the SUM2 map therefore equals the MAX1 map that ori selects, which lets tests use the
// input map as the expected result.
Array unitRecord(float ori = 0) { return record({0}, {0}, {ori}, {0}, {1}, {0}); }

CallResult score(const Array& numOrient, const Array& maps, const Array& templates, double sub,
                 double offset) {
  const Array s = Array::scalar(sub), o = Array::scalar(offset);
  return defaultHost().call("vx_MatchScore", {&numOrient, &maps, &templates, &s, &o}, 1);
}

// The second argument of randomSingles changes with the map, so that the maps differ and a result
// read from the wrong one shows up.
Array max1(std::size_t cells, std::size_t h, std::size_t w) {
  std::vector<std::vector<float>> values;
  for (std::size_t m = 0; m < cells; ++m)
    values.push_back(randomSingles(h * w, 5 + static_cast<std::uint32_t>(m), 0, 1));
  return singleMapCells(cells, 1, h, w, values);
}

TEST(MatchScoreEntry, ColumnResultWhateverTheTemplateShape) {
  const Array maps = max1(2, 5, 4);
  std::vector<Array> records;
  // Orientation alternates 0, 1, 0, 1, 0, 1, so template 3 reads map 1 + 0 * numOrient = 1.
  for (int t = 0; t < 6; ++t) records.push_back(unitRecord(static_cast<float>(t % 2)));
  const Array templates = Array::cell(2, 3, std::move(records));
  // Scale 0 cancels numOrient in the map index, so the equality below rests on the subsample: only
  // when 1.5 becomes 1 do the anchors cover all 5 x 4 cells one to one.
  const CallResult r = score(Array::scalar(2.9), maps, templates, 1.5, 0);
  ASSERT_TRUE(succeeded(r));
  const mxArray* sum2 = r.results[0].get();
  ASSERT_EQ(rowsOf(sum2), 6u);
  ASSERT_EQ(colsOf(sum2), 1u);
  // Template 3 reads orientation 1 with numOrient read as 2 and subsample 1.
  EXPECT_EQ(singlesOf(cellOf(sum2, 3)), singlesOf(cellOf(maps.get(), 1)));
  EXPECT_EQ(classOf(cellOf(sum2, 0)), mxSINGLE_CLASS);
}

TEST(MatchScoreEntry, ElementOffsetIsReadThroughSingle) {
  const Array maps = max1(1, 2, 2);
  std::vector<Array> one;
  one.push_back(unitRecord());
  const Array templates = Array::cell(1, 1, std::move(one));
  const CallResult r = score(Array::scalar(1), maps, templates, 1, 0.1);
  ASSERT_TRUE(succeeded(r));
  const auto m = singlesOf(cellOf(maps.get(), 0));
  const auto s = singlesOf(cellOf(r.results[0].get(), 0));
  // With lambda 1 and logZ 0 only the subtraction can round, so exact equality is expected. The
  // literal must be 0.1f: the double 0.1 is a slightly different number and could give another
  // last bit.
  for (std::size_t i = 0; i < m.size(); ++i) EXPECT_EQ(s[i], ((m[i] * 1.0f) - 0.0f) - 0.1f);
}

TEST(MatchScoreEntry, MapIndexBeyond32BitsInItsPartsStillNamesItsMap) {
  // trunc(ori) + trunc(scale) * numOrient = -2^31 + 2 * 2^30 = 0, though
  // the product alone is 2^31: the same map as orientation 0, scale 0.
  const Array maps = max1(1, 3, 2);
  const auto one = [](Array r) {
    std::vector<Array> v;
    // Pushing moves the Array in; an initializer list would have to copy it.
    v.push_back(std::move(r));
    return Array::cell(1, 1, std::move(v));
  };
  // -2^31 is exact in a float and is the lowest 32-bit integer, so the orientation still truncates
  // to a valid value and only the product leaves the 32-bit range.
  const CallResult far = score(Array::scalar(1073741824), maps,
                               one(record({0}, {0}, {-2147483648.0f}, {2}, {1}, {0})), 1, 0);
  const CallResult near = score(Array::scalar(1), maps, one(unitRecord()), 1, 0);
  ASSERT_TRUE(succeeded(far));
  ASSERT_TRUE(succeeded(near));
  EXPECT_TRUE(sameContents(far.results[0].get(), near.results[0].get()));
}

// The other fields are doubles holding 99, which a record with an element could not use: the
// fields must be single, and index 99 + 99 * 1 = 198 names none of the one map given. A
// selectedRow of length 0 must settle the matter before they are looked at, leaving a 3 x 3 map of
// zeros.
TEST(MatchScoreEntry, EmptySelectedRowMeansNoElementsWhateverTheOtherFields) {
  std::vector<std::pair<std::string, Array>> fields;
  fields.emplace_back("selectedRow", Array::doubles(0, 0, {}));
  for (const char* name :
       {"selectedCol", "selectedOri", "selectedScale", "selectedLambda", "selectedLogZ"})
    fields.emplace_back(name, Array::doubles(1, 1, {99}));
  std::vector<Array> one;
  one.push_back(Array::structure(std::move(fields)));
  const CallResult r =
      score(Array::scalar(1), max1(1, 3, 3), Array::cell(1, 1, std::move(one)), 1, 0);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(singlesOf(cellOf(r.results[0].get(), 0)), std::vector<float>(9, 0.0f));
}

TEST(MatchScoreEntry, GuardPrintsItsLineAndEndsTheCall) {
  std::vector<Array> one;
  one.push_back(record({0}, {0}, {0}, {0}, {2}, {1}));
  const Array templates = Array::cell(1, 1, std::move(one));
  // Row 0 holds 3, below the guard limit of 10000, and row 1 holds 10000.5, above it. The sum
  // reported there already includes the term: 10000.5 * 2 - 1 - 0 = 20000. The printed iRow=1
  // tells where the value was read, not the element's own row, which is 0.
  const Array maps = singleMapCells(1, 1, 2, 1, {{3.0f, 10000.5f}});
  const CallResult r = score(Array::scalar(1), maps, templates, 1, 0);
  EXPECT_TRUE(failedWith(r, "for debugging: stop now"));
  EXPECT_EQ(
      r.console,
      "s2value=20000.00, iOri=0,iScale=0,iRow=1,iCol=0,lambda=2.00, logZ=1.00, m1value=10000.50\n");
}

// The only element reads map 0, which is single; the double sits in map 1. The class test
// therefore has to cover maps that no template uses.
TEST(MatchScoreEntry, DoubleMapCellEndsTheCall) {
  std::vector<Array> cells;
  cells.push_back(Array::singles(1, 1, {1}));
  cells.push_back(Array::doubles(1, 1, {1}));
  std::vector<Array> one;
  one.push_back(unitRecord());
  EXPECT_TRUE(failedWith(score(Array::scalar(1), Array::cell(2, 1, std::move(cells)),
                               Array::cell(1, 1, std::move(one)), 1, 0),
                         "warning !! single precision required."));
}

// Two faults at once: a double map cell in argument 2 and a fault found
// while reading or by a safety check. The class message decides.
TEST(MatchScoreEntry, TwoFaultsAtOnceTheClassTestDecides) {
  const auto doubleMaps = [] {
    std::vector<Array> cells;
    cells.push_back(Array::singles(1, 1, {1}));
    cells.push_back(Array::doubles(1, 1, {1}));
    return Array::cell(2, 1, std::move(cells));
  };
  const auto templatesOf = [](Array a) {
    std::vector<Array> v;
    v.push_back(std::move(a));
    return Array::cell(1, 1, std::move(v));
  };
  struct Case {
    const char* what;
    double numOrient;
    Array templates;
    double sub;
  };
  std::vector<Case> cases;
  cases.push_back({"numOrient beyond 32 bits", 1e10, templatesOf(unitRecord()), 1});
  cases.push_back({"numOrient 0", 0, templatesOf(unitRecord()), 1});
  cases.push_back({"templates not a cell array", 1, unitRecord(), 1});
  cases.push_back({"a template that is no struct", 1, templatesOf(Array::scalar(1)), 1});
  // Index 7 + 0 * 1 = 7, while the two cells allow only 0 and 1.
  cases.push_back({"an element naming no map", 1, templatesOf(unitRecord(7)), 1});
  cases.push_back({"subsample beyond 32 bits", 1, templatesOf(unitRecord()), -1e10});
  for (const Case& c : cases) {
    EXPECT_TRUE(failedWith(score(Array::scalar(c.numOrient), doubleMaps(), c.templates, c.sub, 0),
                           "warning !! single precision required."))
        << c.what;
  }
}

// Each case breaks one rule and lists fragments that must all occur in the error text, so the
// wording around them may change freely.
TEST(MatchScoreEntry, SafetyErrorsBeforeAnyResult) {
  const Array maps = max1(2, 4, 4);
  const auto cellOfOne = [](Array a) {
    std::vector<Array> v;
    v.push_back(std::move(a));
    return Array::cell(1, 1, std::move(v));
  };
  struct Case {
    std::string what;
    Array templates;
    double numOrient, sub;
    std::vector<std::string> parts;
  };
  std::vector<Case> cases;
  cases.push_back({"not a struct",
                   cellOfOne(Array::scalar(1)),
                   2,
                   1,
                   {"argument 3 (templates)", "a struct in cell 0"}});
  cases.push_back({"empty cell",
                   Array::cell(1, 1,
                               [] {
                                 // One default-constructed Array gives a cell that exists but was
                                 // never filled, unlike a cell array of size 0.
                                 std::vector<Array> v(1);
                                 return v;
                               }()),
                   2,
                   1,
                   {"an empty cell"}});
  {
    std::vector<std::pair<std::string, Array>> fields;
    fields.emplace_back("selectedRow", Array::singles(1, 1, {0}));
    // Only selectedRow is present, and the message has to name selectedCol among the five that are
    // absent.
    cases.push_back({"missing field",
                     cellOfOne(Array::structure(std::move(fields))),
                     2,
                     1,
                     {"selectedCol", "no such field"}});
  }
  cases.push_back({"double field",
                   cellOfOne([] {
                     std::vector<std::pair<std::string, Array>> f;
                     for (const char* n : {"selectedRow", "selectedCol", "selectedOri",
                                           "selectedScale", "selectedLambda"})
                       f.emplace_back(n, Array::singles(1, 1, {0}));
                     f.emplace_back("selectedLogZ", Array::doubles(1, 1, {0}));
                     return Array::structure(std::move(f));
                   }()),
                   2,
                   1,
                   {"a single field selectedLogZ", "double"}});
  // The length of selectedRow sets the element count, here 2, and selectedOri alone falls short
  // with 1.
  cases.push_back({"short field",
                   cellOfOne(record({0, 1}, {0, 1}, {0}, {0, 0}, {1, 1}, {0, 0})),
                   2,
                   1,
                   {"selectedOri", "at least 2 elements"}});
  // Scale 1 with numOrient 2 gives index 0 + 1 * 2 = 2, one past the last of the two maps.
  cases.push_back({"no such map",
                   cellOfOne(record({0}, {0}, {0}, {1}, {1}, {0})),
                   2,
                   1,
                   {"to name a map", "0..1"}});
  // The limit applies after truncation: 0.5 becomes 0, which is below 1.
  cases.push_back(
      {"numOrient 0", cellOfOne(unitRecord()), 0.5, 1, {"argument 1 (numOrient)", "at least 1"}});
  cases.push_back(
      {"subsample 0", cellOfOne(unitRecord()), 2, 0, {"argument 4 (subsample)", "at least 1"}});
  for (const Case& c : cases) {
    const CallResult r = score(Array::scalar(c.numOrient), maps, c.templates, c.sub, 0);
    // ASSERT ends the whole test at the first case that unexpectedly succeeds, since its error
    // text would mean nothing to the search below.
    ASSERT_FALSE(r.ok) << c.what;
    for (const auto& part : c.parts)
      EXPECT_NE(r.error.find(part), std::string::npos) << c.what << ": " << r.error;
  }
  std::vector<Array> unequal;
  unequal.push_back(Array::singles(2, 2, {1, 2, 3, 4}));
  unequal.push_back(Array::singles(1, 1, {1}));
  // The message asks for 1 x 1, the size of cell 1, and points at cell 0, which is 2 x 2. The size
  // the maps must share is thus not taken from the first cell.
  EXPECT_TRUE(failedMentioning(
      score(Array::scalar(1), Array::cell(1, 2, std::move(unequal)), cellOfOne(unitRecord()), 1, 0),
      {"argument 2 (max1Maps)", "a 1 x 1 array in cell 0"}));
}

TEST(MatchScoreEntry, ArgumentsAreNotChanged) {
  const Array maps = max1(1, 4, 4);
  std::vector<Array> one;
  // The elements reach one row or one column past the 4 x 4 map at its edge anchors, so the call
  // takes both the inside and the outside steps.
  one.push_back(record({0, 1}, {1, 0}, {0, 0}, {0, 0}, {1, 2}, {0.5f, 0.25f}));
  const Array templates = Array::cell(1, 1, std::move(one));
  const Array mapsBefore = maps.clone(), templatesBefore = templates.clone();
  ASSERT_TRUE(succeeded(score(Array::scalar(1), maps, templates, 1, 0.5)));
  EXPECT_TRUE(sameContents(maps.get(), mapsBefore.get()));
  EXPECT_TRUE(sameContents(templates.get(), templatesBefore.get()));
}

}  // namespace
}  // namespace vx::test
