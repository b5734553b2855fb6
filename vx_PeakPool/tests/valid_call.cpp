// vx_PeakPool's valid call for the fuzzers and the module call test, small
// enough to run thousands of times a second. The results it asks for and the
// arguments it may write come from the module's table.
#include "calls.hpp"

namespace vx_PeakPool {

vx::fuzz::ModuleCall validCall() {
  using namespace vx::fuzz;
  using vx::Array;
  ModuleCall c;
  c.args = list(s(2), cells(1, 4, list(map(6, 6, 1), map(6, 6, 2), map(6, 6, 3), map(6, 6, 4))),
                s(1), s(1), s(2));
  return c;
}

}  // namespace vx_PeakPool
