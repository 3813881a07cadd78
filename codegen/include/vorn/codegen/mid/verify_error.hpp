// VerifyError, the first violation of a mid-level graph's invariants that mid::verify found.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "vorn/support/tagged.hpp"

namespace vorn::codegen::mid {

/// The cases of `VerifyError`, one per part of the graph a violation can lie in. Each holds
/// where the violation lies and a message saying what is wrong.
struct VerifyErrorCases {
  /// An entry of the value list whose id is not its position.
  struct Value {
    std::size_t position;
    std::string message;
    bool operator==(const Value&) const = default;
  };
  /// The graph's inputs, outputs or total cost.
  struct Graph {
    std::string message;
    bool operator==(const Graph&) const = default;
  };
  /// One operation: `path` holds its position in the top-level list, then its position in
  /// each repeat body on the way down to it.
  struct Operation {
    std::vector<std::size_t> path;
    std::string message;
    bool operator==(const Operation&) const = default;
  };
};

/// A violation of the invariants of a mid-level graph.
struct VerifyError : VerifyErrorCases,
                     support::Tagged<VerifyErrorCases::Value, VerifyErrorCases::Graph,
                                     VerifyErrorCases::Operation> {
  using Tagged::Tagged;
};

/// `value at position 3: ...`, `graph: ...` or `operation 4.1: ...` (operation 1 of the body
/// of top-level operation 4), followed by the message.
std::ostream& operator<<(std::ostream& out, const VerifyError& error);

/// The rendering of `error` through its operator<<.
[[nodiscard]] std::string to_string(const VerifyError& error);

}  // namespace vorn::codegen::mid
