// The pieces the modules' valid calls are made of.
#include "calls.hpp"

#include <utility>

namespace vx::fuzz {

std::vector<float> values(std::size_t n, std::uint32_t seed, float scale) {
  std::vector<float> out(n);
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (float& v : out) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is fully determined by the seed. The
    // top 24 bits fit a float exactly and divide to at most 16777215 / 16777216, below 1. Seed 0
    // gives x = 87628868 first, hence 342300 / 16777216, about 0.0204 at scale 1.
    x = x * 1664525u + 1013904223u;
    v = scale * static_cast<float>(x >> 8) / 16777216.0f;
  }
  return out;
}

Array map(std::size_t rows, std::size_t cols, std::uint32_t seed, float scale) {
  return Array::singles(rows, cols, values(rows * cols, seed, scale));
}

Array cells(std::size_t rows, std::size_t cols, std::vector<Array> held) {
  return Array::cell(rows, cols, std::move(held));
}

Array s(double x) { return Array::scalar(x); }

// row sets the length n; col and ori must be as long, as each becomes an n x 1 field. The Spoiler
// in fuzz_module.cpp looks up these six field names, so a rename has to be made there too.
Array record(std::vector<float> row, std::vector<float> col, std::vector<float> ori) {
  const std::size_t n = row.size();
  std::vector<std::pair<std::string, Array>> fields;
  fields.emplace_back("selectedRow", Array::singles(n, 1, row));
  fields.emplace_back("selectedCol", Array::singles(n, 1, col));
  fields.emplace_back("selectedOri", Array::singles(n, 1, ori));
  fields.emplace_back("selectedScale", Array::singles(n, 1, std::vector<float>(n, 0)));
  fields.emplace_back("selectedLambda", Array::singles(n, 1, std::vector<float>(n, 0.5f)));
  fields.emplace_back("selectedLogZ", Array::singles(n, 1, std::vector<float>(n, 0.25f)));
  return Array::structure(std::move(fields));
}

}  // namespace vx::fuzz
