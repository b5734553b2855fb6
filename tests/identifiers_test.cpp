// Every module error carries an identifier vx:<module>:<kind>, delivered by
// our host with the unchanged text; one call of each kind, through the driver.
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vx::test {
namespace {

// Builds a template record of a single element at row 0 and column 0, with weight 1 in
// selectedLambda and zeros elsewhere, so the orientation is the one thing a caller chooses.
Array record(float ori) {
  std::vector<std::pair<std::string, Array>> fields;
  for (const char* name : {"selectedRow", "selectedCol", "selectedOri", "selectedScale",
                           "selectedLambda", "selectedLogZ"}) {
    const float value = std::string(name) == "selectedOri"      ? ori
                        : std::string(name) == "selectedLambda" ? 1.0f
                                                                : 0.0f;
    fields.emplace_back(name, Array::singles(1, 1, {value}));
  }
  return Array::structure(std::move(fields));
}

Array cells(std::vector<Array> contents) {
  // Read before the move. Argument evaluation order is not fixed, so calling size() inside the
  // call below could see a vector that is already emptied.
  const std::size_t n = contents.size();
  return Array::cell(1, n, std::move(contents));
}

// Moves each array into the vector. A braced initializer list would have to copy its elements.
template <typename... T>
std::vector<Array> list(T&&... arrays) {
  std::vector<Array> out;
  (out.push_back(std::forward<T>(arrays)), ...);
  return out;
}

// Owns the arguments of one failing call along with the error it must produce.
struct Case {
  const char* module;
  std::vector<Array> args;
  const char* identifier;
  std::string text;  // the whole message, or a part of it when `partOnly`
  bool partOnly = false;
};

TEST(Identifiers, OneErrorOfEachKindThroughTheDriver) {
  std::vector<Case> cases;
  const auto one = [] { return Array::singles(1, 1, {1}); };
  // The second map is a double where single is required.
  cases.push_back({"vx_PeakPool",
                   list(Array::scalar(2), cells(list(one(), Array::scalar(1))), Array::scalar(0),
                        Array::scalar(0), Array::scalar(1)),
                   "vx:vx_PeakPool:class", "warning !! single precision required."});
  cases.push_back({"vx_PeakPool", list(Array::scalar(1)), "vx:vx_PeakPool:argument",
                   "argument 2 (sum1Maps)", true});
  // A default-made Array leaves its cell empty, and the message names that cell by its 0-based
  // index.
  cases.push_back({"vx_PeakPool",
                   list(Array::scalar(1), cells(list(Array(), one())), Array::scalar(0),
                        Array::scalar(0), Array::scalar(1)),
                   "vx:vx_PeakPool:empty",
                   "vx_PeakPool: argument 2 (sum1Maps): expected an array in cell 0 (0-based), "
                   "found an empty cell."});
  // This text names neither module nor argument, so the identifier alone tells where the error
  // arose. The newline at its end is part of the comparison.
  cases.push_back({"vx_MatchPeaks", list(cells(list(Array())), Array::scalar(1), Array::scalar(0)),
                   "vx:vx_MatchPeaks:empty", "error fetching SUM2 map\n"});
  // An empty array is not an empty cell: the 0 x 0 map is refused for its size, held to the 1 x 1
  // of the map beside it.
  cases.push_back({"vx_PeakPool",
                   list(Array::scalar(1), cells(list(Array::singles(0, 0, {}), one())),
                        Array::scalar(0), Array::scalar(0), Array::scalar(1)),
                   "vx:vx_PeakPool:size", "expected a 1 x 1 array in cell 0", true});
  cases.push_back({"vx_PeakPool",
                   list(Array::scalar(1), cells(list(one())), Array::scalar(0), Array::scalar(0),
                        Array::scalar(0)),
                   "vx:vx_PeakPool:range",
                   "vx_PeakPool: argument 5 (subsample): expected at least 1, found 0."});
  // The other arguments are ordinary; the 20000 in the map is what sets off the guard.
  cases.push_back({"vx_MatchScore",
                   list(Array::scalar(1), cells(list(Array::singles(2, 1, {1, 20000}))),
                        cells(list(record(0))), Array::scalar(1), Array::scalar(0)),
                   "vx:vx_MatchScore:guard", "for debugging: stop now"});
  for (const Case& c : cases) {
    std::vector<const mxArray*> args;
    for (const Array& a : c.args) args.push_back(a.get());
    const CallResult r = defaultHost().call(c.module, args, 1);
    // The identifier is compared in full for each case, even where only part of the text is.
    EXPECT_EQ(r.identifier, c.identifier) << c.text;
    if (c.partOnly) {
      EXPECT_TRUE(failedMentioning(r, {c.text}));
    } else {
      EXPECT_TRUE(failedWith(r, c.text));
    }
  }
}

}  // namespace
}  // namespace vx::test
