/*
 * Supplies module tests with hosts, input arrays and verdicts on the outcome. Hosts are built on
 * first request and then shared by later callers in the process. The map builders turn plain
 * vectors into cell arrays for a host's call, and the CallResult that comes back goes to one of
 * the checks, which put the reason for a mismatch into the assertion's message.
 */
#include "test_support.hpp"

#include <cstdlib>
#include <map>
#include <memory>
#include <random>

namespace vx::test {

Host& hostFor(const std::string& edition) {
  static std::map<std::string, std::unique_ptr<Host>> hosts;
  // A new edition gets a null entry here, filled on the next line; if building the Host throws,
  // the entry stays null and the next request tries again.
  auto& host = hosts[edition];
  if (!host) host = std::make_unique<Host>(Host::moduleDirectory(edition));
  return *host;
}

namespace {
// Cells follow the order of maps, so 3 x 2 cells need six vectors of rows * cols values; nothing
// here checks either count.
template <typename T>
Array mapCells(std::size_t cellRows, std::size_t cellCols, std::size_t rows, std::size_t cols,
               const std::vector<std::vector<T>>& maps) {
  std::vector<Array> cells;
  for (const auto& values : maps) {
    if constexpr (std::is_same_v<T, float>) {
      cells.push_back(Array::singles(rows, cols, values));
    } else {
      cells.push_back(Array::int32s(rows, cols, values));
    }
  }
  return Array::cell(cellRows, cellCols, std::move(cells));
}
}  // namespace

Array singleMapCells(std::size_t cellRows, std::size_t cellCols, std::size_t rows, std::size_t cols,
                     const std::vector<std::vector<float>>& maps) {
  return mapCells(cellRows, cellCols, rows, cols, maps);
}

Array int32MapCells(std::size_t cellRows, std::size_t cellCols, std::size_t rows, std::size_t cols,
                    const std::vector<std::vector<std::int32_t>>& maps) {
  return mapCells(cellRows, cellCols, rows, cols, maps);
}

std::vector<float> randomSingles(std::size_t n, std::uint32_t seed, float low, float high) {
  // A fresh generator per call makes the values depend on the arguments alone, not on earlier
  // calls.
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(low, high);
  std::vector<float> values(n);
  for (float& v : values) v = uniform(generator);
  return values;
}

void setEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value != nullptr ? value : "");  // an empty value removes it
#else
  // An empty string stays set as an empty value here, unlike on Windows; only null removes the
  // name.
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

::testing::AssertionResult failedWith(const CallResult& result, const std::string& text) {
  if (result.ok)
    return ::testing::AssertionFailure() << "the call succeeded; expected error \"" << text << "\"";
  if (result.error != text)
    return ::testing::AssertionFailure()
           << "error \"" << result.error << "\", expected \"" << text << "\"";
  if (!result.results.empty())
    return ::testing::AssertionFailure() << "a failed call delivered results";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult failedMentioning(const CallResult& result,
                                            std::initializer_list<std::string> parts) {
  if (result.ok) return ::testing::AssertionFailure() << "the call succeeded; expected an error";
  // With no parts, any failure that delivered no results passes.
  for (const auto& part : parts) {
    if (result.error.find(part) == std::string::npos)
      return ::testing::AssertionFailure()
             << "error \"" << result.error << "\" does not mention \"" << part << "\"";
  }
  if (!result.results.empty())
    return ::testing::AssertionFailure() << "a failed call delivered results";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult succeeded(const CallResult& result) {
  if (!result.ok) return ::testing::AssertionFailure() << "the call failed: " << result.error;
  return ::testing::AssertionSuccess();
}

}  // namespace vx::test
