// What a call may cost: calls whose results or working memory pass the
// memory budget are refused before anything is allocated, with the figures;
// maps of no elements finish at once, however long their other side.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"
#include "vx/parallel.hpp"

namespace vx::test {
namespace {

// Sets VX_MAX_BYTES for one scope of a test, then takes it away again.
class MemoryLimit {
 public:
  explicit MemoryLimit(const char* bytes) { setEnvironment("VX_MAX_BYTES", bytes); }
  ~MemoryLimit() { setEnvironment("VX_MAX_BYTES", nullptr); }
};

Array cellOf1(Array a) {
  std::vector<Array> v;
  v.push_back(std::move(a));
  return Array::cell(1, 1, std::move(v));
}

// n cells all holding one variable's data, as after repmat of one map.
Array sharedCells(std::size_t rows, std::size_t cols, const Array& a) {
  std::vector<Array> v;
  for (std::size_t m = 0; m < rows * cols; ++m) v.push_back(Array::sharing(a));
  return Array::cell(rows, cols, std::move(v));
}

Array record(std::size_t elements, float ori = 0) {
  std::vector<std::pair<std::string, Array>> fields;
  for (const char* name : {"selectedRow", "selectedCol", "selectedOri", "selectedScale",
                           "selectedLambda", "selectedLogZ"}) {
    const float value = std::string(name) == "selectedOri" ? ori : 0.0f;
    fields.emplace_back(name, Array::singles(elements, 1, std::vector<float>(elements, value)));
  }
  return Array::structure(std::move(fields));
}

struct Call {
  const char* name;
  std::function<CallResult()> run;
};

CallResult call(const char* module, const std::vector<Array>& args, int results) {
  std::vector<const mxArray*> list;
  for (const Array& a : args) list.push_back(a.get());
  return defaultHost().call(module, list, results);
}

template <typename... A>
std::vector<Array> arrays(A&&... a) {
  std::vector<Array> v;
  (v.push_back(std::forward<A>(a)), ...);
  return v;
}

TEST(MemoryBudget, CallsThatWouldAmplifyTinyInputsAreRefusedWithTheirFigures) {
  const MemoryLimit limit("1e9");
  struct Case {
    Call call;
    std::string needs;
  };
  const Array one = Array::singles(1, 1, {1});
  std::vector<Case> cases;
  // Shift tables of 2e9 + 1 entries from a 1 x 1 map: the orientation's
  // table with its shifts placed for the loops (88 GB) and the table's copy
  // in the results (24 GB).
  cases.push_back({{"vx_PeakPool",
                    [&] {
                      return call("vx_PeakPool",
                                  arrays(Array::scalar(1), cellOf1(one.clone()), Array::scalar(1e9),
                                         Array::scalar(0), Array::scalar(1)),
                                  5);
                    }},
                   // A placed shift holds a pointer: 4 bytes less per entry on a 32-bit host.
                   sizeof(void*) == 8 ? "needs 112.0 GB" : "needs 104.0 GB"});
  // 46001^2 shifts from shiftRange 23000 at step 1: the table, its result
  // and the packing, 8 bytes a shift each.
  cases.push_back({{"vx_BestMatch",
                    [&] {
                      return call(
                          "vx_BestMatch",
                          arrays(cellOf1(Array::int32s(1, 1, {0})), cellOf1(one.clone()),
                                 Array::scalar(23000), Array::int32s(1, 1, {1}), Array::scalar(1)),
                          5);
                    }},
                   "needs 50.8 GB"});
  // 10000 templates without elements on a 1000 x 1000 map: 10000 SUM2
  // maps, summed where they are returned.
  cases.push_back({{"vx_MatchScore",
                    [&] {
                      std::vector<Array> records;
                      for (int t = 0; t < 10000; ++t) records.push_back(record(0));
                      return call("vx_MatchScore",
                                  arrays(Array::scalar(1),
                                         cellOf1(Array::zeros(mxSINGLE_CLASS, 1000, 1000)),
                                         Array::cell(10000, 1, std::move(records)),
                                         Array::scalar(1), Array::scalar(0)),
                                  1);
                    }},
                   "needs 40.0 GB"});
  // 100 x 100 patches of 1000 x 1000 from 10000 cells of one 1 x 1 map.
  cases.push_back({{"vx_PatchCut",
                    [&] {
                      const Array table = Array::zeros(mxSINGLE_CLASS, 1000, 1000);
                      return call(
                          "vx_PatchCut",
                          arrays(sharedCells(100, 100, one), Array::scalar(0), Array::scalar(0),
                                 Array::scalar(0), Array::scalar(0), Array::scalar(1),
                                 table.clone(), table.clone(), Array::scalar(100),
                                 Array::scalar(100), Array::scalar(1000), Array::scalar(1000)),
                          1);
                    }},
                   "needs 80.0 GB"});
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const CallResult r = c.call.run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(failedWith(
        r,
        std::string(c.call.name) + ": " + c.needs +
            " of results and working memory; the limit is 1.0 GB; set VX_MAX_BYTES to change it"))
        << c.call.name;
    EXPECT_LT(seconds, 5.0) << c.call.name;
  }
}

TEST(MemoryBudget, TheLimitIsInclusiveAndSettingsThatHoldNoNumberAreErrors) {
  // Eight values of 4 bytes per element: buffers and results of the warp.
  const auto warp = [] {
    const Array e = Array::singles(10, 1, std::vector<float>(10, 1));
    return call("vx_ShapeWarp",
                arrays(Array::scalar(0), Array::scalar(1), Array::scalar(1), Array::scalar(0),
                       e.clone(), e.clone(), e.clone(), e.clone(), Array::scalar(8)),
                4);
  };
  {
    const MemoryLimit limit("320");
    EXPECT_TRUE(succeeded(warp()));
  }
  {
    const MemoryLimit limit("319");
    EXPECT_TRUE(failedWith(warp(),
                           "vx_ShapeWarp: needs 320 bytes of results and working memory; the limit "
                           "is 319 bytes; set VX_MAX_BYTES to change it"));
  }
  for (const char* bad : {"lots", "-1", "12 GB", "inf"}) {
    const MemoryLimit limit(bad);
    EXPECT_TRUE(failedWith(warp(), std::string("VX_MAX_BYTES is \"") + bad +
                                       "\": expected a number of bytes, such as 2e9"))
        << bad;
  }
  // The thread count likewise, in a module that uses threads.
  const auto pool = [] {
    return call("vx_PeakPool",
                arrays(Array::scalar(1), cellOf1(Array::zeros(mxSINGLE_CLASS, 8, 8)),
                       Array::scalar(1), Array::scalar(0), Array::scalar(1)),
                5);
  };
  for (const char* bad : {"abc", "0", "-2", "4x", "1025", "12345678901234567890"}) {
    setEnvironment("VX_NUM_THREADS", bad);
    const CallResult r = pool();
    EXPECT_TRUE(failedWith(r, std::string("VX_NUM_THREADS is \"") + bad +
                                  "\": expected a whole number of threads from 1 to 1024"))
        << bad;
    EXPECT_EQ(r.identifier, "vx:vx_PeakPool:argument") << bad;
  }
  for (const char* good : {"1", " 3", "1024", ""}) {
    setEnvironment("VX_NUM_THREADS", good);
    EXPECT_TRUE(succeeded(pool())) << good;
  }
  setEnvironment("VX_NUM_THREADS", nullptr);
  // And the instruction path: each one the CPU has, and no other.
  for (const InstructionSet path :
       {InstructionSet::kBaseline, InstructionSet::kAvx2, InstructionSet::kAvx512}) {
    const char* name = instructionSetName(path);
    setEnvironment("VX_SIMD", name);
    const CallResult r = pool();
    if (cpuHas(path)) {
      EXPECT_TRUE(succeeded(r)) << name;
    } else {
      EXPECT_TRUE(failedWith(r, std::string("VX_SIMD is \"") + name + "\": this CPU has no " +
                                    name + " (its best path is " +
                                    instructionSetName(bestInstructionSet()) + ")"))
          << name;
      EXPECT_EQ(r.identifier, "vx:vx_PeakPool:argument") << name;
    }
  }
  setEnvironment("VX_SIMD", "sse3");
  const CallResult unknown = pool();
  EXPECT_NE(unknown.error.find("VX_SIMD is \"sse3\": expected sse2, avx2 or avx512"),
            std::string::npos)
      << unknown.error;
  EXPECT_EQ(unknown.identifier, "vx:vx_PeakPool:argument");
  setEnvironment("VX_SIMD", "");
  EXPECT_TRUE(succeeded(pool()));
  setEnvironment("VX_SIMD", nullptr);
  EXPECT_TRUE(succeeded(warp()));  // unset again: the default budget
}

// One side 2147483647, the other 0: no element, so nothing to compute.
TEST(MemoryBudget, MapsOfNoElementsFinishAtOnce) {
  const Array empty = Array::zeros(mxSINGLE_CLASS, 0, 2147483647);
  const std::vector<Call> calls = {
      {"vx_MatchScore",
       [&] {
         return call("vx_MatchScore",
                     arrays(Array::scalar(1), cellOf1(empty.clone()), cellOf1(record(1000)),
                            Array::scalar(1), Array::scalar(0)),
                     1);
       }},
      {"vx_BestMatch",
       [&] {
         return call("vx_BestMatch",
                     arrays(cellOf1(Array::int32s(1, 1, {0})), cellOf1(empty.clone()),
                            Array::scalar(100), Array::int32s(1, 1, {1}), Array::scalar(1)),
                     5);
       }},
      {"vx_PeakPool",
       [&] {
         return call("vx_PeakPool",
                     arrays(Array::scalar(1), cellOf1(empty.clone()), Array::scalar(1000),
                            Array::scalar(0), Array::scalar(1)),
                     2);
       }},
      {"vx_JointOutline",
       [&] {
         const Array oneCell = cellOf1(empty.clone());
         const Array shift = cellOf1(Array::int32s(1, 1, {0}));
         const Array table = Array::singles(1, 1, {0});
         return call(
             "vx_JointOutline",
             arrays(Array::scalar(1), Array::scalar(0), Array::scalar(0), Array::scalar(1),
                    Array::scalar(3), Array::scalar(0), Array::scalar(-1e9), Array::scalar(1),
                    Array::scalar(0), Array::scalar(2147483647), oneCell.clone(), oneCell.clone(),
                    cellOf1(Array::zeros(mxINT32_CLASS, 0, 2147483647)), Array::scalar(0),
                    cellOf1(Array::singles(1, 1, {0})), cellOf1(Array::singles(1, 1, {1})),
                    Array::scalar(1), table.clone(), table.clone(), table.clone(),
                    Array::singles(1, 3, {9, 9, 9}), Array::singles(1, 3, {9, 9, 9}),
                    Array::singles(1, 3, {9, 9, 9}), Array::singles(1, 3, {9, 9, 9}),
                    Array::singles(1, 3, {9, 9, 9}), empty.clone(), oneCell.clone(), shift.clone(),
                    shift.clone(), shift.clone()),
             0);
       }},
  };
  for (const Call& c : calls) {
    const auto start = std::chrono::steady_clock::now();
    const CallResult r = c.run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(succeeded(r)) << c.name;
    EXPECT_LT(seconds, 5.0) << c.name;
  }
}

// An empty interior leaves the maps alone: the call holds no working memory,
// so a budget of 100 bytes takes it, whatever the maps' size. A 4 x 4 map
// with an interior needs its sum and integral maps, and is refused.
TEST(MemoryBudget, AnEmptyInteriorNeedsNoWorkingMemory) {
  const MemoryLimit limit("100");
  struct Case {
    double height, width, margin;
    Array map;
    std::string refusal;  // empty: the call succeeds
  };
  const std::vector<float> ones(16, 1.0f);
  std::vector<Case> cases;
  cases.push_back({0, 2147483647, 1, Array::zeros(mxSINGLE_CLASS, 0, 0), ""});
  cases.push_back({2147483647, 0, 1, Array::zeros(mxSINGLE_CLASS, 0, 0), ""});
  cases.push_back({0, 2147483647, 0, Array::zeros(mxSINGLE_CLASS, 0, 2147483647), ""});
  cases.push_back({4, 4, 2, Array::singles(4, 4, ones), ""});
  // The sum map (16), the integral map (25) and two interior columns' largest means.
  cases.push_back({4, 4, 1, Array::singles(4, 4, ones),
                   "vx_RegionBalance: needs 172 bytes of results and working memory; the limit is "
                   "100 bytes; set VX_MAX_BYTES to change it"});
  for (const char* edition : {"edition64", "edition32"}) {
    for (const Case& c : cases) {
      const Array height = Array::scalar(c.height), width = Array::scalar(c.width);
      const Array one = Array::scalar(1), zero = Array::scalar(0), margin = Array::scalar(c.margin);
      const Array maps = cellOf1(c.map.clone());
      const CallResult r = hostFor(edition).call(
          "vx_RegionBalance", {&height, &width, &one, &margin, &zero, &zero, &maps, &one}, 0);
      const std::string what = std::string(edition) + " " + std::to_string(c.height) + " x " +
                               std::to_string(c.width) + ", margin " + std::to_string(c.margin);
      if (c.refusal.empty()) {
        EXPECT_TRUE(succeeded(r)) << what;
        EXPECT_TRUE(sameContents(cellOf(maps.get(), 0), c.map.get())) << what;
      } else {
        EXPECT_TRUE(failedWith(r, c.refusal)) << what;
      }
    }
  }
}

}  // namespace
}  // namespace vx::test
