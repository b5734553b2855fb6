// The driver of our own host: host-side arrays and module calls.
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>

#include "call_log.hpp"
#include "runtime.hpp"
#include "shared_library.hpp"
#include "vx/host.hpp"

namespace vx {
namespace {

template <typename T>
Array numeric(mxClassID classId, std::size_t rows, std::size_t cols, const std::vector<T>& values) {
  if (values.size() != rows * cols) throw std::invalid_argument("values do not fill the array");
  Array array(runtime::newArray(classId, {rows, cols}));
  if (!values.empty())
    std::memcpy(mxGetData(array.get()), values.data(), values.size() * sizeof(T));
  return array;
}

template <typename T>
std::vector<T> valuesOf(const mxArray* array, mxClassID expected) {
  if (array == nullptr || mxGetClassID(array) != expected)
    throw std::invalid_argument("array is missing or of another class");
  std::vector<T> out(mxGetNumberOfElements(array));
  if (!out.empty()) std::memcpy(out.data(), mxGetData(array), out.size() * sizeof(T));
  return out;
}

// Calls the entry; false when the call ended through the error exit, which
// jumps back into this frame (so it holds nothing with a destructor).
bool enter(void (*entry)(int, mxArray*[], int, const mxArray*[]), int resultCount, mxArray** slots,
           int argumentCount, const mxArray** arguments, runtime::CallState& state) {
  if (setjmp(state.errorExit) != 0) return false;
  entry(resultCount, slots, argumentCount, arguments);
  return true;
}

// The lock that serves a loaded library's calls one at a time. Every host in
// the process that loads a library gets the same handle (the loader counts
// its users), and with it the same module-level state, so the lock belongs
// to the handle and lives while any host holds it.
struct Serving {
  std::mutex mutex;
  int holders = 0;
};

std::mutex servingTableLock;

std::map<void*, Serving>& servingTable() {
  // Never destroyed: hosts that outlive main's return may still release.
  static auto* table = new std::map<void*, Serving>;
  return *table;
}

std::mutex* holdServing(void* handle) {
  const std::lock_guard<std::mutex> lock(servingTableLock);
  Serving& serving = servingTable()[handle];
  ++serving.holders;
  return &serving.mutex;
}

void releaseServing(void* handle) {
  const std::lock_guard<std::mutex> lock(servingTableLock);
  const auto found = servingTable().find(handle);
  if (found != servingTable().end() && --found->second.holders == 0) servingTable().erase(found);
}

}  // namespace

Array& Array::operator=(Array&& other) noexcept {
  if (this != &other) {
    mxDestroyArray(array_);
    array_ = other.release();
  }
  return *this;
}

Array::~Array() { mxDestroyArray(array_); }

Array Array::scalar(double value) { return doubles(1, 1, {value}); }

Array Array::doubles(std::size_t rows, std::size_t cols, const std::vector<double>& values) {
  return numeric(mxDOUBLE_CLASS, rows, cols, values);
}

Array Array::singles(std::size_t rows, std::size_t cols, const std::vector<float>& values) {
  return numeric(mxSINGLE_CLASS, rows, cols, values);
}

Array Array::int32s(std::size_t rows, std::size_t cols, const std::vector<std::int32_t>& values) {
  return numeric(mxINT32_CLASS, rows, cols, values);
}

// Arrays made here take any size the host can hold, beyond what the
// interface's size type (int on Windows) can pass.
Array Array::zeros(mxClassID classId, std::size_t rows, std::size_t cols) {
  return Array(runtime::newArray(classId, {rows, cols}));
}

Array Array::cell(std::size_t rows, std::size_t cols, std::vector<Array> cells) {
  if (cells.size() != rows * cols) throw std::invalid_argument("cells do not fill the cell array");
  Array array(runtime::newArray(mxCELL_CLASS, {rows, cols}));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i]) mxSetCell(array.get(), static_cast<mwIndex>(i), cells[i].release());
  }
  return array;
}

Array Array::structure(std::vector<std::pair<std::string, Array>> fields) {
  std::vector<std::string> names;
  for (const auto& field : fields) names.push_back(field.first);
  Array array(runtime::newStruct(names));
  for (auto& field : fields) runtime::setField(array.get(), field.first, field.second.release());
  return array;
}

Array Array::borrowing(mxClassID classId, std::size_t rows, std::size_t cols, void* data) {
  return Array(runtime::newBorrowed(classId, {rows, cols}, data));
}

Array Array::sharing(const Array& other) { return Array(runtime::shareData(other.get())); }

Array& Array::markComplex() {
  runtime::markComplex(array_);
  return *this;
}

Array& Array::markSparse() {
  runtime::markSparse(array_);
  return *this;
}

Array Array::clone() const { return Array(array_ ? runtime::deepCopy(array_) : nullptr); }

std::size_t liveArrayCount() { return runtime::liveArrayCount(); }

mxClassID classOf(const mxArray* array) { return mxGetClassID(array); }
std::size_t rowsOf(const mxArray* array) { return mxGetM(array); }
std::size_t colsOf(const mxArray* array) { return mxGetN(array); }
const mxArray* cellOf(const mxArray* cell, std::size_t index) {
  return mxGetCell(cell, static_cast<mwIndex>(index));
}
std::vector<std::string> fieldNamesOf(const mxArray* structure) {
  return runtime::fieldNamesOf(structure);
}

std::vector<float> singlesOf(const mxArray* array) {
  return valuesOf<float>(array, mxSINGLE_CLASS);
}
std::vector<std::int32_t> int32sOf(const mxArray* array) {
  return valuesOf<std::int32_t>(array, mxINT32_CLASS);
}
std::vector<double> doublesOf(const mxArray* array) {
  return valuesOf<double>(array, mxDOUBLE_CLASS);
}

bool sameContents(const mxArray* a, const mxArray* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (mxGetClassID(a) != mxGetClassID(b) || runtime::dimensionsOf(a) != runtime::dimensionsOf(b))
    return false;
  if (runtime::fieldNamesOf(a) != runtime::fieldNamesOf(b)) return false;
  const auto& ca = runtime::childrenOf(a);
  const auto& cb = runtime::childrenOf(b);
  if (ca.size() != cb.size()) return false;
  for (std::size_t i = 0; i < ca.size(); ++i) {
    if (!sameContents(ca[i], cb[i])) return false;
  }
  const auto da = runtime::bytesOf(a);
  const auto db = runtime::bytesOf(b);
  if (da.has_value() != db.has_value()) return false;
  if (!da) return true;
  return da->size == db->size && (da->size == 0 || std::memcmp(da->data, db->data, da->size) == 0);
}

Host::Host(std::string moduleDirectory) : directory_(std::move(moduleDirectory)) {}

Host::~Host() {
  for (auto& entry : loaded_) {
    releaseServing(entry.second.handle);
    library::close(entry.second.handle);
  }
}

std::string Host::moduleDirectory(const std::string& edition) {
  return runtime::moduleRoot() + "/" + edition;
}

Host::Module* Host::moduleOf(const std::string& module, std::string* why) {
  const std::lock_guard<std::mutex> lock(loading_);
  const auto found = loaded_.find(module);
  if (found != loaded_.end()) return &found->second;
  const std::string path = directory_ + "/" + module + library::kPluginSuffix;
  void* handle = library::open(path, why);
  if (handle == nullptr) return nullptr;
  auto entry = reinterpret_cast<EntryPoint>(library::symbol(handle, "mexFunction"));
  if (entry == nullptr) {
    if (why) *why = path + " has no mexFunction";
    library::close(handle);
    return nullptr;
  }
  Module& loaded = loaded_[module];
  loaded.handle = handle;
  loaded.entry = entry;
  loaded.serving = holdServing(handle);
  return &loaded;
}

bool Host::canLoad(const std::string& module, std::string* why) {
  return moduleOf(module, why) != nullptr;
}

CallResult Host::call(const std::string& module, std::initializer_list<const Array*> args,
                      int resultCount) {
  std::vector<const mxArray*> raw;
  for (const Array* a : args) raw.push_back(a ? a->get() : nullptr);
  return call(module, raw, resultCount);
}

CallResult Host::call(const std::string& module, const std::vector<const mxArray*>& args,
                      int resultCount) {
  std::string why;
  Module* loaded = moduleOf(module, &why);
  if (loaded == nullptr) throw std::runtime_error("cannot load module " + module + ": " + why);
  // A module keeps its working state at module level: one call at a time
  // in the whole process, whichever host makes it.
  const std::lock_guard<std::mutex> serving(*loaded->serving);
  const EntryPoint entry = loaded->entry;

  CallResult result;
  runtime::CallState state;
  // A host always offers at least one result slot, even for nargout 0.
  std::vector<mxArray*> slots(static_cast<std::size_t>(std::max(resultCount, 1)), nullptr);
  std::vector<const mxArray*> arguments(args);
  const bool logged = calllog::enabled();
  const std::uint64_t argumentsBefore = logged ? calllog::digestOf(arguments) : 0;
  runtime::CallState* previous = runtime::swapCurrentCall(&state);
  try {
    result.ok = enter(entry, resultCount, slots.data(), static_cast<int>(arguments.size()),
                      arguments.data(), state);
    if (!result.ok) {
      result.error = std::move(state.errorText);
      result.identifier = std::move(state.errorIdentifier);
    }
  } catch (const std::exception& escaped) {
    result.error = std::string("module let an exception escape: ") + escaped.what();
  } catch (...) {
    result.error = "module let an unknown exception escape";
  }
  runtime::swapCurrentCall(previous);

  for (void* p : state.allocations) std::free(p);
  if (result.ok) {
    for (mxArray*& slot : slots) {
      if (slot != nullptr) state.created.erase(slot);
      result.results.emplace_back(std::exchange(slot, nullptr));
    }
  }
  // Whatever the call made and did not deliver is destroyed; on the error
  // exit that includes the results it had already placed in slots.
  for (mxArray* orphan : state.created) {
    runtime::CallState* none = runtime::swapCurrentCall(nullptr);
    mxDestroyArray(orphan);
    runtime::swapCurrentCall(none);
  }
  result.console = std::move(state.console);
  if (logged) calllog::record(module, argumentsBefore, arguments, result);
  return result;
}

}  // namespace vx
