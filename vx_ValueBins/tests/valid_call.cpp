// vx_ValueBins's valid call for the fuzzers and the module call test, small
// enough to run thousands of times a second. The results it asks for and the
// arguments it may write come from the module's table.
#include "calls.hpp"

namespace vx_ValueBins {

vx::fuzz::ModuleCall validCall() {
  using namespace vx::fuzz;
  using vx::Array;
  ModuleCall c;
  c.args = list(s(1), s(2), cells(1, 2, list(map(3, 3, 1, 3), map(3, 3, 2, 3))), s(0), s(3), s(3),
                s(0.25), s(5), Array::zeros(mxSINGLE_CLASS, 1, 5), s(1));
  return c;
}

}  // namespace vx_ValueBins
