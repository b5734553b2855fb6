// vx_ShapeWarp's valid call for the fuzzers and the module call test, small
// enough to run thousands of times a second. The results it asks for and the
// arguments it may write come from the module's table.
#include "calls.hpp"

namespace vx_ShapeWarp {

vx::fuzz::ModuleCall validCall() {
  using namespace vx::fuzz;
  using vx::Array;
  ModuleCall c;
  c.args = list(s(0.5), s(1), s(1.5), s(1), map(5, 1, 1, 8), map(5, 1, 2, 8), map(5, 1, 3, 8),
                map(5, 1, 4, 2), s(8));
  return c;
}

}  // namespace vx_ShapeWarp
