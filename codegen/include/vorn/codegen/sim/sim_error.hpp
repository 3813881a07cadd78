// SimError, the one error type of the reference semantics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "vorn/codegen/graph/tensor_shape.hpp"
#include "vorn/support/tagged.hpp"

namespace vorn::codegen::sim {

/// The cases of `SimError`.
struct SimErrorCases {
  /// The number of input tensors differs from the number of program inputs.
  struct InputCount {
    std::size_t expected;
    std::size_t actual;
    bool operator==(const InputCount&) const = default;
  };
  /// Input tensor `input` (a position in the input list) has another shape than its input.
  struct InputShape {
    std::size_t input;
    graph::TensorShape expected;
    graph::TensorShape actual;
    bool operator==(const InputShape&) const = default;
  };
  /// Input tensor `input` holds another number of elements than its shape gives.
  struct InputData {
    std::size_t input;
    std::uint64_t expected;
    std::size_t actual;
    bool operator==(const InputData&) const = default;
  };
  /// Repeats are nested deeper than `limit` (`graph::max_repeat_nesting`).
  struct NestingTooDeep {
    std::size_t limit;
    bool operator==(const NestingTooDeep&) const = default;
  };
  /// Running needs more memory than there is: `shape` is the shape whose element count
  /// overflows 64 bits, or, when storing the values failed, the largest shape of the program.
  struct TooLarge {
    graph::TensorShape shape;
    bool operator==(const TooLarge&) const = default;
  };
  /// The program cannot be run as it stands; `message` says where and what.
  struct Malformed {
    std::string message;
    bool operator==(const Malformed&) const = default;
  };
};

/// The error of `evaluate` and `simulate`.
struct SimError : SimErrorCases,
                  support::Tagged<SimErrorCases::InputCount, SimErrorCases::InputShape,
                                  SimErrorCases::InputData, SimErrorCases::NestingTooDeep,
                                  SimErrorCases::TooLarge, SimErrorCases::Malformed> {
  using Tagged::Tagged;
};

/// The case name and its payload, e.g. `InputCount { expected: 2, actual: 1 }` or
/// `Malformed("shard s9 does not exist")`.
std::ostream& operator<<(std::ostream& out, const SimError& error);

/// The rendering of `operator<<` as a string.
[[nodiscard]] std::string to_string(const SimError& error);

}  // namespace vorn::codegen::sim
