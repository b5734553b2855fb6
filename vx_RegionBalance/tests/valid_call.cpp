// vx_RegionBalance's valid call for the fuzzers and the module call test, small
// enough to run thousands of times a second. The results it asks for and the
// arguments it may write come from the module's table.
#include "calls.hpp"

namespace vx_RegionBalance {

vx::fuzz::ModuleCall validCall() {
  using namespace vx::fuzz;
  using vx::Array;
  ModuleCall c;
  c.args = list(s(4), s(4), s(2), s(1), s(1), s(1), cells(1, 2, list(map(4, 4, 1), map(4, 4, 2))),
                s(0.01));
  return c;
}

}  // namespace vx_RegionBalance
