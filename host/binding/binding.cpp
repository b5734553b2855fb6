// The binding layer shared by every host entry.
#include "vx/binding.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace vx {
namespace {

// Both 32-bit limits are exact as doubles, so the range tests in rounded(), truncated() and
// singleTruncated() compare without rounding and can run before the cast to an integer.
constexpr double kInt32Low = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double kInt32High = static_cast<double>(std::numeric_limits<std::int32_t>::max());

std::int64_t firstDimension(const mxArray* array, std::size_t d) {
  // A dimension past those the array stores counts as 1, so a caller may ask for any d without
  // reading beyond the dimension list.
  if (static_cast<std::size_t>(mxGetNumberOfDimensions(array)) <= d) return 1;
  return static_cast<std::int64_t>(mxGetDimensions(array)[d]);
}

// The module name that opens a safety message. Octave already opens every
// error of a module with the module's name, so there it is not repeated.
std::string opening(const char* module) {
#if defined(VX_HOST_NAMES_MODULE_IN_ERRORS)
  (void)module;
  return "";
#else
  return std::string(module) + ": ";
#endif
}

}  // namespace

const char* kindWord(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kClass:
      return "class";
    case ErrorKind::kArgument:
      return "argument";
    case ErrorKind::kEmpty:
      return "empty";
    case ErrorKind::kSize:
      return "size";
    case ErrorKind::kRange:
      return "range";
    case ErrorKind::kGuard:
      return "guard";
    case ErrorKind::kMemory:
      return "memory";
  }
  // Reached just for a value that is no enumerator. The switch has no default, so a compiler can
  // still warn when a new ErrorKind lacks its word.
  return "argument";
}

std::string errorIdentifier(const char* module, ErrorKind kind) {
  return std::string("vx:") + module + ":" + kindWord(kind);
}

void raiseHostError(const char* module, ErrorKind kind, const char* text) {
  // Static, because the host's error exit may jump out of this frame without running destructors.
  // A local std::string would then not be released, which is why errorIdentifier() is not used
  // here. snprintf cuts the text to 255 characters.
  static char identifier[256];
  std::snprintf(identifier, sizeof identifier, "vx:%s:%s", module, kindWord(kind));
  // The text goes through "%s": it is never read as a format.
  mexErrMsgIdAndTxt(identifier, "%s", text);
  // A host's error exit never returns; should one do so, the call still ends here.
  std::terminate();
}

const char* stashFailureText(const char* text) {
  // runEntry() copies the message here while the exception is still alive and raises the host
  // error after the catch block, when the exception's own string is gone. Each call overwrites the
  // previous text, and a message longer than 4095 characters is cut.
  static char stash[4096];
  std::snprintf(stash, sizeof stash, "%s", text);
  return stash;
}

// Whole numbers below 2^53 in full ("10000000000"); any other value with the
// fewest significant digits that read back as the same value, up to the
// count that always does (17 for a double, 9 for a single).
template <typename T, typename Parse>
std::string shortestText(T value, int mostDigits, Parse&& parse) {
  char text[48];
  const double wide = static_cast<double>(value);
  // isfinite comes first, since an infinity also equals its own trunc. Below 2^53 a whole number
  // has at most 16 digits, so the text with its sign fits the buffer.
  if (std::isfinite(wide) && std::trunc(wide) == wide && std::fabs(wide) < 0x1p53) {
    std::snprintf(text, sizeof text, "%.0f", wide);
    return text;
  }
  // Tries one digit, then two, and so on, and stops at the first text that parses back to the
  // value: 0.25 fails as "0.2" and stops at "0.25". NaN equals nothing, so it runs through all the
  // digits and still leaves its text in the buffer.
  for (int digits = 1; digits <= mostDigits; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (parse(text) == value) break;
  }
  return text;
}

std::string numberText(double value) {
  return shortestText(value, 17, [](const char* text) { return std::strtod(text, nullptr); });
}

std::string numberText(float value) {
  // The text must be read back as a single. The single nearest 0.1 differs from the double 0.1, so
  // a check with strtod would reject "0.1" and go on adding digits.
  return shortestText(value, 9, [](const char* text) { return std::strtof(text, nullptr); });
}

const char* className(mxClassID classId) {
  switch (classId) {
    case mxCELL_CLASS:
      return "cell";
    case mxSTRUCT_CLASS:
      return "struct";
    case mxLOGICAL_CLASS:
      return "logical";
    case mxCHAR_CLASS:
      return "char";
    case mxDOUBLE_CLASS:
      return "double";
    case mxSINGLE_CLASS:
      return "single";
    case mxINT8_CLASS:
      return "int8";
    case mxUINT8_CLASS:
      return "uint8";
    case mxINT16_CLASS:
      return "int16";
    case mxUINT16_CLASS:
      return "uint16";
    case mxINT32_CLASS:
      return "int32";
    case mxUINT32_CLASS:
      return "uint32";
    case mxINT64_CLASS:
      return "int64";
    case mxUINT64_CLASS:
      return "uint64";
    default:
      // Null means that the class has no name here. describe() tests for it; requireClass() does
      // not, so the class it requires must be one of those listed above.
      return nullptr;
  }
}

std::string describe(const mxArray* array) {
  // Null stands for an empty cell, as cellAt() returns it, so the check helpers can pass their
  // array on without a test of their own.
  if (array == nullptr) return "an empty cell";
  const mxClassID classId = mxGetClassID(array);
  if (classId == mxFUNCTION_CLASS) return "a function handle";
  // Every dimension: a 30 x 30 x 2 array is not "30 x 60".
  const mwSize count = mxGetNumberOfDimensions(array);
  const mwSize* dims = mxGetDimensions(array);
  std::string text = "a ";
  for (mwSize d = 0; d < count; ++d) {
    if (d > 0) text += " x ";
    text += std::to_string(dims[d]);
  }
  const char* name = className(classId);
  if (name == nullptr) return text + " array of a class that no module reads";
  text += std::string(" ") + name;
  // A struct reads "a 1 x 1 struct", the other named classes "a 1 x 1 double array". Apart from
  // the null case each text begins with "a ", which real() and complexOrSparse() rely on when they
  // cut it.
  if (classId != mxSTRUCT_CLASS) text += " array";
  return text;
}

std::int32_t checkedCount(std::size_t value, const char* module, const char* what) {
  // Compared as size_t before the cast, because a larger value would change when narrowed:
  // 2147483648 is refused here instead of turning negative.
  if (value > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw EntryFailure(ErrorKind::kSize,
                       opening(module) + what + " is " + std::to_string(value) +
                           ", more than the largest signed 32-bit count 2147483647");
  }
  return static_cast<std::int32_t>(value);
}

const mxArray* Entry::argument(const Argument& argument) const {
  const int position = argument.position;
  // Positions are 1-based, so argument 3 is prhs_[2] and needs nrhs_ of at least 3. The count is
  // tested first, which keeps the index inside the list the host passed.
  if (position > nrhs_ || prhs_ == nullptr || prhs_[position - 1] == nullptr) {
    fail(argument, ErrorKind::kArgument, "an argument",
         "only " + std::to_string(nrhs_) + (nrhs_ == 1 ? " argument" : " arguments"));
  }
  return prhs_[position - 1];
}

double Entry::real(const Argument& argument) const {
  const mxArray* array = this->argument(argument);
  // A scalar is the first element of a real numeric or logical array; a
  // logical reads as 0 or 1. Anything else has no number to read.
  const mxClassID classId = mxGetClassID(array);
  // Relies on the host numbering its numeric classes without a gap from double to uint64. Logical
  // lies outside that run and is tested by itself; char, cell and struct arrays are refused.
  const bool numeric =
      (classId >= mxDOUBLE_CLASS && classId <= mxUINT64_CLASS) || classId == mxLOGICAL_CLASS;
  // An empty array has no first element for mxGetScalar to read, so it is refused here although
  // its class may be right.
  if (!numeric || mxGetNumberOfElements(array) == 0) {
    fail(argument, ErrorKind::kArgument, "a real number", describe(array));
  }
  if (mxIsComplex(array)) {
    // substr(2) drops the leading "a " of the description, giving "a complex 1 x 1 double array".
    fail(argument, ErrorKind::kArgument, "a real number", "a complex " + describe(array).substr(2));
  }
  requireRealFull(argument, array);  // sparse
  return mxGetScalar(array);
}

namespace {

// "a complex ..." or "a sparse ..." for an array that is either, else empty.
std::string complexOrSparse(const mxArray* array) {
  // Null must leave early: its description, "an empty cell", does not begin with "a " and would be
  // cut in the wrong place below.
  if (array == nullptr) return {};
  const bool complex = mxIsComplex(array);
  if (!complex && !mxIsSparse(array)) return {};
  // substr(1) keeps the blank after "a", so the words join as "a sparse 3 x 4 double array". An
  // array that is both complex and sparse is reported as complex.
  return std::string(complex ? "a complex" : "a sparse") + describe(array).substr(1);
}

}  // namespace

void Entry::requireRealFull(const Argument& argument, const mxArray* array) const {
  const std::string found = complexOrSparse(array);
  if (!found.empty()) fail(argument, ErrorKind::kClass, "a real, full array", found);
}

void Entry::requireRealFull(const mxArray* array) const {
  const std::string found = complexOrSparse(array);
  if (!found.empty())
    failText(ErrorKind::kClass, "expected real, full arrays, found " + found + ".");
}

std::int32_t Entry::rounded(const Argument& argument) const {
  const double x = real(argument);
  // Halves go up, toward positive infinity: 2.5 gives 3 and -2.5 gives -2. std::round would give
  // -3 for the latter.
  const double r = std::floor(x + 0.5);
  // Written as a negated "inside the range" so that NaN, for which both comparisons are false, is
  // refused too. The test must precede the cast, which is undefined for a value that does not fit.
  // 2147483647.4 passes as 2147483647, while 2147483647.5 becomes 2147483648 and fails.
  if (!(r >= kInt32Low && r <= kInt32High)) {
    fail(argument, ErrorKind::kRange, "a number that rounds into the signed 32-bit range",
         numberText(x));
  }
  return static_cast<std::int32_t>(r);
}

std::int32_t Entry::truncated(const Argument& argument) const {
  const double x = real(argument);
  const double t = std::trunc(x);
  // The truncated value is tested, not x itself, so 2147483647.9 is accepted as 2147483647. NaN
  // fails the negated test, as in rounded().
  if (!(t >= kInt32Low && t <= kInt32High)) {
    fail(argument, ErrorKind::kRange, "a number that truncates into the signed 32-bit range",
         numberText(x));
  }
  return static_cast<std::int32_t>(t);
}

float Entry::single(const Argument& argument) const { return static_cast<float>(real(argument)); }

std::int32_t Entry::singleTruncated(const Argument& argument) const {
  const double x = real(argument);
  // Going through single first can change the result: 0.99999999 becomes 1.0f and gives 1, where
  // truncated() gives 0. Likewise 2147483647 becomes 2147483648 as a single and is refused, though
  // truncated() accepts it. The message shows the caller's x, not the converted value.
  const float s = static_cast<float>(x);
  const double t = std::trunc(static_cast<double>(s));
  if (!(t >= kInt32Low && t <= kInt32High)) {
    fail(argument, ErrorKind::kRange, "a number that truncates into the signed 32-bit range",
         numberText(x));
  }
  return static_cast<std::int32_t>(t);
}

CellArgument Entry::cellArgument(const Argument& argument) const {
  const mxArray* cells = this->argument(argument);
  if (mxGetClassID(cells) != mxCELL_CLASS)
    fail(argument, ErrorKind::kArgument, "a cell array", describe(cells));
  CellArgument out;
  out.argument = argument;
  out.cells = cells;
  // Rows and columns are the first two dimensions alone. For a cell array with more dimensions,
  // count therefore covers the first page, while cellAt() accepts an index into any of the
  // elements.
  const std::int64_t rows = firstDimension(cells, 0);
  const std::int64_t cols = firstDimension(cells, 1);
  out.rows = checkedCount(static_cast<std::size_t>(rows), module_, "the cell array's row count");
  out.cols = checkedCount(static_cast<std::size_t>(cols), module_, "the cell array's column count");
  // The product is taken in 64 bits after both factors have passed their own check, so it stays
  // below 2^62 and cannot overflow before it is tested.
  out.count = checkedCount(static_cast<std::size_t>(rows * cols), module_, "the cell count");
  return out;
}

const mxArray* Entry::cellAt(const CellArgument& cells, std::int32_t index) const {
  const std::size_t all = mxGetNumberOfElements(cells.cells);
  // The sign is tested before the cast to size_t, which would turn -1 into a huge index. The
  // message gives the count needed: index 4 in an array of 3 cells reads "at least 5 cells", found
  // "3 cells".
  if (index < 0 || static_cast<std::size_t>(index) >= all) {
    fail(cells.argument, ErrorKind::kSize,
         "at least " + std::to_string(std::int64_t{index} + 1) + " cells",
         std::to_string(all) + " cells");
  }
  const mxArray* cell = mxGetCell(cells.cells, static_cast<mwIndex>(index));
#if defined(VX_HOST_EMPTY_CELL_IS_EMPTY_DOUBLE)
  // This host holds an empty cell as a 0 x 0 real, full double array (the
  // value [] has too) and hands that out in its place: it reads as the empty
  // cell it stands for. Any other array, an empty single among them, is
  // taken as it is.
  if (cell != nullptr && mxGetClassID(cell) == mxDOUBLE_CLASS &&
      mxGetNumberOfDimensions(cell) == 2 && mxGetM(cell) == 0 && mxGetN(cell) == 0 &&
      !mxIsComplex(cell) && !mxIsSparse(cell)) {
    return nullptr;
  }
#endif
  // Null reaches the caller as an empty cell, not as a failure. A caller that needs an array
  // follows with requirePresent().
  return cell;
}

Entry::SameSizeMaps Entry::sameSizeMaps(const CellArgument& cells,
                                        const std::vector<const mxArray*>& taken,
                                        std::int32_t used) const {
  SameSizeMaps out;
  // With nothing taken there is no last array to give the size, so the result has no maps and a
  // size of 0 x 0, whatever `used` is.
  if (taken.empty()) return out;
  const auto lastIndex = static_cast<std::int32_t>(taken.size() - 1);
  // The last array sets the size for all the maps, even when `used` stops short of it, so it must
  // be present before its rows and columns are read.
  requirePresent(cells, lastIndex, taken.back());
  out.height = rowsOf(cells.argument, taken.back());
  out.width = colsOf(cells.argument, taken.back());
  out.maps.reserve(static_cast<std::size_t>(used));
  for (std::int32_t m = 0; m < used; ++m) {
    const mxArray* array = vx::at(taken, m);
    // Presence is tested before shape so that an empty cell is reported as kEmpty. requireShape()
    // would also refuse null, but as kSize.
    requirePresent(cells, m, array);
    requireShape(
        cells.argument, array, out.height, out.width,
        " in cell " + std::to_string(m) + ", the size of cell " + std::to_string(lastIndex));
    out.maps.push_back(mapOf<const float>(cells.argument, array));
  }
  return out;
}

MapSet Entry::mapsOfSize(const CellArgument& cells, std::int32_t count, std::int32_t height,
                         std::int32_t width) const {
  // Called for its check alone: asking for the last cell first reports a cell array that is too
  // short before any single cell is examined. A count of 0 or less asks for nothing and gives an
  // empty set.
  if (count > 0) cellAt(cells, count - 1);
  // Widened before multiplying, because two valid 32-bit sides can exceed 32 bits together: 50000
  // x 50000 is 2500000000.
  const std::ptrdiff_t elements = static_cast<std::ptrdiff_t>(height) * width;
  MapSet maps;
  maps.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  for (std::int32_t m = 0; m < count; ++m) {
    const mxArray* array = cellAt(cells, m);
    requirePresent(cells, m, array);
    testClass(array, mxSINGLE_CLASS, ClassMessage::kSingle);
    // The element count must suffice, but the array's own shape may differ: a 1 x 12 array serves
    // as a 3 x 4 map. The view below takes its size from the arguments, so this check keeps it
    // inside the data.
    requireElements(cells.argument, array, elements,
                    " (mapHeight x mapWidth) in cell " + std::to_string(m));
    maps.emplace_back(dataOf<float>(array), height, width);
  }
  return maps;
}

void Entry::testClass(const mxArray* array, mxClassID required, const char* message) const {
  // Thrown directly and not through fail() or failText(), which would put the module's name in
  // front of a message that is meant to appear verbatim. Null passes here.
  if (array != nullptr && mxGetClassID(array) != required)
    throw EntryFailure(ErrorKind::kClass, message);
}

void Entry::requirePresent(const CellArgument& cells, std::int32_t index,
                           const mxArray* array) const {
  if (array == nullptr) {
    fail(cells.argument, ErrorKind::kEmpty,
         "an array in cell " + std::to_string(index) + " (0-based)", "an empty cell");
  }
}

void Entry::requireClass(const Argument& argument, const mxArray* array, mxClassID required) const {
  if (array == nullptr || mxGetClassID(array) != required) {
    fail(argument, ErrorKind::kClass, std::string("a ") + className(required) + " array",
         describe(array));
  }
}

void Entry::requireElements(const Argument& argument, const mxArray* array, std::ptrdiff_t needed,
                            const std::string& forWhat) const {
  // Null counts as 0 elements, so it fails whenever something is needed. A need of 0 or less
  // passes with any array, and the sign test keeps a negative need from becoming huge in the cast.
  const std::size_t have = array == nullptr ? 0 : mxGetNumberOfElements(array);
  if (needed > 0 && have < static_cast<std::size_t>(needed)) {
    fail(argument, ErrorKind::kSize, "at least " + std::to_string(needed) + " elements" + forWhat,
         describe(array));
  }
}

void Entry::requireShape(const Argument& argument, const mxArray* array, std::int32_t rows,
                         std::int32_t cols, const std::string& context) const {
  // mxGetN multiplies all dimensions after the first, so a 30 x 30 x 2 array passes as 30 x 60.
  // When the check does fail, describe() still shows each dimension.
  if (array == nullptr || mxGetM(array) != static_cast<std::size_t>(rows) ||
      mxGetN(array) != static_cast<std::size_t>(cols)) {
    fail(argument, ErrorKind::kSize,
         "a " + std::to_string(rows) + " x " + std::to_string(cols) + " array" + context,
         describe(array));
  }
}

void Entry::requireAtLeast(const Argument& argument, std::int64_t value, std::int64_t least) const {
  if (value < least)
    fail(argument, ErrorKind::kRange, "at least " + std::to_string(least), std::to_string(value));
}

void Entry::requireAtMost(const Argument& argument, std::int64_t value, std::int64_t most,
                          const std::string& bound) const {
  if (value > most) {
    fail(argument, ErrorKind::kRange, "at most " + std::to_string(most) + bound,
         std::to_string(value));
  }
}

void Entry::requireMemory(const MemoryNeed& need) const {
  // The limit is worked out afresh on each call, so a changed VX_MAX_BYTES takes effect at the
  // next check. A malformed setting throws from memoryLimit() itself, before any comparison. A
  // need exactly equal to the limit is allowed.
  const double limit = memoryLimit();
  if (need.bytes() > limit) {
    // The one place a call is refused for memory.
    throw EntryFailure(ErrorKind::kMemory, opening(module_) + "needs " + formatBytes(need.bytes()) +
                                               " of results and working memory; the limit is " +
                                               formatBytes(limit) +
                                               "; set VX_MAX_BYTES to change it");
  }
}

void Entry::fail(const Argument& argument, ErrorKind kind, const std::string& expected,
                 const std::string& found) const {
  // The closing period is added here, so `expected` and `found` come without one. failText() adds
  // none, and its callers end their own sentence.
  throw EntryFailure(kind, opening(module_) + "argument " + std::to_string(argument.position) +
                               " (" + argument.name + "): expected " + expected + ", found " +
                               found + ".");
}

void Entry::failText(ErrorKind kind, const std::string& text) const {
  throw EntryFailure(kind, opening(module_) + text);
}

std::int32_t Entry::rowsOf(const Argument& argument, const mxArray* array) const {
  return countOf(argument, mxGetM(array), "rows");
}

std::int32_t Entry::colsOf(const Argument& argument, const mxArray* array) const {
  return countOf(argument, mxGetN(array), "columns");
}

std::int32_t Entry::elementsOf(const Argument& argument, const mxArray* array) const {
  return countOf(argument, mxGetNumberOfElements(array), "elements");
}

std::int32_t Entry::countOf(const Argument& argument, std::size_t value, const char* what) const {
  // The same bound as in checkedCount(), but this failure names the argument, so it serves sizes
  // that belong to one.
  if (value > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    fail(argument, ErrorKind::kSize,
         std::string("at most 2147483647 ") + what + " (a signed 32-bit count)",
         std::to_string(value) + " " + what);
  }
  return static_cast<std::int32_t>(value);
}

void Entry::setResult(int slot, mxArray* value) const {
  // Takes over `value` in either case: it is handed to the host or destroyed, and the caller must
  // not use it after a slot that is not offered. Slot 0 counts as offered even when the caller
  // asked for no results.
  if (offersResult(slot)) {
    plhs_[slot] = value;
  } else {
    mxDestroyArray(value);
  }
}

namespace {

// The bytes of an array's data as [first, last); empty for arrays without data.
std::pair<std::uintptr_t, std::uintptr_t> bytesOf(const mxArray* array) {
  if (array == nullptr) return {0, 0};
  const mxClassID classId = mxGetClassID(array);
  // The data of a cell or struct array holds references to other arrays, not values, so its bytes
  // say nothing about shared values. Each contained array has to be passed by itself.
  if (classId == mxCELL_CLASS || classId == mxSTRUCT_CLASS) return {0, 0};
  const auto first = reinterpret_cast<std::uintptr_t>(mxGetData(array));
  const std::size_t bytes = mxGetElementSize(array) * mxGetNumberOfElements(array);
  if (first == 0 || bytes == 0) return {0, 0};
  return {first, first + bytes};
}

}  // namespace

void WrittenMemory::add(const mxArray* array) {
  const Range range = bytesOf(array);
  // An empty range shares no byte with anything, and leaving it out keeps first < last for each
  // stored range.
  if (range.first == range.second) return;
  ranges_.push_back(range);
  sorted_ = false;
}

bool WrittenMemory::overlaps(const mxArray* array) const {
  const Range range = bytesOf(array);
  if (range.first == range.second || ranges_.empty()) return false;
  // Sorting waits until the first query after an add(), so a run of adds costs one sort. The
  // members are mutable because this happens inside a const method.
  if (!sorted_) {
    // Sorted by start and merged, so that one search finds the only candidate.
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<Range> merged;
    for (const Range& r : ranges_) {
      // Merging is what makes a single candidate enough. With [0,100) and [10,20) left apart, a
      // query for [50,60) would look at [10,20), the last to start before it, and miss the overlap
      // with [0,100).
      if (!merged.empty() && r.first <= merged.back().second) {
        merged.back().second = std::max(merged.back().second, r.second);
      } else {
        merged.push_back(r);
      }
    }
    ranges_.swap(merged);
    sorted_ = true;
  }
  // The last range starting before `range` ends is the only one that can meet it.
  auto after =
      std::upper_bound(ranges_.begin(), ranges_.end(), Range{range.second - 1, UINTPTR_MAX});
  if (after == ranges_.begin()) return false;
  // The candidate starts before the query ends, so they meet exactly when it also ends after the
  // query starts. With [100,200) and [300,400) stored, [150,160) meets the first since 200 > 150,
  // while [200,300) meets neither since 200 > 200 is false.
  return std::prev(after)->second > range.first;
}

mxArray* makeNumeric(mxClassID classId, std::int32_t rows, std::int32_t cols, const void* values) {
  const mwSize dims[2] = {static_cast<mwSize>(rows), static_cast<mwSize>(cols)};
  mxArray* array = mxCreateNumericArray(2, dims, classId, mxREAL);
  // The size comes from the created array, so `values` must hold rows x cols elements of exactly
  // that class. With null values the array keeps the zeros it was created with.
  const std::size_t bytes = mxGetElementSize(array) * mxGetNumberOfElements(array);
  if (bytes > 0 && values != nullptr) std::memcpy(mxGetData(array), values, bytes);
  return array;
}

mxArray* makeSingleArray(std::int32_t rows, std::int32_t cols, const float* values) {
  return makeNumeric(mxSINGLE_CLASS, rows, cols, values);
}

mxArray* makeInt32Array(std::int32_t rows, std::int32_t cols, const std::int32_t* values) {
  return makeNumeric(mxINT32_CLASS, rows, cols, values);
}

namespace {

template <typename Buffer>
mxArray* mapCells(mxClassID classId, std::int32_t cellRows, std::int32_t cellCols,
                  const std::vector<Buffer>& maps) {
  const mwSize dims[2] = {static_cast<mwSize>(cellRows), static_cast<mwSize>(cellCols)};
  mxArray* cells = mxCreateCellArray(2, dims);
  for (std::size_t m = 0; m < maps.size(); ++m) {
    // mxSetCell hands the new array over to the cell array, so it must not be destroyed
    // separately. m is a linear, column-major index: in an array of 2 rows, m = 3 is the second
    // row of the second column. cellRows x cellCols must be at least the number of maps.
    mxSetCell(cells, static_cast<mwIndex>(m),
              makeNumeric(classId, maps[m].height(), maps[m].width(), maps[m].data()));
  }
  return cells;
}

}  // namespace

mxArray* newUnsetArray(mxClassID classId, std::int32_t rows, std::int32_t cols) {
  mwSize dims[2] = {static_cast<mwSize>(rows), static_cast<mwSize>(cols)};
#if defined(VX_HOST_HAS_UNSET_ARRAYS)
  // The values are indeterminate here, so the kernel must write each element before anything reads
  // it or the array is returned.
  return mxCreateUninitNumericArray(2, dims, classId, mxREAL);
#else
  return mxCreateNumericArray(2, dims, classId, mxREAL);
#endif
}

namespace {

template <typename T>
NewMapCells<T> newMapCells(mxClassID classId, std::int32_t cellRows, std::int32_t cellCols,
                           std::int32_t count, std::int32_t height, std::int32_t width,
                           bool unset = false) {
  const mwSize dims[2] = {static_cast<mwSize>(cellRows), static_cast<mwSize>(cellCols)};
  NewMapCells<T> made;
  made.cells = mxCreateCellArray(2, dims);
  made.maps.reserve(static_cast<std::size_t>(count));
  for (std::int32_t m = 0; m < count; ++m) {
    const mwSize size[2] = {static_cast<mwSize>(height), static_cast<mwSize>(width)};
    mxArray* array = unset ? newUnsetArray(classId, height, width)
                           : mxCreateNumericArray(2, size, classId, mxREAL);
    mxSetCell(made.cells, static_cast<mwIndex>(m), array);
    // T must be the element type of classId, as the cast is not checked. The view points into the
    // array that the cell array now holds, so it is valid just as long as made.cells is.
    made.maps.emplace_back(static_cast<T*>(mxGetData(array)), height, width);
  }
  return made;
}

}  // namespace

NewMapCells<float> newSingleMapCells(std::int32_t cellRows, std::int32_t cellCols,
                                     std::int32_t count, std::int32_t height, std::int32_t width) {
  return newMapCells<float>(mxSINGLE_CLASS, cellRows, cellCols, count, height, width);
}

NewMapCells<float> newUnsetSingleMapCells(std::int32_t cellRows, std::int32_t cellCols,
                                          std::int32_t count, std::int32_t height,
                                          std::int32_t width) {
  return newMapCells<float>(mxSINGLE_CLASS, cellRows, cellCols, count, height, width, true);
}

NewMapCells<std::int32_t> newInt32MapCells(std::int32_t cellRows, std::int32_t cellCols,
                                           std::int32_t count, std::int32_t height,
                                           std::int32_t width) {
  return newMapCells<std::int32_t>(mxINT32_CLASS, cellRows, cellCols, count, height, width);
}

NewMapCells<std::int32_t> newUnsetInt32MapCells(std::int32_t cellRows, std::int32_t cellCols,
                                                std::int32_t count, std::int32_t height,
                                                std::int32_t width) {
  return newMapCells<std::int32_t>(mxINT32_CLASS, cellRows, cellCols, count, height, width, true);
}

mxArray* makeMapCells(std::int32_t cellRows, std::int32_t cellCols,
                      const std::vector<FloatBuffer>& maps) {
  return mapCells(mxSINGLE_CLASS, cellRows, cellCols, maps);
}

mxArray* makeMapCells(std::int32_t cellRows, std::int32_t cellCols,
                      const std::vector<IntBuffer>& maps) {
  return mapCells(mxINT32_CLASS, cellRows, cellCols, maps);
}

mxArray* makeColumnCells(std::int32_t cellRows, std::int32_t cellCols,
                         const std::vector<const std::vector<std::int32_t>*>& columns) {
  const mwSize dims[2] = {static_cast<mwSize>(cellRows), static_cast<mwSize>(cellCols)};
  mxArray* cells = mxCreateCellArray(2, dims);
  for (std::size_t m = 0; m < columns.size(); ++m) {
    const std::vector<std::int32_t>& column = *columns[m];
    mxSetCell(cells, static_cast<mwIndex>(m),
              makeInt32Array(static_cast<std::int32_t>(column.size()), 1, column.data()));
  }
  return cells;
}

}  // namespace vx
