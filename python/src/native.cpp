// The native half of the Python package: Python objects to host arrays and
// back, and module calls through our own host's driver with the interpreter
// lock released while the module runs.
//
// The Python half hands over arguments already put in shape: numbers as
// floats, arrays as 2-D column-major NumPy arrays of a host class, cells as
// lists (with a `shape` attribute where they are not 1 x n), structs as
// dicts, empty cells as None. Arrays are lent to the host without a copy.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vx/binding.hpp"
#include "vx/budget.hpp"
#include "vx/host.hpp"

namespace py = pybind11;

namespace {

// One row of the mapping: a dtype matches by NumPy's kind letter together with its item size in
// bytes, so kind 'i' with size 4 is int32 while 'u' with size 4 is uint32.
struct ClassOfDtype {
  mxClassID classId;
  char kind;
  int size;
};

// The host classes a NumPy dtype can stand for, and back.
const ClassOfDtype kClasses[] = {
    {mxDOUBLE_CLASS, 'f', 8}, {mxSINGLE_CLASS, 'f', 4},  {mxINT8_CLASS, 'i', 1},
    {mxUINT8_CLASS, 'u', 1},  {mxINT16_CLASS, 'i', 2},   {mxUINT16_CLASS, 'u', 2},
    {mxINT32_CLASS, 'i', 4},  {mxUINT32_CLASS, 'u', 4},  {mxINT64_CLASS, 'i', 8},
    {mxUINT64_CLASS, 'u', 8}, {mxLOGICAL_CLASS, 'b', 1},
};

mxClassID classOfDtype(const py::dtype& dtype) {
  for (const auto& c : kClasses) {
    if (dtype.kind() == c.kind && dtype.itemsize() == c.size) return c.classId;
  }
  throw py::type_error("no host class for NumPy dtype " +
                       py::cast<std::string>(dtype.attr("name")));
}

py::dtype dtypeOfClass(mxClassID classId) {
  // Parallel to kClasses: the index found there picks the name here, so a row added or moved in
  // one must be added or moved in the other. Index 4, for example, is mxINT16_CLASS and "int16".
  static const char* const names[] = {"float64", "float32", "int8",  "uint8",  "int16", "uint16",
                                      "int32",   "uint32",  "int64", "uint64", "bool"};
  for (std::size_t i = 0; i < std::size(kClasses); ++i) {
    if (kClasses[i].classId == classId) return py::dtype(names[i]);
  }
  throw py::type_error("a result has a host class with no NumPy dtype");
}

vx::Array toHost(py::handle value) {
  if (value.is_none()) return vx::Array();
  if (py::isinstance<py::array>(value)) {
    auto array = py::reinterpret_borrow<py::array>(value);
    if (array.ndim() != 2 || !(array.flags() & py::array::f_style))
      throw py::value_error("internal: arrays reach the host as 2-D column-major arrays");
    return vx::Array::borrowing(
        classOfDtype(array.dtype()), static_cast<std::size_t>(array.shape(0)),
        static_cast<std::size_t>(array.shape(1)), const_cast<void*>(array.data()));
  }
  if (py::isinstance<py::dict>(value)) {
    std::vector<std::pair<std::string, vx::Array>> fields;
    for (auto item : py::reinterpret_borrow<py::dict>(value)) {
      fields.emplace_back(py::cast<std::string>(item.first), toHost(item.second));
    }
    return vx::Array::structure(std::move(fields));
  }
  if (py::isinstance<py::list>(value)) {
    auto list = py::reinterpret_borrow<py::list>(value);
    std::size_t rows = 1, cols = list.size();
    if (py::hasattr(value, "shape")) {
      auto shape = py::cast<std::pair<std::size_t, std::size_t>>(value.attr("shape"));
      rows = shape.first;
      cols = shape.second;
    }
    std::vector<vx::Array> cells;
    for (auto item : list) cells.push_back(toHost(item));
    return vx::Array::cell(rows, cols, std::move(cells));
  }
  if (py::isinstance<py::float_>(value)) return vx::Array::scalar(py::cast<double>(value));
  throw py::type_error("internal: no host form for " + std::string(py::str(value.get_type())));
}

// Results stay where the host made them: each NumPy result is a view of the
// host array, which lives as long as any view of the call's results does.
py::object fromHost(const mxArray* array, const std::shared_ptr<vx::Array>& root,
                    const py::object& makeCell) {
  // An unset cell or field comes back as None, the same form toHost takes for an empty one.
  if (array == nullptr) return py::none();
  const mxClassID classId = mxGetClassID(array);
  const std::size_t ndim = mxGetNumberOfDimensions(array);
  const mwSize* dims = mxGetDimensions(array);
  const std::size_t count = mxGetNumberOfElements(array);
  if (classId == mxCELL_CLASS || classId == mxSTRUCT_CLASS) {
    py::list items;
    for (std::size_t i = 0; i < count; ++i) {
      if (classId == mxCELL_CLASS) {
        items.append(fromHost(mxGetCell(array, i), root, makeCell));
      } else {
        py::dict fields;
        for (const std::string& name : vx::fieldNamesOf(array)) {
          fields[py::str(name)] = fromHost(mxGetField(array, i, name.c_str()), root, makeCell);
        }
        items.append(fields);
      }
    }
    // A 1 x 1 struct becomes a bare dict, while a struct array goes to makeCell as a list of
    // dicts. mxGetN multiplies all dimensions after the first, so a 2 x 3 x 4 cell is passed on as
    // 2 rows and 12 columns.
    if (classId == mxSTRUCT_CLASS && count == 1) return items[0];
    return makeCell(items, mxGetM(array), mxGetN(array));
  }
  const py::dtype dtype = dtypeOfClass(classId);
  // Column-major strides in bytes: the first dimension steps by one item and each later one by the
  // product of the sizes before it. A 2 x 3 double array gets strides 8 and 16.
  std::vector<py::ssize_t> shape(dims, dims + ndim), strides(ndim);
  py::ssize_t stride = dtype.itemsize();
  for (std::size_t d = 0; d < ndim; ++d) {
    strides[d] = stride;
    stride *= static_cast<py::ssize_t>(dims[d]);
  }
  void* data = mxGetData(array);
  // With no data to view, NumPy makes its own empty array of this shape and no owner is needed.
  if (data == nullptr || count == 0) return py::array(dtype, shape, strides);
  // Each view carries its own heap-allocated copy of the shared pointer, deleted when NumPy drops
  // the view's base. One array kept from a cell result thus keeps that whole cell alive.
  py::capsule owner(new std::shared_ptr<vx::Array>(root),
                    [](void* p) { delete static_cast<std::shared_ptr<vx::Array>*>(p); });
  return py::array(dtype, shape, strides, data, owner);
}

// Holds a Python list, so it may be created, copied and destroyed only with the interpreter lock
// held.
struct Outcome {
  bool ok;
  std::string error;
  std::string identifier;
  std::string console;
  py::list results;
};

class PyHost {
 public:
  explicit PyHost(std::string directory) : host_(std::move(directory)) {}

  bool canLoad(const std::string& module, std::string* why) { return host_.canLoad(module, why); }

  Outcome call(const std::string& module, const py::list& args, int resultCount,
               const py::object& makeCell) {
    // Owns the host arrays for the length of the call; raw holds bare pointers into them, so this
    // vector must outlive host_.call.
    std::vector<vx::Array> arguments;
    for (auto arg : args) arguments.push_back(toHost(arg));
    std::vector<const mxArray*> raw;
    for (const auto& a : arguments) raw.push_back(a.get());

    vx::CallResult r;
    {
      // The lock is released for this block alone and taken again on leaving it, even by an
      // exception. Arguments are converted before and results after, because both touch Python
      // objects; nothing in here may.
      py::gil_scoped_release running;
      r = host_.call(module, raw, resultCount);
    }
    Outcome out{r.ok, r.error, r.identifier, r.console, py::list()};
    for (auto& slot : r.results) {
      // Each result gets a root of its own, so dropping the views of one frees it while the others
      // live on.
      auto root = std::make_shared<vx::Array>(std::move(slot));
      out.results.append(fromHost(root->get(), root, makeCell));
    }
    return out;
  }

 private:
  vx::Host host_;
};

// Whether `bytes` of copies the Python half would make for a call of `module`
// fit the memory budget a module call has: None when they do, else the
// error (identifier, text) the call ends with, as a module's own refusal.
py::object refuseCopies(const std::string& module, double bytes) {
  std::string text;
  try {
    const double limit = vx::memoryLimit();
    if (bytes <= limit) return py::none();
    text = module + ": needs " + vx::formatBytes(bytes) +
           " to copy its arguments into column-major order; the limit is " +
           vx::formatBytes(limit) + "; set VX_MAX_BYTES to change it";
  } catch (const vx::EntryFailure& failure) {
    text = failure.what();
  }
  return py::make_tuple(vx::errorIdentifier(module.c_str(), vx::ErrorKind::kMemory), text);
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "Module calls through our own host (used by the vx package).";
  m.def("module_directory", &vx::Host::moduleDirectory, py::arg("edition"),
        "The module folder of one edition in the build this package was made from.");
  m.def(
      "refuse_copies", &refuseCopies, py::arg("module"), py::arg("bytes"),
      "None when copies of `bytes` fit the memory budget (VX_MAX_BYTES), else (identifier, text).");
  py::class_<PyHost>(m, "Host")
      .def(py::init<std::string>(), py::arg("directory"))
      .def("can_load",
           [](PyHost& host, const std::string& module) {
             std::string why;
             const bool ok = host.canLoad(module, &why);
             return std::make_pair(ok, why);
           })
      .def("call", [](PyHost& host, const std::string& module, const py::list& args,
                      int resultCount, const py::object& makeCell) {
        Outcome o = host.call(module, args, resultCount, makeCell);
        return py::make_tuple(o.ok, o.error, o.identifier, o.console, o.results);
      });
}
