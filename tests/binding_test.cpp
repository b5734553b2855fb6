// The binding layer's readers and checks, on arrays of our own host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "vx/binding.hpp"
#include "vx/host.hpp"
#include "vx/run_settings.hpp"

namespace vx {
namespace {

// An argument of a module under test; only its position and name reach the messages.
Argument arg(int position, const char* name) {
  return {position, name, Read::kReal, Access::kReadOnly, ""};
}

// One input and what each of the three int32 readers must give for it; the single and real readers
// are checked against the input itself.
struct Reading {
  double value;
  std::int32_t rounded, truncated, singleTruncated;
};

TEST(Binding, ScalarReaders) {
  // Halves round upward, not away from zero: 2.5 gives 3 but -2.5 gives -2. Truncation drops the
  // fraction toward zero. The value 3.99999999 separates the two truncating readers: singles just
  // below 4 are about 2.4e-7 apart, so it becomes 4 in single before the fraction is cut, while
  // the double truncates to 3.
  const std::vector<Reading> cases = {
      {2.5, 3, 2, 2},
      {-2.5, -2, -2, -2},
      {1.49, 1, 1, 1},
      {-0.5, 0, 0, 0},
      {0.5, 1, 0, 0},
      {2.9, 3, 2, 2},
      {-2.9, -3, -2, -2},
      {3.99999999, 4, 3, 4},
      {16.7, 17, 16, 16},
      {-2147483648.0, std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()}};
  for (const Reading& c : cases) {
    // args holds a bare pointer, so the array stays in a named object for as long as the entry
    // reads it.
    const Array a = Array::scalar(c.value);
    const mxArray* args[] = {a.get()};
    const Entry entry("vx_Test", 0, nullptr, 1, args);
    EXPECT_EQ(entry.rounded(arg(1, "x")), c.rounded) << c.value;
    EXPECT_EQ(entry.truncated(arg(1, "x")), c.truncated) << c.value;
    EXPECT_EQ(entry.singleTruncated(arg(1, "x")), c.singleTruncated) << c.value;
    EXPECT_EQ(entry.single(arg(1, "x")), static_cast<float>(c.value));
    EXPECT_EQ(entry.real(arg(1, "x")), c.value);
  }
}

// VX_SIMD names a path the CPU has, or the call ends: a path beyond the
// CPU's best (as on a CPU without AVX-512 or AVX2), or a name of none.
TEST(Binding, InstructionPathsAreTakenOnlyWhereTheCpuHasThem) {
  using Set = InstructionSet;
  // The best path is passed in rather than detected, so refusals for lesser CPUs can be tested on
  // whatever machine runs the test.
  struct Case {
    const char* name;
    Set best;
    Set path;
  };
  const std::vector<Case> taken = {{"sse2", Set::kBaseline, Set::kBaseline},
                                   {"sse2", Set::kAvx512, Set::kBaseline},
                                   {"avx2", Set::kAvx2, Set::kAvx2},
                                   {"avx2", Set::kAvx512, Set::kAvx2},
                                   {"avx512", Set::kAvx512, Set::kAvx512}};
  for (const Case& c : taken) {
    EXPECT_EQ(namedInstructionSet(c.name, c.best), c.path) << c.name;
  }
  struct Refused {
    const char* name;
    Set best;
    const char* text;
  };
  // There are two refusals with different texts: a known name above the best path, and a name that
  // is not on the list. Names match exactly, so AVX2 in capitals is refused even where the best
  // path is avx512, and avx is not taken as short for avx2.
  const std::vector<Refused> refused = {
      {"avx512", Set::kAvx2,
       "VX_SIMD is \"avx512\": this CPU has no avx512 (its best path is avx2)"},
      {"avx512", Set::kBaseline,
       "VX_SIMD is \"avx512\": this CPU has no avx512 (its best path is sse2)"},
      {"avx2", Set::kBaseline, "VX_SIMD is \"avx2\": this CPU has no avx2 (its best path is sse2)"},
      {"AVX2", Set::kAvx512,
       "VX_SIMD is \"AVX2\": expected sse2, avx2 or avx512 (this CPU's best path is avx512)"},
      {"avx", Set::kAvx2,
       "VX_SIMD is \"avx\": expected sse2, avx2 or avx512 (this CPU's best path is avx2)"}};
  for (const Refused& c : refused) {
    try {
      namedInstructionSet(c.name, c.best);
      // ADD_FAILURE records that the name was taken and lets the loop go on to the next one, where
      // FAIL would leave the test.
      ADD_FAILURE() << c.name << " taken";
    } catch (const EntryFailure& f) {
      EXPECT_EQ(f.kind(), ErrorKind::kArgument) << c.name;
      EXPECT_STREQ(f.what(), c.text);
    }
  }
}

TEST(Binding, ValuesThatFitNoInt32EndTheCallWithTheirValue) {
  // 1e10 and -3e9 lie outside -2147483648 to 2147483647, and NaN and infinity have no integer
  // value. Converting such a double to int32 is undefined in C++, so a reader has to refuse before
  // it converts.
  for (double bad : {std::nan(""), 1e10, -3e9, std::numeric_limits<double>::infinity()}) {
    const Array a = Array::scalar(bad);
    const mxArray* args[] = {a.get()};
    const Entry entry("vx_Test", 0, nullptr, 1, args);
    EXPECT_THROW(entry.rounded(arg(1, "x")), EntryFailure) << bad;
    EXPECT_THROW(entry.truncated(arg(1, "x")), EntryFailure) << bad;
    EXPECT_THROW(entry.singleTruncated(arg(1, "x")), EntryFailure) << bad;
  }
  // The loop above checks just the type thrown; this case pins the whole text, with the argument's
  // name and the value written out in full.
  const Array big = Array::scalar(1e10);
  const mxArray* args[] = {big.get()};
  try {
    Entry("vx_Test", 0, nullptr, 1, args).truncated(arg(1, "subsample"));
    FAIL();
  } catch (const EntryFailure& f) {
    EXPECT_STREQ(f.what(),
                 "vx_Test: argument 1 (subsample): expected a number that truncates into the "
                 "signed 32-bit range, found 10000000000.");
  }
}

TEST(Binding, HostSizesBeyondSigned32BitsAreRefused) {
  // The limit itself passes; the next count, 2147483648, is the first one refused.
  EXPECT_EQ(checkedCount(2147483647u, "vx_Test", "a row count"), 2147483647);
  try {
    // The 1 is widened before the shift because 2^31 does not fit a signed 32-bit int.
    checkedCount(static_cast<std::size_t>(1) << 31, "vx_Test", "a row count");
    FAIL();
  } catch (const EntryFailure& f) {
    EXPECT_STREQ(
        f.what(),
        "vx_Test: a row count is 2147483648, more than the largest signed 32-bit count 2147483647");
  }
}

TEST(Binding, ArraySizesBeyondSigned32BitsNameTheArgument) {
  // 2^31 rows and no columns: no data, but a row count that does not fit.
  const Array tall = Array::zeros(mxSINGLE_CLASS, std::size_t{1} << 31, 0);
  const mxArray* args[] = {tall.get()};
  const Entry entry("vx_Test", 0, nullptr, 1, args);
  // Each count is checked when it is asked for, not when the entry is made. The columns and the
  // product 2^31 x 0 are both 0 and fit, so this array is refused just for its rows. An element
  // count that fits therefore says nothing about the rows.
  EXPECT_EQ(entry.colsOf(arg(1, "maps"), tall.get()), 0);
  EXPECT_EQ(entry.elementsOf(arg(1, "maps"), tall.get()), 0);
  try {
    entry.rowsOf(arg(1, "maps"), tall.get());
    FAIL();
  } catch (const EntryFailure& f) {
    EXPECT_STREQ(f.what(),
                 "vx_Test: argument 1 (maps): expected at most 2147483647 rows (a signed 32-bit "
                 "count), found 2147483648 rows.");
  }
}

TEST(Binding, ClassTestsUseTheFixedTextAndSkipEmptyCells) {
  const Array d = Array::scalar(1);
  // testClass is handed the array itself, so the entry needs no arguments, and the expected text
  // names neither the module nor a position.
  const Entry entry("vx_Test", 0, nullptr, 0, nullptr);
  try {
    entry.testClass(d.get(), mxSINGLE_CLASS, ClassMessage::kSingleSrc);
    FAIL();
  } catch (const EntryFailure& f) {
    EXPECT_STREQ(f.what(), "warning !! single precision required. src");
  }
  // An empty cell arrives as a null pointer and has no class to compare, so it must pass.
  EXPECT_NO_THROW(entry.testClass(nullptr, mxSINGLE_CLASS, ClassMessage::kSingle));
}

TEST(Binding, ScalarsComeOnlyFromNonEmptyNumericOrLogicalArrays) {
  // An array that no scalar reader may accept, and the words the message must use for it.
  struct Bad {
    Array array;
    const char* found;
  };
  std::vector<Bad> bad;
  bad.push_back({Array::doubles(0, 0, {}), "a 0 x 0 double array"});
  bad.push_back({Array::zeros(mxSINGLE_CLASS, 1, 0), "a 1 x 0 single array"});
  bad.push_back({Array::cell(1, 1,
                             [] {
                               // The vector is filled by push_back because a braced list would
                               // copy its elements instead of moving them.
                               std::vector<Array> v;
                               v.push_back(Array::scalar(2));
                               return v;
                             }()),
                 "a 1 x 1 cell array"});
  std::vector<std::pair<std::string, Array>> fields;
  fields.emplace_back("n", Array::scalar(2));
  bad.push_back({Array::structure(std::move(fields)), "a 1 x 1 struct"});
  for (const Bad& b : bad) {
    const mxArray* args[] = {b.array.get()};
    const Entry entry("vx_Test", 0, nullptr, 1, args);
    // Five readers over four arrays must give the same text, so the refusal may not depend on the
    // reader used. The cell and the struct both hold the number 2, which must not be read through
    // its container.
    for (int reader = 0; reader < 5; ++reader) {
      try {
        switch (reader) {
          case 0:
            entry.real(arg(1, "numOrient"));
            break;
          case 1:
            entry.rounded(arg(1, "numOrient"));
            break;
          case 2:
            entry.truncated(arg(1, "numOrient"));
            break;
          case 3:
            entry.single(arg(1, "numOrient"));
            break;
          default:
            entry.singleTruncated(arg(1, "numOrient"));
            break;
        }
        ADD_FAILURE() << b.found << " was read by reader " << reader;
      } catch (const EntryFailure& f) {
        EXPECT_EQ(f.kind(), ErrorKind::kArgument);
        EXPECT_EQ(std::string(f.what()),
                  std::string("vx_Test: argument 1 (numOrient): expected a real "
                              "number, found ") +
                      b.found + ".");
      }
    }
  }
  // A logical reads as 0 or 1, an integer class as its value, a longer array as its first element.
  Array yes = Array::zeros(mxLOGICAL_CLASS, 1, 1);
  *static_cast<unsigned char*>(mxGetData(yes.get())) = 1;
  const Array ints = Array::int32s(1, 2, {7, 9});
  const mxArray* args[] = {yes.get(), ints.get()};
  const Entry entry("vx_Test", 0, nullptr, 2, args);
  EXPECT_EQ(entry.truncated(arg(1, "flag")), 1);
  EXPECT_EQ(entry.rounded(arg(2, "n")), 7);
}

TEST(Binding, MissingArgumentsAreCountedInWords) {
  const Array one = Array::scalar(1);
  // Two valid pointers are present whatever the count, so it is the count given to the entry, not
  // the length of args, that decides which arguments exist. Argument 3 lies beyond all three
  // counts.
  const mxArray* args[] = {one.get(), one.get()};
  for (int given : {0, 1, 2}) {
    try {
      Entry("vx_Test", 0, nullptr, given, args).real(arg(3, "subsample"));
      FAIL();
    } catch (const EntryFailure& f) {
      // Indexed by the count given: the noun is singular for 1 and plural for 0 and 2.
      const std::vector<const char*> counts = {"only 0 arguments", "only 1 argument",
                                               "only 2 arguments"};
      EXPECT_EQ(std::string(f.what()),
                std::string("vx_Test: argument 3 (subsample): expected an argument, found ") +
                    counts[static_cast<std::size_t>(given)] + ".");
    }
  }
}

TEST(Binding, DescriptionsForMessages) {
  EXPECT_EQ(describe(nullptr), "an empty cell");
  EXPECT_EQ(describe(Array::zeros(mxINT32_CLASS, 3, 4).get()), "a 3 x 4 int32 array");
  EXPECT_EQ(describe(Array::cell(2, 1,
                                 [] {
                                   // Two default-made arrays serve as unfilled cells; the expected
                                   // text gives the shape of the cell array and nothing about what
                                   // it holds.
                                   std::vector<Array> v(2);
                                   return v;
                                 }())
                         .get()),
            "a 2 x 1 cell array");
  // Every dimension of an array of more than two.
  const mwSize dims[3] = {30, 30, 2};
  EXPECT_EQ(describe(Array(mxCreateNumericArray(3, dims, mxSINGLE_CLASS, mxREAL)).get()),
            "a 30 x 30 x 2 single array");
  EXPECT_EQ(describe(Array(mxCreateCellArray(3, dims)).get()), "a 30 x 30 x 2 cell array");
}

TEST(Binding, NumbersInMessagesAreTheShortestTextThatReadsBack) {
  // Shortest is meant in significant digits, not characters: 1e10 is written out although 1e+10
  // takes less room, while 1e39 and 2^60 get an exponent. 2^60 is 1152921504606846976, yet sixteen
  // digits are enough to read it back.
  const std::vector<std::pair<double, const char*>> doubles = {{0.1, "0.1"},
                                                               {1e10, "10000000000"},
                                                               {1e39, "1e+39"},
                                                               {-2.5, "-2.5"},
                                                               {1.0 / 3.0, "0.3333333333333333"},
                                                               {0x1p60, "1.152921504606847e+18"},
                                                               {std::nan(""), "nan"}};
  for (const auto& [value, text] : doubles) EXPECT_EQ(numberText(value), text);
  // Singles need a conversion of their own: 0.1f widened to double would print as
  // 0.10000000149011612, and a third needs eight digits here against sixteen above.
  const std::vector<std::pair<float, const char*>> singles = {
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.33333334"},
      {16777216.0f, "16777216"},
      {std::numeric_limits<float>::infinity(), "inf"}};
  for (const auto& [value, text] : singles) EXPECT_EQ(numberText(value), text);
}

}  // namespace
}  // namespace vx
