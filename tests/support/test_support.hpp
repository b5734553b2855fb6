// Helpers for tests that call modules through our host's driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "vx/host.hpp"

namespace vx::test {

// One driver per edition for the whole test binary, as a host session keeps
// its modules loaded between calls.
Host& hostFor(const std::string& edition);
inline Host& defaultHost() { return hostFor("edition64"); }

// A cell array of cellRows x cellCols single maps, each rows x cols, cell m
// holding maps[m] in column-major order.
Array singleMapCells(std::size_t cellRows, std::size_t cellCols, std::size_t rows, std::size_t cols,
                     const std::vector<std::vector<float>>& maps);
Array int32MapCells(std::size_t cellRows, std::size_t cellCols, std::size_t rows, std::size_t cols,
                    const std::vector<std::vector<std::int32_t>>& maps);

// Deterministic pseudo-random values (fixed seed), uniform in [low, high).
std::vector<float> randomSingles(std::size_t n, std::uint32_t seed, float low, float high);

// Sets an environment variable of this process, or removes it when `value`
// is null.
void setEnvironment(const char* name, const char* value);

// The call ended through the error exit with exactly `text`.
::testing::AssertionResult failedWith(const CallResult& result, const std::string& text);
// The call ended through the error exit with a text holding every part.
::testing::AssertionResult failedMentioning(const CallResult& result,
                                            std::initializer_list<std::string> parts);
// The call succeeded.
::testing::AssertionResult succeeded(const CallResult& result);

}  // namespace vx::test
