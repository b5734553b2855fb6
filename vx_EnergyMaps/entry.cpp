// vx_EnergyMaps: the local energy of each orientation of grey images.
//
//   maps = vx_EnergyMaps(images, evenFilters, oddFilters)
//
//   images       cell array of n grey images, double arrays of one size
//                height x width (each at least 1 x 1)
//   evenFilters  cell array of numOrient double filters, each side x side
//                with side odd
//   oddFilters   cell array of numOrient double filters of the same side
//
// Result: a numOrient x n cell array of single height x width maps; cell
// (o, i) is even^2 + odd^2 of orientation o on image i, where even and odd
// are the image, extended by repeating its edge pixels by (side - 1) / 2,
// convolved with that orientation's filters ('valid' part). Each sum adds
// filter(i, j) times the pixel it meets from 0, filter column outer and
// filter row inner, so the maps are the same bits on every host, thread
// count and instruction set. Nothing the caller passed is changed.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "mex.h"
#include "vx/binding.hpp"
#include "vx/budget.hpp"
#include "vx/reader.hpp"
#include "vx_EnergyMaps/arguments.hpp"
#include "vx_EnergyMaps/kernel.hpp"

namespace {

using namespace vx_EnergyMaps;

constexpr const char* kModule = "vx_EnergyMaps";

// The arrays of every cell of a cell argument: present, double, real and full.
std::vector<const mxArray*> doubleCells(const vx::Entry& entry, const vx::CellArgument& cells) {
  std::vector<const mxArray*> arrays;
  for (std::int32_t m = 0; m < cells.count; ++m) {
    const mxArray* a = entry.cellAt(cells, m);
    entry.requirePresent(cells, m, a);
    entry.requireClass(cells.argument, a, mxDOUBLE_CLASS);
    entry.requireRealFull(cells.argument, a);
    if (mxGetNumberOfDimensions(a) != 2) {
      entry.fail(cells.argument, vx::ErrorKind::kSize,
                 "2-D arrays (cell " + std::to_string(m) + ")", vx::describe(a));
    }
    arrays.push_back(a);
  }
  return arrays;
}

void energyMapsEntry(const vx::Entry& entry) {
  vx::ArgumentReader read(entry);
  const vx::TakenCells images = read.cells(kImages);
  const vx::TakenCells even = read.cells(kEvenFilters);
  const vx::TakenCells odd = read.cells(kOddFilters);
  read.finish();

  const std::vector<const mxArray*> imageArrays = doubleCells(entry, images.cells);
  const std::vector<const mxArray*> evenArrays = doubleCells(entry, even.cells);
  const std::vector<const mxArray*> oddArrays = doubleCells(entry, odd.cells);
  if (imageArrays.empty()) {
    entry.fail(kImages, vx::ErrorKind::kSize, "at least one image", "an empty cell array");
  }
  const std::int32_t height = entry.rowsOf(kImages, imageArrays[0]);
  const std::int32_t width = entry.colsOf(kImages, imageArrays[0]);
  for (const mxArray* image : imageArrays) {
    entry.requireShape(kImages, image, height, width, " (the size of the first image)");
  }
  if (height < 1 || width < 1) {
    entry.fail(kImages, vx::ErrorKind::kSize, "images of at least 1 x 1",
               vx::describe(imageArrays[0]));
  }
  const std::int32_t numOrient = even.cells.count;
  if (numOrient < 1) {
    entry.fail(kEvenFilters, vx::ErrorKind::kSize, "at least one filter", "an empty cell array");
  }
  if (odd.cells.count != numOrient) {
    entry.fail(kOddFilters, vx::ErrorKind::kSize,
               std::to_string(numOrient) + " filters (as evenFilters)",
               std::to_string(odd.cells.count) + " cells");
  }
  const std::int32_t side = entry.rowsOf(kEvenFilters, evenArrays[0]);
  if (side % 2 == 0) {
    entry.fail(kEvenFilters, vx::ErrorKind::kSize, "square filters of an odd side",
               vx::describe(evenArrays[0]));
  }
  for (const mxArray* f : evenArrays) {
    entry.requireShape(kEvenFilters, f, side, side, " (square, as the first filter)");
  }
  for (const mxArray* f : oddArrays) {
    entry.requireShape(kOddFilters, f, side, side, " (the even filters' size)");
  }
  // The image is extended by (side - 1) / 2 on each side in 32-bit sizes.
  entry.requireAtMost(kEvenFilters, side, 1 << 20, " (the largest filter side)");

  const std::int32_t numImages = static_cast<std::int32_t>(imageArrays.size());
  if (std::int64_t{numOrient} * numImages > INT32_MAX) {
    entry.fail(kImages, vx::ErrorKind::kSize, "at most 2147483647 maps (filters x images)",
               std::to_string(std::int64_t{numOrient} * numImages) + " maps");
  }
  const double pixels = static_cast<double>(height) * width;
  vx::MemoryNeed need;
  need.add(static_cast<double>(numOrient) * numImages, pixels, sizeof(float))
      .add(1, vx::energy::workingBytes(height, width, side), 1);
  entry.requireMemory(need);

  std::vector<vx::energy::FilterPair> filters;
  for (std::int32_t o = 0; o < numOrient; ++o) {
    filters.push_back({entry.dataOf<double>(evenArrays[o]), entry.dataOf<double>(oddArrays[o])});
  }
  const std::int32_t count = numOrient * numImages;
  const vx::NewMapCells<float> maps =
      vx::newUnsetSingleMapCells(numOrient, numImages, count, height, width);
  const vx::RunSettings run = vx::runSettings();
  for (std::int32_t i = 0; i < numImages; ++i) {
    const vx::MapSet ofImage(maps.maps.begin() + std::ptrdiff_t{i} * numOrient,
                             maps.maps.begin() + std::ptrdiff_t{i + 1} * numOrient);
    vx::energy::energyMaps(entry.dataOf<double>(imageArrays[i]), height, width, filters, side,
                           ofImage, run);
  }
  entry.setResult(0, maps.cells);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  vx::runEntry(kModule, [&] { energyMapsEntry(vx::Entry(kModule, nlhs, plhs, nrhs, prhs)); });
}
