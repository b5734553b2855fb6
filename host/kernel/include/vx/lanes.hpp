// Four doubles side by side for the loops built once per instruction set:
// with GCC and clang a vector of the compiler's own (one AVX2 register, or
// a pair of SSE2 registers in the baseline build), elsewhere (Visual C++)
// four plain doubles. Arithmetic on them is lane by lane, so every lane's
// operations keep their own order either way. Include only from loop files
// (vx_add_module's LOOPS): the values never cross into code built for
// another instruction set, so the baseline build's warning that they pass
// differently without AVX concerns no caller.
#pragma once

#include <cstring>

#if defined(__GNUC__) && !defined(VX_PLAIN_LANES)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace vx::lanes {
// In an unnamed namespace: each loop file, built with its own instruction
// set, keeps its own copy instead of sharing one the linker would pick.
namespace {

#if defined(__GNUC__) && !defined(VX_PLAIN_LANES)
typedef double Lanes4 __attribute__((vector_size(32)));
#else
struct Lanes4 {
  double v[4];
  double operator[](int k) const { return v[k]; }
  Lanes4& operator+=(const Lanes4& o) {
    for (int k = 0; k < 4; ++k) v[k] += o.v[k];
    return *this;
  }
};
inline Lanes4 operator*(double w, const Lanes4& a) {
  return {{w * a.v[0], w * a.v[1], w * a.v[2], w * a.v[3]}};
}
inline Lanes4 operator*(const Lanes4& a, const Lanes4& b) {
  return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
inline Lanes4 operator+(const Lanes4& a, const Lanes4& b) {
  return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
#endif

// Four doubles from p, which need not be aligned.
inline Lanes4 load4(const double* p) {
  Lanes4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Four doubles to p, which need not be aligned.
inline void store4(double* p, const Lanes4& v) { std::memcpy(p, &v, sizeof v); }

}  // namespace
}  // namespace vx::lanes
