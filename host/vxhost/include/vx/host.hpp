// Our own host: arrays as a host script holds them, and a driver that loads
// modules by name and calls their entry exactly as a real host does.
//
//   vx::Host host(vx::Host::moduleDirectory("edition64"));
//   vx::CallResult r = host.call("vx_PeakPool", {numOrient.get(), maps.get(), ...}, 5);
//   if (!r.ok) std::cerr << r.identifier << ": " << r.error;
//
// Every array a call creates belongs to the call until the call returns:
// results delivered in result slots move to the CallResult, everything else
// (and everything, when the call ends through the error exit) is destroyed.
// Memory from mxCalloc is released when the call returns either way.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "mex.h"

namespace vx {

// Owns one host array (and, for cells and structs, everything inside it).
class Array {
 public:
  Array() = default;
  explicit Array(mxArray* owned) : array_(owned) {}
  Array(Array&& other) noexcept : array_(other.release()) {}
  Array& operator=(Array&& other) noexcept;
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  ~Array();

  mxArray* get() const { return array_; }
  mxArray* release() { return std::exchange(array_, nullptr); }
  explicit operator bool() const { return array_ != nullptr; }

  static Array scalar(double value);
  static Array doubles(std::size_t rows, std::size_t cols, const std::vector<double>& values);
  static Array singles(std::size_t rows, std::size_t cols, const std::vector<float>& values);
  static Array int32s(std::size_t rows, std::size_t cols, const std::vector<std::int32_t>& values);
  // A zero-filled numeric array of any class.
  static Array zeros(mxClassID classId, std::size_t rows, std::size_t cols);
  // A cell array; a default-constructed Array in `cells` leaves that cell empty.
  static Array cell(std::size_t rows, std::size_t cols, std::vector<Array> cells);
  // A 1 x 1 struct with the given fields in order.
  static Array structure(std::vector<std::pair<std::string, Array>> fields);
  // A numeric array over memory that its maker lends and keeps alive until
  // the array is destroyed: nothing is copied, and a module writing in place
  // writes there. `data` holds rows x cols elements of the class, column by
  // column (it may be null when the array has no elements).
  static Array borrowing(mxClassID classId, std::size_t rows, std::size_t cols, void* data);
  // A second variable holding the same data, as after `b = a` in a host
  // script: writing into one array's data through a module is seen in both.
  static Array sharing(const Array& other);
  // The same array saying it is complex, or sparse, when a module asks, as
  // such arrays of other hosts do (its values stay real and full here).
  Array& markComplex();
  Array& markSparse();
  // An independent deep copy.
  Array clone() const;

 private:
  mxArray* array_ = nullptr;
};

// Reading host arrays.
mxClassID classOf(const mxArray* array);
std::size_t rowsOf(const mxArray* array);
std::size_t colsOf(const mxArray* array);
const mxArray* cellOf(const mxArray* cell, std::size_t index);
// A struct's field names in order.
std::vector<std::string> fieldNamesOf(const mxArray* structure);
std::vector<float> singlesOf(const mxArray* array);
std::vector<std::int32_t> int32sOf(const mxArray* array);
std::vector<double> doublesOf(const mxArray* array);
// True when both arrays hold the same class, shape and bytes (cells and
// structs compared element by element).
bool sameContents(const mxArray* a, const mxArray* b);

// How many host arrays exist right now (for tests of the host's ownership rules).
std::size_t liveArrayCount();

struct CallResult {
  bool ok = false;
  std::string error;           // the error exit's text when !ok
  std::string identifier;      // the error's identifier ("vx:vx_PeakPool:class"); empty when none
  std::string console;         // everything the call printed with mexPrintf
  std::vector<Array> results;  // result slots 1..n; a slot left unset is an empty Array
};

class Host {
 public:
  explicit Host(std::string moduleDirectory);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The module folder of one edition ("edition64" or "edition32") of the
  // build this driver belongs to.
  static std::string moduleDirectory(const std::string& edition);

  // Loads the module on first use and keeps it loaded. `resultCount` is the
  // number of results the caller asks for, as nargout in a host script.
  // Safe to call from several threads: calls of one module wait for each
  // other (a module serves one call at a time), calls of different modules
  // run at once. Array operations a module makes on threads of its own are
  // not part of any call.
  //
  // Several hosts may live in one process, each used from any threads. Hosts
  // over the same module folder share each loaded library (the loader hands
  // every one the same library, with its module-level state), and the
  // one-call-at-a-time rule holds per library across all of them: a call of
  // vx_MatchPeaks through one host waits for one through another. A module
  // loaded from two folders (two editions, or two copies) is two libraries
  // whose calls do not wait for each other. A host must outlive the calls
  // made through it.
  CallResult call(const std::string& module, const std::vector<const mxArray*>& args,
                  int resultCount);
  CallResult call(const std::string& module, std::initializer_list<const Array*> args,
                  int resultCount);

  // Whether the module's shared library can be found and loaded.
  bool canLoad(const std::string& module, std::string* why = nullptr);

 private:
  using EntryPoint = void (*)(int, mxArray*[], int, const mxArray*[]);
  struct Module {
    void* handle = nullptr;
    EntryPoint entry = nullptr;
    std::mutex* serving = nullptr;  // the library's lock, held for the whole of each call
  };
  Module* moduleOf(const std::string& module, std::string* why);

  std::string directory_;
  std::mutex loading_;
  std::map<std::string, Module> loaded_;  // nodes stay put: Module* remain valid
};

}  // namespace vx
