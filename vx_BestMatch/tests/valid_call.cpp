// vx_BestMatch's valid call for the fuzzers and the module call test, small
// enough to run thousands of times a second. The results it asks for and the
// arguments it may write come from the module's table.
#include "calls.hpp"

namespace vx_BestMatch {

vx::fuzz::ModuleCall validCall() {
  using namespace vx::fuzz;
  using vx::Array;
  ModuleCall c;
  c.args = list(cells(1, 2, list(Array::int32s(1, 2, {0, 1}), Array::int32s(1, 2, {1, 0}))),
                cells(1, 2, list(map(6, 6, 1), map(6, 6, 2))), s(0.5), Array::int32s(1, 2, {2, 2}),
                s(1));
  return c;
}

}  // namespace vx_BestMatch
