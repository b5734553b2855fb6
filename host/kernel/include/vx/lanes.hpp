// Four doubles side by side for the loops built once per instruction set:
// with AVX2 one register, in the baseline build a pair of SSE2 registers.
// Arithmetic on them is lane by lane, so every lane's operations keep their
// own order. Include only from loop files (vx_add_module's LOOPS), inside
// their VX_LOOPS namespace: the values never cross into code built for
// another instruction set, so the baseline build's warning that they pass
// differently without AVX concerns no caller.
#pragma once

#include <cstring>

#pragma GCC diagnostic ignored "-Wpsabi"

// In an unnamed namespace: each loop file, built with its own instruction
// set, keeps its own copy instead of sharing one the linker would pick.
namespace vx::lanes {
namespace {

typedef double Lanes4 __attribute__((vector_size(32)));

// Four doubles from p, which need not be aligned.
inline Lanes4 load4(const double* p) {
  Lanes4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace
}  // namespace vx::lanes
