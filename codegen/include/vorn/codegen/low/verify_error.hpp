// VerifyError, the first violation of a tile program's invariants that low::verify found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "vorn/codegen/low/identifiers.hpp"
#include "vorn/support/tagged.hpp"

namespace vorn::codegen::low {

/// The cases of `VerifyError`, one per part of the program a violation can lie in. Each holds
/// where the violation lies and a message saying what is wrong.
struct VerifyErrorCases {
  /// The program as a whole: its tile count, the numbering of its work lists, its inputs and
  /// outputs.
  struct Program {
    std::string message;
    bool operator==(const Program&) const = default;
  };
  /// The shard at position `shard` of the shard list.
  struct Shard {
    LowShardId shard;
    std::string message;
    bool operator==(const Shard&) const = default;
  };
  /// The exchange phase at position `phase` of the phase list.
  struct Phase {
    ExchangePhaseId phase;
    std::string message;
    bool operator==(const Phase&) const = default;
  };
  /// A work item of tile `tile`: `item` holds its position in the tile's list, then its
  /// position in each repeat body on the way down to it.
  struct Work {
    std::uint16_t tile;
    std::vector<std::size_t> item;
    std::string message;
    bool operator==(const Work&) const = default;
  };
};

/// A violation of the invariants of a tile program.
struct VerifyError : VerifyErrorCases,
                     support::Tagged<VerifyErrorCases::Program, VerifyErrorCases::Shard,
                                     VerifyErrorCases::Phase, VerifyErrorCases::Work> {
  using Tagged::Tagged;
};

/// `program: ...`, `shard s5: ...`, `phase x0: ...` or `tile 2 item 3.1: ...` (item 1 of the
/// body of the repeat at item 3 of tile 2's list), followed by the message.
std::ostream& operator<<(std::ostream& out, const VerifyError& error);

/// The rendering of `error` through its operator<<.
[[nodiscard]] std::string to_string(const VerifyError& error);

}  // namespace vorn::codegen::low
