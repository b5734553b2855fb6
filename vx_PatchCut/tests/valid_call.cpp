// vx_PatchCut's valid call for the fuzzers and the module call test, small
// enough to run thousands of times a second. The results it asks for and the
// arguments it may write come from the module's table.
#include "calls.hpp"

namespace vx_PatchCut {

vx::fuzz::ModuleCall validCall() {
  using namespace vx::fuzz;
  using vx::Array;
  ModuleCall c;
  std::vector<float> rows(9), cols(9);
  for (int k = 0; k < 9; ++k) {
    rows[k] = static_cast<float>(k % 3 - 1);
    cols[k] = static_cast<float>(k / 3 - 1);
  }
  c.args = list(cells(1, 4, list(map(8, 8, 1), map(8, 8, 2), map(8, 8, 3), map(8, 8, 4))), s(3),
                s(3), s(0.5), s(0), s(1), Array::singles(9, 1, rows), Array::singles(9, 1, cols),
                s(2), s(2), s(3), s(3));
  return c;
}

}  // namespace vx_PatchCut
