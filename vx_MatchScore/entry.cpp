// vx_MatchScore: SUM2 score maps of templates against one image's MAX1 maps.
//
//   sum2Maps = vx_MatchScore(numOrient, max1Maps, templates, subsample, elementOffset)
//
//   Arguments: arguments.hpp states each one (position, name, how it is read,
//   whether it is written, help line).
//
// Result: an nT x 1 cell of single floor(max1Height/subsample) x
// floor(max1Width/subsample) maps; anchor (l, k), 0-based, stands for MAX1
// cell (l*subsample, k*subsample). No argument is changed. A MAX1 value above
// 10000 under an element prints its context and ends the call.
#include <array>
#include <vector>

#include "mex.h"
#include "vx/binding.hpp"
#include "vx/parallel.hpp"
#include "vx/reader.hpp"
#include "vx_MatchScore/arguments.hpp"
#include "vx_MatchScore/kernel.hpp"

namespace {

using namespace vx_MatchScore;

constexpr const char* kModule = "vx_MatchScore";
constexpr std::array<const char*, 6> kFields = {"selectedRow",   "selectedCol",    "selectedOri",
                                                "selectedScale", "selectedLambda", "selectedLogZ"};

// The six field arrays of one TemplateRecord (null where a field is missing).
struct Record {
  const mxArray* structure = nullptr;
  std::array<const mxArray*, 6> fields{};
  std::int32_t count = 0;
};

void matchScore(const vx::Entry& entry) {
  vx::ArgumentReader read(entry);
  const std::int32_t numOrient = read.number<kNumOrient>();
  vx::TakenCells maps = read.cells(kMax1Maps);
  read.take(maps, maps.cells.count, mxSINGLE_CLASS, vx::ClassMessage::kSingle);
  const vx::TakenCells templateArgument = read.cells(kTemplates);
  const std::int32_t subsample = read.number<kSubsample>();
  const float elementOffset = read.number<kElementOffset>();
  read.finish();
  const vx::CellArgument& mapCells = maps.cells;
  const vx::CellArgument& templateCells = templateArgument.cells;

  std::vector<Record> records(static_cast<std::size_t>(templateCells.count));
  for (std::int32_t t = 0; t < templateCells.count; ++t) {
    Record& record = vx::at(records, t);
    record.structure = entry.cellAt(templateCells, t);
    if (record.structure == nullptr || mxGetClassID(record.structure) != mxSTRUCT_CLASS ||
        mxGetNumberOfElements(record.structure) < 1) {
      entry.fail(kTemplates, vx::ErrorKind::kClass, "a struct in cell " + std::to_string(t),
                 vx::describe(record.structure));
    }
    for (std::size_t f = 0; f < kFields.size(); ++f) {
      record.fields[f] = mxGetField(record.structure, 0, kFields[f]);
    }
  }

  // Checks that keep the scoring inside its maps.
  entry.requireAtLeast(kNumOrient, numOrient, 1);
  entry.requireAtLeast(kSubsample, subsample, 1);
  const vx::Entry::SameSizeMaps max1 = entry.sameSizeMaps(mapCells, maps.arrays, mapCells.count);

  std::vector<vx::Template> templates(records.size());
  for (std::size_t t = 0; t < records.size(); ++t) {
    Record& record = records[t];
    const std::string where = " of the struct in cell " + std::to_string(t);
    for (std::size_t f = 0; f < kFields.size(); ++f) {
      if (record.fields[f] == nullptr) {
        entry.fail(kTemplates, vx::ErrorKind::kArgument,
                   std::string("a field ") + kFields[f] + where, "no such field");
      }
    }
    record.count = entry.elementsOf(kTemplates, record.fields[0]);
    if (record.count == 0) continue;  // no elements: the other fields are not read
    std::array<const float*, 6> data{};
    for (std::size_t f = 0; f < kFields.size(); ++f) {
      const mxArray* field = record.fields[f];
      if (mxGetClassID(field) != mxSINGLE_CLASS) {
        entry.fail(kTemplates, vx::ErrorKind::kClass,
                   std::string("a single field ") + kFields[f] + where, vx::describe(field));
      }
      entry.requireElements(
          kTemplates, field, record.count,
          std::string(" in field ") + kFields[f] + where + ", as many as selectedRow");
      data[f] = entry.dataOf<const float>(field);
    }
    vx::Template& elements = templates[t];
    elements.resize(static_cast<std::size_t>(record.count));
    for (std::int32_t j = 0; j < record.count; ++j) {
      vx::TemplateElement& e = vx::at(elements, j);
      e.row = data[0][j];
      e.col = data[1][j];
      e.orientation = data[2][j];
      e.scale = data[3][j];
      e.lambda = data[4][j];
      e.logZ = data[5][j];
      const auto index = vx::score::mapIndexOf(e, numOrient);
      if (!index || *index < 0 || *index >= mapCells.count) {
        entry.fail(
            kTemplates, vx::ErrorKind::kRange,
            "element " + std::to_string(j) + where + " to name a map: trunc(selectedOri) + " +
                "trunc(selectedScale) * numOrient in 0.." + std::to_string(mapCells.count - 1),
            "orientation " + std::to_string(e.orientation) + " and scale " +
                std::to_string(e.scale));
      }
    }
  }

  // Held at once: the elements and, placed for the loops, their copies, a
  // flag per map, one anchor row table per worker and the results, in which
  // the sums accumulate.
  const double anchors = static_cast<double>(vx::subsampledExtent(max1.height, subsample)) *
                         vx::subsampledExtent(max1.width, subsample);
  const vx::RunSettings run = vx::runSettings();
  vx::MemoryNeed need;
  double numElements = 0;
  for (const vx::Template& elements : templates) {
    need.add(1, static_cast<double>(elements.size()), sizeof(vx::TemplateElement));
    numElements += static_cast<double>(elements.size());
  }
  need.add(1, vx::score::placedTemplateBytes(static_cast<double>(templates.size()), numElements), 1)
      .add(1, mapCells.count, 1)
      .add(static_cast<double>(templates.size()), anchors, sizeof(float))
      .add(run.threads, anchors > 0 ? vx::subsampledExtent(max1.height, subsample) + 64.0 : 0,
           sizeof(std::int32_t));
  entry.requireMemory(need);

  // The sums accumulate straight in the arrays that are returned, which the
  // kernel writes in full: made unset where the host can, so that they are
  // not zero-filled on the calling thread first.
  const vx::NewMapCells<float> sum2 = vx::newUnsetSingleMapCells(
      templateCells.count, 1, static_cast<std::int32_t>(templates.size()),
      vx::subsampledExtent(max1.height, subsample), vx::subsampledExtent(max1.width, subsample));
  const std::optional<vx::score::GuardReport> guard =
      vx::score::scoreTemplatesInto(max1.maps, numOrient, max1.height, max1.width, templates,
                                    subsample, elementOffset, sum2.maps, run);
  if (guard) {
    mxDestroyArray(sum2.cells);
    const vx::score::GuardReport& g = *guard;
    mexPrintf(
        "s2value=%.2f, iOri=%d,iScale=%d,iRow=%d,iCol=%d,lambda=%.2f, logZ=%.2f, m1value=%.2f\n",
        static_cast<double>(g.s2value), g.iOri, g.iScale, g.iRow, g.iCol,
        static_cast<double>(g.lambda), static_cast<double>(g.logZ), static_cast<double>(g.m1value));
    throw vx::EntryFailure(vx::ErrorKind::kGuard, "for debugging: stop now");
  }
  entry.setResult(0, sum2.cells);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  vx::runEntry(kModule, [&] { matchScore(vx::Entry(kModule, nlhs, plhs, nrhs, prhs)); });
}
