// A libFuzzer harness for one module (VX_FUZZ_MODULE), driving it through
// our own host as a host script would. Each input is a list of spoiling
// steps applied to a valid call (vx_<Name>/tests/valid_call.cpp): special
// scalars, class changes, resizes (huge empty sides included), aliasing, struct damage,
// cell-shape changes, argument and result counts, complex or sparse marks,
// single elements set to awkward values. After the call it checks:
//   - no call takes longer than 10 s;
//   - a failed call changed no argument;
//   - a call changed nothing but the module's in-place arguments (and what
//     shares their data);
//   - the valid call, run afresh, still gives exactly what it gave first.
// Sanitizer reports and crashes end the run by themselves. Any breach ends
// it through abort() with a line saying what happened.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calls.hpp"
#include "vx/host.hpp"

namespace {

using vx::Array;
using vx::fuzz::ModuleCall;

const char* const kEditions[] = {"edition64", "edition32"};

// The input, read a byte at a time; 0 once it is used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : next() % n; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

const double kSpecials[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.5,
                            -0.5,
                            2.5,
                            3.0,
                            7.0,
                            1e9,
                            -1e9,
                            2147483647.0,
                            2147483648.0,
                            -2147483648.0,
                            -2147483649.0,
                            4294967296.0,
                            1e30,
                            -1e30,
                            1e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::nan(""),
                            1e-45,
                            65536.0,
                            46341.0,
                            0.1,
                            100.0};
constexpr std::size_t kSpecialCount = sizeof(kSpecials) / sizeof(kSpecials[0]);

const std::size_t kSides[] = {0, 1, 2, 3, 4, 5, 6, 9, 12, 16, 2147483647};

Array borrowedCopy(const mxArray* a) {
  if (a == nullptr) return Array();
  Array borrowed(const_cast<mxArray*>(a));
  Array copy = borrowed.clone();
  borrowed.release();
  return copy;
}

// An argument, or one cell of a cell argument.
struct Target {
  std::size_t arg = 0;
  long cell = -1;
};

class Spoiler {
 public:
  explicit Spoiler(ModuleCall& call) : call_(call), count_(call.args.size()) {}

  std::size_t argumentCount() const { return count_; }
  int resultCount() const { return results_; }
  const std::vector<bool>& exempt() const { return exempt_; }

  void apply(Bytes& in) {
    exempt_.assign(call_.args.size(), false);
    for (int step = 0; step < 2 && in.more(); ++step) spoil(in);
  }

 private:
  const mxArray* get(const Target& t) const {
    const mxArray* a = call_.args[t.arg].get();
    if (t.cell < 0) return a;
    return mxGetCell(a, static_cast<std::size_t>(t.cell));
  }
  void set(const Target& t, Array value) {
    if (t.cell < 0) {
      call_.args[t.arg] = std::move(value);
    } else {
      mxSetCell(call_.args[t.arg].get(), static_cast<std::size_t>(t.cell), value.release());
    }
  }
  Target target(Bytes& in) const {
    Target t;
    t.arg = in.pick(call_.args.size());
    const mxArray* a = call_.args[t.arg].get();
    const std::uint8_t choice = in.next();
    if (a != nullptr && mxGetClassID(a) == mxCELL_CLASS && mxGetNumberOfElements(a) > 0 &&
        choice % 4 != 0) {
      t.cell = static_cast<long>(choice / 4 % mxGetNumberOfElements(a));
    }
    return t;
  }

  static Array numeric(mxClassID classId, std::size_t rows, std::size_t cols, double fill) {
    Array a = Array::zeros(classId, rows, cols);
    const std::size_t n = mxGetNumberOfElements(a.get());
    if (n == 0 || fill == 0.0) return a;
    for (std::size_t k = 0; k < n; ++k) poke(a.get(), k, fill);
    return a;
  }
  static void poke(mxArray* a, std::size_t k, double v) {
    void* data = mxGetData(a);
    switch (mxGetClassID(a)) {
      case mxDOUBLE_CLASS:
        static_cast<double*>(data)[k] = v;
        break;
      case mxSINGLE_CLASS:
        static_cast<float*>(data)[k] = static_cast<float>(v);
        break;
      case mxINT32_CLASS: {
        const double c = std::isnan(v) ? 0.0 : std::fmax(-2147483648.0, std::fmin(2147483647.0, v));
        static_cast<std::int32_t*>(data)[k] = static_cast<std::int32_t>(c);
        break;
      }
      case mxUINT8_CLASS: {
        const double c = std::isnan(v) ? 0.0 : std::fmax(0.0, std::fmin(255.0, v));
        static_cast<std::uint8_t*>(data)[k] = static_cast<std::uint8_t>(c);
        break;
      }
      default:
        break;
    }
  }
  static bool isNumeric(const mxArray* a) {
    if (a == nullptr) return false;
    const mxClassID c = mxGetClassID(a);
    return c == mxDOUBLE_CLASS || c == mxSINGLE_CLASS || c == mxINT32_CLASS || c == mxUINT8_CLASS;
  }

  void spoil(Bytes& in) {
    const std::uint8_t kind = in.next() % 11;
    const Target t = target(in);
    const mxArray* now = get(t);
    switch (kind) {
      case 0:  // a special scalar
        set(t, Array::scalar(kSpecials[in.pick(kSpecialCount)]));
        break;
      case 1: {  // another class, same shape
        const mxClassID classes[] = {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT32_CLASS, mxUINT8_CLASS};
        const mxClassID c = classes[in.pick(4)];
        const std::size_t rows = now ? mxGetM(now) : 1, cols = now ? mxGetN(now) : 1;
        if (in.next() % 5 == 0) {
          set(t, Array::cell(0, 0, {}));
        } else if (rows * cols <= 4096) {
          set(t, numeric(c, rows, cols, 1.0));
        }
        break;
      }
      case 2: {  // another size, possibly empty with a huge side
        std::size_t rows = kSides[in.pick(sizeof(kSides) / sizeof(kSides[0]))];
        std::size_t cols = kSides[in.pick(sizeof(kSides) / sizeof(kSides[0]))];
        if (rows > 16 && cols > 0) cols = 0;
        if (cols > 16 && rows > 0) rows = 0;
        const mxClassID c = now && isNumeric(now) ? mxGetClassID(now) : mxSINGLE_CLASS;
        set(t, numeric(c, rows, cols, kSpecials[in.pick(kSpecialCount)]));
        break;
      }
      case 3: {  // one variable in two places, as after b = a
        const Target from = target(in);
        const mxArray* source = get(from);
        if (source == nullptr || (from.arg == t.arg && from.cell == t.cell)) break;
        Array borrowed(const_cast<mxArray*>(source));
        Array shared = Array::sharing(borrowed);
        borrowed.release();
        set(t, std::move(shared));
        exempt_[t.arg] = true;
        exempt_[from.arg] = true;
        break;
      }
      case 4: {  // struct damage: a field missing, of another class, or resized
        if (now == nullptr || mxGetClassID(now) != mxSTRUCT_CLASS) break;
        const char* names[] = {"selectedRow",   "selectedCol",    "selectedOri",
                               "selectedScale", "selectedLambda", "selectedLogZ"};
        const std::size_t victim = in.pick(6);
        const std::uint8_t how = in.next() % 3;
        std::vector<std::pair<std::string, Array>> fields;
        for (std::size_t f = 0; f < 6; ++f) {
          Array value = borrowedCopy(mxGetField(now, 0, names[f]));
          if (f == victim) {
            if (how == 0) continue;
            value = how == 1 ? numeric(mxDOUBLE_CLASS, 1, 1, 1.0)
                             : numeric(mxSINGLE_CLASS, kSides[in.pick(6)], 1,
                                       kSpecials[in.pick(kSpecialCount)]);
          }
          fields.emplace_back(names[f], std::move(value));
        }
        set(t, Array::structure(std::move(fields)));
        break;
      }
      case 5: {  // a cell array of another shape, cells kept in linear order
        if (now == nullptr || mxGetClassID(now) != mxCELL_CLASS) break;
        const std::size_t rows = in.pick(5), cols = in.pick(5);
        std::vector<Array> held;
        for (std::size_t m = 0; m < rows * cols; ++m) {
          held.push_back(m < mxGetNumberOfElements(now) ? borrowedCopy(mxGetCell(now, m))
                                                        : Array());
        }
        set(t, Array::cell(rows, cols, std::move(held)));
        break;
      }
      case 6:  // fewer arguments
        count_ = in.pick(call_.args.size() + 1);
        break;
      case 7:  // another number of results
        results_ = static_cast<int>(in.pick(7));
        break;
      case 8:  // marked complex or sparse
        if (now != nullptr && t.cell < 0) {
          if (in.next() % 2)
            call_.args[t.arg].markComplex();
          else
            call_.args[t.arg].markSparse();
        }
        break;
      case 9:  // an empty cell
        if (t.cell >= 0) set(t, Array());
        break;
      case 10: {  // one element set to an awkward value
        if (!isNumeric(now) || mxGetNumberOfElements(now) == 0) break;
        poke(const_cast<mxArray*>(now), in.pick(mxGetNumberOfElements(now)),
             kSpecials[in.pick(kSpecialCount)]);
        break;
      }
    }
  }

 public:
  void setResults(int r) { results_ = r; }

 private:
  ModuleCall& call_;
  std::size_t count_;
  int results_ = 0;
  std::vector<bool> exempt_;
};

struct Reference {
  std::vector<Array> argsAfter;
  vx::CallResult result;
};

std::map<std::string, std::unique_ptr<vx::Host>> hosts;
std::map<std::string, Reference> references;

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "FINDING in %s: %s\n", VX_FUZZ_MODULE, what.c_str());
  std::fflush(stderr);
  std::abort();
}

vx::CallResult run(const std::string& edition, const ModuleCall& call, std::size_t count,
                   int results) {
  std::vector<const mxArray*> list;
  for (std::size_t i = 0; i < count; ++i) list.push_back(call.args[i].get());
  return hosts[edition]->call(VX_FUZZ_MODULE, list, results);
}

bool sameResults(const vx::CallResult& a, const vx::CallResult& b) {
  if (a.ok != b.ok || a.error != b.error || a.console != b.console) return false;
  if (a.results.size() != b.results.size()) return false;
  for (std::size_t i = 0; i < a.results.size(); ++i) {
    if (!vx::sameContents(a.results[i].get(), b.results[i].get())) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Calls may not hold more than this; the budget refuses bigger ones, so
  // that the sanitizers' slower calls stay well inside the 10 s a call may take.
  setenv("VX_MAX_BYTES", "32e6", 0);
  for (const char* edition : kEditions) {
    auto host = std::make_unique<vx::Host>(vx::Host::moduleDirectory(edition));
    std::string why;
    if (!host->canLoad(VX_FUZZ_MODULE, &why)) {
      std::fprintf(stderr, "cannot load %s: %s\n", VX_FUZZ_MODULE, why.c_str());
      std::abort();
    }
    hosts[edition] = std::move(host);
    ModuleCall call = vx::fuzz::validCall(VX_FUZZ_MODULE);
    Reference ref;
    ref.result = run(edition, call, call.args.size(), call.results);
    if (!ref.result.ok) {
      std::fprintf(stderr, "the valid call fails: %s\n", ref.result.error.c_str());
      std::abort();
    }
    for (Array& a : call.args) ref.argsAfter.push_back(std::move(a));
    references[edition] = std::move(ref);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* edition : kEditions) {
    Bytes in(data, size);
    ModuleCall call = vx::fuzz::validCall(VX_FUZZ_MODULE);
    Spoiler spoiler(call);
    spoiler.setResults(call.results);
    spoiler.apply(in);
    std::vector<Array> before;
    for (const Array& a : call.args) before.push_back(a.clone());

    const auto start = std::chrono::steady_clock::now();
    const vx::CallResult r = run(edition, call, spoiler.argumentCount(), spoiler.resultCount());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 10.0)
      finding(std::string(edition) + ": a call took " + std::to_string(seconds) + " s");
    for (std::size_t i = 0; i < call.args.size(); ++i) {
      if (vx::sameContents(call.args[i].get(), before[i].get())) continue;
      if (!r.ok)
        finding(std::string(edition) + ": the failed call (" + r.error + ") changed argument " +
                std::to_string(i + 1));
      const bool mayChange = call.inPlace.count(static_cast<int>(i + 1)) > 0 || spoiler.exempt()[i];
      if (!mayChange)
        finding(std::string(edition) + ": the call wrote into argument " + std::to_string(i + 1));
    }

    // The valid call, afresh: nothing of the spoiled call may linger.
    ModuleCall fresh = vx::fuzz::validCall(VX_FUZZ_MODULE);
    const vx::CallResult again = run(edition, fresh, fresh.args.size(), fresh.results);
    const Reference& ref = references[edition];
    if (!sameResults(again, ref.result))
      finding(std::string(edition) + ": the reference call's results changed");
    for (std::size_t i = 0; i < fresh.args.size(); ++i) {
      if (!vx::sameContents(fresh.args[i].get(), ref.argsAfter[i].get())) {
        finding(std::string(edition) + ": the reference call left argument " +
                std::to_string(i + 1) + " otherwise");
      }
    }
  }
  return 0;
}
