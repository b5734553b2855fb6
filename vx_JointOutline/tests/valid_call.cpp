// vx_JointOutline's valid call for the fuzzers and the module call test, small
// enough to run thousands of times a second. The results it asks for and the
// arguments it may write come from the module's table.
#include "calls.hpp"

namespace vx_JointOutline {

vx::fuzz::ModuleCall validCall() {
  using namespace vx::fuzz;
  using vx::Array;
  std::vector<std::int32_t> sr(9), sc(9), so0(9), so1(9);
  for (int k = 0; k < 9; ++k) {
    sr[k] = k % 3 - 1;
    sc[k] = k / 3 - 1;
    so0[k] = 0;
    so1[k] = 1;
  }
  ModuleCall c;
  c.args = list(s(2), s(0), s(0), s(2), s(3), Array::doubles(1, 1, {0}), s(-1e9), s(1), s(12),
                s(12), cells(1, 2, list(map(12, 12, 1, 9), map(12, 12, 2, 9))),
                cells(1, 2, list(map(6, 6, 3, 9), map(6, 6, 4, 9))),
                cells(1, 2,
                      list(Array::int32s(6, 6, std::vector<std::int32_t>(36, 0)),
                           Array::int32s(6, 6, std::vector<std::int32_t>(36, 1)))),
                s(1), cells(2, 2, list(map(5, 5, 5), map(5, 5, 6), map(5, 5, 7), map(5, 5, 8))),
                cells(1, 2, list(map(3, 3, 9), map(3, 3, 10))), s(2), Array::singles(1, 2, {0, 1}),
                Array::singles(1, 2, {0, 10}), Array::singles(1, 2, {0, 1}), map(1, 4, 11),
                map(1, 4, 12), map(1, 4, 13), map(1, 4, 14), map(1, 4, 15), map(12, 12, 16),
                cells(1, 1, list(map(12, 12, 17))),
                cells(2, 1, list(Array::int32s(9, 1, sr), Array::int32s(9, 1, sr))),
                cells(2, 1, list(Array::int32s(9, 1, sc), Array::int32s(9, 1, sc))),
                cells(2, 1, list(Array::int32s(9, 1, so0), Array::int32s(9, 1, so1))));
  return c;
}

}  // namespace vx_JointOutline
