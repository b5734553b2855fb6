// vx_MatchScore's valid call for the fuzzers and the module call test, small
// enough to run thousands of times a second. The results it asks for and the
// arguments it may write come from the module's table.
#include "calls.hpp"

namespace vx_MatchScore {

vx::fuzz::ModuleCall validCall() {
  using namespace vx::fuzz;
  using vx::Array;
  ModuleCall c;
  c.args =
      list(s(2), cells(2, 1, list(map(6, 6, 1), map(6, 6, 2))),
           cells(2, 1, list(record({0, 1}, {0, 2}, {0, 1}), record({1}, {1}, {1}))), s(1), s(0.1));
  return c;
}

}  // namespace vx_MatchScore
