// Our own host's array library (libmx): the array operations a module calls,
// and the bookkeeping of one call (console text, per-call memory, the arrays
// the call creates, the error exit). The module library is module_library.cpp.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mex.h"
#include "runtime.hpp"

// The numeric data of one or more arrays: the host's own buffer, or memory
// lent by whoever made the array (see vx::Array::borrowing).
struct Payload {
  struct Release {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<unsigned char, Release> owned;
  unsigned char* bytes = nullptr;
  std::size_t size = 0;
};

struct mxArray_tag {
  mxClassID classId = mxDOUBLE_CLASS;
  std::vector<std::size_t> dims{0, 0};
  // The dimension vector as mxGetDimensions hands it out, in the interface's
  // size type (int on Windows, where a dimension beyond 2^31 - 1 shows as
  // that largest value; mxGetM and mxGetN still give the true counts).
  std::vector<mwSize> shownDims{0, 0};
  // Numeric payload. Two arrays may share one payload, as two host variables
  // do after an assignment; a module writing in place is then seen by both.
  std::shared_ptr<Payload> data;
  // Cell contents in linear order, or struct fields element by element
  // (element e, field f at e * fieldNames.size() + f). Null is an empty cell.
  std::vector<mxArray*> children;
  std::vector<std::string> fieldNames;
  // What the array says of itself when asked. Our host keeps every array's
  // values real and full; a test marks an array to stand for another host's
  // complex or sparse array.
  bool complex = false;
  bool sparse = false;
};

namespace vx::runtime {
namespace {

// The call in progress on this thread: calls on different threads keep
// their console, memory and created arrays apart.
thread_local CallState* currentCall = nullptr;
std::atomic<std::size_t> liveArrays{0};

// New arrays read as zeros. The bytes come from calloc, which hands out
// fresh pages without writing them (they are zero already), so a large
// array's pages are first touched by whoever writes it, a module's worker
// threads for instance, and not all on the calling thread. Unset arrays,
// for a module that writes every value, come from malloc, so that memory
// the allocator kept is not zeroed on the calling thread first.
std::shared_ptr<Payload> ownedPayload(std::size_t size, bool zeroed = true) {
  auto payload = std::make_shared<Payload>();
  if (size != 0) {
    payload->owned.reset(
        static_cast<unsigned char*>(zeroed ? std::calloc(size, 1) : std::malloc(size)));
    if (!payload->owned) throw std::bad_alloc();
#ifndef NDEBUG
    // Checked builds set every bit of an unset array, so that a value a
    // module leaves unwritten shows in the tests' comparisons.
    if (!zeroed) std::memset(payload->owned.get(), 0xFF, size);
#endif
  }
  payload->bytes = payload->owned.get();
  payload->size = size;
  return payload;
}

std::size_t elementSize(mxClassID classId) {
  switch (classId) {
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
      return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
      return 4;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxCHAR_CLASS:
      return 2;
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS:
      return 1;
    case mxCELL_CLASS:
    case mxSTRUCT_CLASS:
      return sizeof(mxArray*);
    default:
      return 0;
  }
}

[[noreturn]] void misuse(const char* what) {
  std::fprintf(stderr, "vxhost: %s\n", what);
  std::abort();
}

bool isNumeric(mxClassID classId) { return classId >= mxDOUBLE_CLASS && classId <= mxUINT64_CLASS; }

std::size_t countOf(const std::vector<std::size_t>& dims) {
  std::size_t n = 1;
  for (std::size_t d : dims) n *= d;
  return n;
}

void setDims(mxArray* array, std::vector<std::size_t> dims) {
  array->dims = std::move(dims);
  array->shownDims.clear();
  const auto most = static_cast<std::size_t>(std::numeric_limits<mwSize>::max());
  for (std::size_t d : array->dims)
    array->shownDims.push_back(static_cast<mwSize>(std::min(d, most)));
}

// Whether a size or an index of the interface is below zero (only an int can be).
template <typename T>
bool negative(T value) {
  if constexpr (std::is_signed_v<T>) {
    return value < 0;
  } else {
    return false;
  }
}

// A dimension vector from the interface; a negative count (possible only
// where sizes are int) is a module's error.
std::vector<std::size_t> dimsOf(mwSize ndim, const mwSize* dims) {
  if (negative(ndim)) misuse("negative number of dimensions");
  std::vector<std::size_t> out;
  for (mwSize d = 0; d < ndim; ++d) {
    if (negative(dims[d])) misuse("negative dimension");
    out.push_back(static_cast<std::size_t>(dims[d]));
  }
  while (out.size() < 2) out.push_back(out.empty() ? 0 : 1);
  // Trailing singleton dimensions beyond the second are dropped, as a host does.
  while (out.size() > 2 && out.back() == 1) out.pop_back();
  return out;
}

void track(mxArray* array) {
  if (currentCall != nullptr) currentCall->created.insert(array);
}

}  // namespace

CallState* swapCurrentCall(CallState* state) { return std::exchange(currentCall, state); }
CallState* callInProgress() { return currentCall; }

void endCall(const char* identifier, const char* text) {
  if (currentCall == nullptr) misuse(text);
  currentCall->errorIdentifier = identifier;
  currentCall->errorText = text;
  std::longjmp(currentCall->errorExit, 1);
}

std::size_t liveArrayCount() { return liveArrays; }

mxArray* newArray(mxClassID classId, std::vector<std::size_t> dims, bool zeroed) {
  auto* array = new mxArray_tag;
  ++liveArrays;
  array->classId = classId;
  setDims(array, std::move(dims));
  const std::size_t n = countOf(array->dims);
  if (classId == mxCELL_CLASS) {
    array->children.assign(n, nullptr);
  } else if (classId != mxSTRUCT_CLASS) {
    array->data = ownedPayload(n * elementSize(classId), zeroed);
  }
  track(array);
  return array;
}

mxArray* newBorrowed(mxClassID classId, std::vector<std::size_t> dims, void* bytes) {
  if (!isNumeric(classId) && classId != mxLOGICAL_CLASS) misuse("borrowed class is not numeric");
  auto* array = new mxArray_tag;
  ++liveArrays;
  array->classId = classId;
  setDims(array, std::move(dims));
  array->data = std::make_shared<Payload>();
  array->data->bytes = static_cast<unsigned char*>(bytes);
  array->data->size = countOf(array->dims) * elementSize(classId);
  if (array->data->size != 0 && bytes == nullptr) misuse("borrowed array without memory");
  track(array);
  return array;
}

mxArray* newStruct(std::vector<std::string> fieldNames) {
  mxArray* array = newArray(mxSTRUCT_CLASS, {1, 1});
  array->fieldNames = std::move(fieldNames);
  array->children.assign(array->fieldNames.size(), nullptr);
  return array;
}

void setField(mxArray* structure, const std::string& name, mxArray* value) {
  auto& names = structure->fieldNames;
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) misuse("setField: no such field");
  mxArray*& slot = structure->children[static_cast<std::size_t>(it - names.begin())];
  mxDestroyArray(slot);
  slot = value;
}

void markComplex(mxArray* array) { array->complex = true; }
void markSparse(mxArray* array) { array->sparse = true; }

mxArray* shareData(const mxArray* other) {
  auto* array = new mxArray_tag(*other);
  ++liveArrays;
  if (other->classId == mxCELL_CLASS || other->classId == mxSTRUCT_CLASS) {
    for (mxArray*& child : array->children) child = child ? shareData(child) : nullptr;
  }
  return array;
}

mxArray* deepCopy(const mxArray* other) {
  auto* array = new mxArray_tag(*other);
  ++liveArrays;
  if (other->data) {
    array->data = ownedPayload(other->data->size);
    if (other->data->size != 0)
      std::memcpy(array->data->bytes, other->data->bytes, other->data->size);
  }
  for (mxArray*& child : array->children) child = child ? deepCopy(child) : nullptr;
  return array;
}

const std::vector<std::string>& fieldNamesOf(const mxArray* array) { return array->fieldNames; }
const std::vector<std::size_t>& dimensionsOf(const mxArray* array) { return array->dims; }
const std::vector<mxArray*>& childrenOf(const mxArray* array) { return array->children; }
std::optional<Bytes> bytesOf(const mxArray* array) {
  if (!array->data) return std::nullopt;
  return Bytes{array->data->bytes, array->data->size};
}

}  // namespace vx::runtime

using namespace vx::runtime;

extern "C" {

double mxGetScalar(const mxArray* array) {
  if (array == nullptr || !array->data || array->data->size == 0) return 0.0;
  const unsigned char* p = array->data->bytes;
  switch (array->classId) {
    case mxDOUBLE_CLASS: {
      double v;
      std::memcpy(&v, p, 8);
      return v;
    }
    case mxSINGLE_CLASS: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case mxINT32_CLASS: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case mxUINT32_CLASS: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case mxINT64_CLASS: {
      std::int64_t v;
      std::memcpy(&v, p, 8);
      return static_cast<double>(v);
    }
    case mxUINT64_CLASS: {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      return static_cast<double>(v);
    }
    case mxINT16_CLASS: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case mxUINT16_CLASS:
    case mxCHAR_CLASS: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case mxINT8_CLASS:
      return static_cast<std::int8_t>(*p);
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS:
      return *p;
    default:
      return 0.0;
  }
}

void* mxGetData(const mxArray* array) {
  if (array == nullptr || !array->data || array->data->size == 0) return nullptr;
  return array->data->bytes;
}

double* mxGetPr(const mxArray* array) { return static_cast<double*>(mxGetData(array)); }

size_t mxGetM(const mxArray* array) { return array->dims[0]; }

size_t mxGetN(const mxArray* array) {
  std::size_t n = 1;
  for (std::size_t d = 1; d < array->dims.size(); ++d) n *= array->dims[d];
  return n;
}

mwSize mxGetNumberOfDimensions(const mxArray* array) { return array->dims.size(); }

const mwSize* mxGetDimensions(const mxArray* array) { return array->shownDims.data(); }

size_t mxGetNumberOfElements(const mxArray* array) {
  std::size_t n = 1;
  for (std::size_t d : array->dims) n *= d;
  return n;
}

mxClassID mxGetClassID(const mxArray* array) { return array->classId; }

bool mxIsComplex(const mxArray* array) { return array->complex; }

bool mxIsSparse(const mxArray* array) { return array->sparse; }

size_t mxGetElementSize(const mxArray* array) {
  return isNumeric(array->classId) || array->classId == mxLOGICAL_CLASS ||
                 array->classId == mxCHAR_CLASS
             ? elementSize(array->classId)
             : 0;
}

mxArray* mxGetCell(const mxArray* cell, mwIndex index) {
  if (cell->classId != mxCELL_CLASS) misuse("mxGetCell on an array that is not a cell");
  if (negative(index) || static_cast<std::size_t>(index) >= cell->children.size())
    misuse("mxGetCell index beyond the cell array");
  return cell->children[index];
}

mxArray* mxGetField(const mxArray* structure, mwIndex index, const char* name) {
  if (structure->classId != mxSTRUCT_CLASS) return nullptr;
  const auto& names = structure->fieldNames;
  const auto it = std::find(names.begin(), names.end(), std::string(name));
  if (it == names.end()) return nullptr;
  if (negative(index)) return nullptr;
  const std::size_t slot =
      static_cast<std::size_t>(index) * names.size() + static_cast<std::size_t>(it - names.begin());
  return slot < structure->children.size() ? structure->children[slot] : nullptr;
}

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classId,
                              mxComplexity complexity) {
  if (complexity != mxREAL) misuse("complex arrays are not supported");
  if (!isNumeric(classId) && classId != mxLOGICAL_CLASS) misuse("class is not numeric");
  return newArray(classId, dimsOf(ndim, dims));
}

#if !defined(_WIN32)
mxArray* mxCreateUninitNumericArray(mwSize ndim, const mwSize* dims, mxClassID classId,
                                    mxComplexity complexity) {
  if (complexity != mxREAL) misuse("complex arrays are not supported");
  if (!isNumeric(classId) && classId != mxLOGICAL_CLASS) misuse("class is not numeric");
  return newArray(classId, dimsOf(ndim, dims), false);
}
#endif

mxArray* mxCreateCellArray(mwSize ndim, const mwSize* dims) {
  return newArray(mxCELL_CLASS, dimsOf(ndim, dims));
}

void mxSetCell(mxArray* cell, mwIndex index, mxArray* value) {
  if (cell->classId != mxCELL_CLASS) misuse("mxSetCell on an array that is not a cell");
  if (negative(index) || static_cast<std::size_t>(index) >= cell->children.size())
    misuse("mxSetCell index beyond the cell array");
  mxDestroyArray(cell->children[index]);
  cell->children[index] = value;
  if (currentCall != nullptr) currentCall->created.erase(value);
}

void mxDestroyArray(mxArray* array) {
  if (array == nullptr) return;
  if (currentCall != nullptr) currentCall->created.erase(array);
  for (mxArray* child : array->children) mxDestroyArray(child);
  delete array;
  --liveArrays;
}

void* mxCalloc(size_t count, size_t size) {
  void* p = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  if (p == nullptr) endCall("", "out of memory");
  if (currentCall != nullptr) currentCall->allocations.insert(p);
  return p;
}

void mxFree(void* pointer) {
  if (pointer == nullptr) return;
  if (currentCall != nullptr) currentCall->allocations.erase(pointer);
  std::free(pointer);
}

}  // extern "C"
