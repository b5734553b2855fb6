// vx_BlurResize's valid call for the fuzzers and the module call test: a
// 7 x 9 image shrunk, so that the blur runs.
#include <vector>

#include "calls.hpp"

namespace vx_BlurResize {

vx::fuzz::ModuleCall validCall() {
  using namespace vx::fuzz;
  using vx::Array;
  const std::vector<float> v = values(7 * 9, 1);
  ModuleCall c;
  c.args = list(Array::doubles(7, 9, std::vector<double>(v.begin(), v.end())), s(0.4));
  return c;
}

}  // namespace vx_BlurResize
