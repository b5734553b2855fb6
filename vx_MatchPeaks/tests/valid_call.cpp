// vx_MatchPeaks's valid call for the fuzzers and the module call test, small
// enough to run thousands of times a second. The results it asks for and the
// arguments it may write come from the module's table.
#include "calls.hpp"

namespace vx_MatchPeaks {

vx::fuzz::ModuleCall validCall() {
  using namespace vx::fuzz;
  using vx::Array;
  ModuleCall c;
  c.args =
      list(cells(2, 2, list(map(4, 4, 1), map(4, 4, 2), map(6, 6, 3), map(6, 6, 4))), s(2), s(0.1));
  return c;
}

}  // namespace vx_MatchPeaks
