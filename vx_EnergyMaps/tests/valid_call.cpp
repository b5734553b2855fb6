// vx_EnergyMaps's valid call for the fuzzers and the module call test: two
// small images and two orientations of 3 x 3 filters.
#include <vector>

#include "calls.hpp"

namespace vx_EnergyMaps {

vx::fuzz::ModuleCall validCall() {
  using namespace vx::fuzz;
  using vx::Array;
  const auto doubles = [](std::size_t rows, std::size_t cols, std::uint32_t seed) {
    const std::vector<float> v = values(rows * cols, seed);
    return Array::doubles(rows, cols, std::vector<double>(v.begin(), v.end()));
  };
  ModuleCall c;
  c.args = list(cells(1, 2, list(doubles(6, 5, 1), doubles(6, 5, 2))),
                cells(2, 1, list(doubles(3, 3, 3), doubles(3, 3, 4))),
                cells(2, 1, list(doubles(3, 3, 5), doubles(3, 3, 6))));
  return c;
}

}  // namespace vx_EnergyMaps
