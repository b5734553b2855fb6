// Complex and sparse arrays are refused wherever a module reads or writes
// data: their data is not the real, full values the modules work on, and a
// host may hand a module a converted copy, so that in-place results would be
// lost while the call reports success. Nothing is changed by the refusal.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace vx::test {
namespace {

Array oneCell(Array a) {
  std::vector<Array> v;
  v.push_back(std::move(a));
  return Array::cell(1, 1, std::move(v));
}

Array map4() { return Array::singles(4, 4, randomSingles(16, 3, 0.5f, 2.0f)); }

struct Case {
  const char* module;
  std::vector<Array> args;
  int results;
  std::function<void(std::vector<Array>&)> spoil;
  std::string message;
};

TEST(ArrayKinds, ComplexAndSparseArraysAreRefusedBeforeAnyChange) {
  const auto scalars = [](std::vector<double> values) {
    std::vector<Array> v;
    for (double x : values) v.push_back(Array::scalar(x));
    return v;
  };
  std::vector<Case> cases;
  {
    // vx_RegionBalance(4, 4, 1, 1, 0, 0, {map}, 0.5): the map written in place.
    std::vector<Array> a = scalars({4, 4, 1, 1, 0, 0});
    a.push_back(oneCell(map4()));
    a.push_back(Array::scalar(0.5));
    cases.push_back(
        {"vx_RegionBalance", std::move(a), 0,
         [](std::vector<Array>& a) { mxSetCell(a[6].get(), 0, map4().markComplex().release()); },
         "vx_RegionBalance: expected real, full arrays, found a complex 4 x 4 single array."});
  }
  {
    // vx_ValueBins(1, 1, {map}, 0, 4, 4, 0.25, 5, histogram, 1): a sparse histogram.
    std::vector<Array> a = scalars({1, 1});
    a.push_back(oneCell(map4()));
    for (double x : {0.0, 4.0, 4.0, 0.25, 5.0}) a.push_back(Array::scalar(x));
    a.push_back(Array::zeros(mxSINGLE_CLASS, 1, 5));
    a.push_back(Array::scalar(1));
    cases.push_back(
        {"vx_ValueBins", std::move(a), 0, [](std::vector<Array>& a) { a[8].markSparse(); },
         "vx_ValueBins: expected real, full arrays, found a sparse 1 x 5 single array."});
  }
  {
    // vx_PeakPool(1, {map}, 1, 0, 1) with a complex numOrient, then a sparse map.
    std::vector<Array> a;
    a.push_back(Array::scalar(1));
    a.push_back(oneCell(map4()));
    for (double x : {1.0, 0.0, 1.0}) a.push_back(Array::scalar(x));
    std::vector<Array> b;
    for (const Array& x : a) b.push_back(x.clone());
    cases.push_back(
        {"vx_PeakPool", std::move(a), 5, [](std::vector<Array>& a) { a[0].markComplex(); },
         "vx_PeakPool: argument 1 (numOrient): expected a real number, found a complex 1 x 1 "
         "double array."});
    cases.push_back(
        {"vx_PeakPool", std::move(b), 5,
         [](std::vector<Array>& a) { mxSetCell(a[1].get(), 0, map4().markSparse().release()); },
         "vx_PeakPool: argument 2 (sum1Maps): expected a real, full array, found a sparse 4 x 4 "
         "single array."});
  }
  for (Case& c : cases) {
    std::vector<const mxArray*> list;
    for (const Array& a : c.args) list.push_back(a.get());
    ASSERT_TRUE(succeeded(defaultHost().call(c.module, list, c.results)))
        << c.module;  // a fine call as made
    c.spoil(c.args);
    std::vector<Array> before;
    for (const Array& a : c.args) before.push_back(a.clone());
    EXPECT_TRUE(failedWith(defaultHost().call(c.module, list, c.results), c.message)) << c.module;
    for (std::size_t n = 0; n < c.args.size(); ++n) {
      EXPECT_TRUE(sameContents(c.args[n].get(), before[n].get()))
          << c.module << " argument " << n + 1;
    }
  }
}

}  // namespace
}  // namespace vx::test
