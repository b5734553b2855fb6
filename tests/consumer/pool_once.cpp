// Pools one SUM1 map through the installed modules and checks the result;
// then makes one failing call and prints its identifier.
#include <cstdio>
#include <vector>

#include "vx/host.hpp"

int main() {
  const std::string folder = vx::Host::moduleDirectory("edition64");
  vx::Host host(folder);
  std::vector<vx::Array> cells;
  cells.push_back(vx::Array::singles(4, 1, {1, 5, 5, 2}));
  const vx::Array maps = vx::Array::cell(1, 1, std::move(cells));
  const vx::Array one = vx::Array::scalar(1), zero = vx::Array::scalar(0);
  const vx::CallResult r = host.call("vx_PeakPool", {&one, &maps, &one, &zero, &one}, 2);
  if (!r.ok) {
    std::printf("vx_PeakPool failed: %s\n", r.error.c_str());
    return 1;
  }
  // The results are read after the check of r.ok, since a failed call need not have any to index.
  const std::vector<float> max1 = vx::singlesOf(vx::cellOf(r.results[0].get(), 0));
  const std::vector<std::int32_t> trace = vx::int32sOf(vx::cellOf(r.results[1].get(), 0));
  std::printf("modules from %s\nmax1 %g %g %g %g, trace %d %d %d %d\n", folder.c_str(), max1[0],
              max1[1], max1[2], max1[3], trace[0], trace[1], trace[2], trace[3]);
  // Pooling reaches one row each way, so each row sees a 5. The trace numbers the shift taken: 0
  // for none, 1 for -1 and 2 for +1. Row 0 takes its 5 from below (2), row 3 from above (1), and
  // the middle rows keep their own on a tie (0).
  if (max1 != std::vector<float>{5, 5, 5, 5} || trace != std::vector<std::int32_t>{2, 0, 0, 1})
    return 1;

  // The same call with 0 as its last argument, which must be refused as out of range.
  const vx::CallResult bad = host.call("vx_PeakPool", {&one, &maps, &one, &zero, &zero}, 1);
  std::printf("%s: %s\n", bad.identifier.c_str(), bad.error.c_str());
  return bad.identifier == "vx:vx_PeakPool:range" ? 0 : 1;
}
