// Hand-made changes of a lowered graph, so that tile lowering also meets the graphs a caller
// may build by hand.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "format_draws.hpp"
#include "vorn/codegen/mid.hpp"

namespace vorn::fuzz {

/// Changes per graph.
inline constexpr int max_alterations = 3;
/// Values appended to a graph at once.
inline constexpr std::size_t max_flood = 5000;

/// Changes a lowered graph the way a hand-built one may differ: count sums that wrap, ids that
/// name nothing, ids that differ from positions, foreign layouts, floods of values and deep
/// chains of repeats. True when anything changed.
inline bool alter(FuzzedDataProvider& in, codegen::mid::MidGraph& lowered) {
  namespace mid = codegen::mid;
  using mid::MidOperation;
  using mid::MidOperationKind;
  using mid::MidValueId;
  bool altered = false;
  const int alterations = in.ConsumeIntegralInRange(1, max_alterations);
  for (int a = 0; a < alterations; ++a) {
    auto any_id = [&] {
      return MidValueId{in.ConsumeBool() ? static_cast<std::uint32_t>(lowered.values.size()) +
                                               in.ConsumeIntegralInRange<std::uint32_t>(0, 3)
                                         : in.ConsumeIntegral<std::uint32_t>()};
    };
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0: {
        // The counts of one of the first repeats, at any depth; the operation's inputs and the
        // body's arguments may then be cut to the sums of the new counts, wrapped or not.
        std::vector<MidOperation*> repeats;
        std::vector<std::vector<MidOperation>*> pending{&lowered.operations};
        while (!pending.empty() && repeats.size() < 64) {
          std::vector<MidOperation>& operations = *pending.back();
          pending.pop_back();
          for (MidOperation& operation : operations) {
            if (auto* repeat = operation.kind.get_if<MidOperationKind::Repeat>()) {
              repeats.push_back(&operation);
              pending.push_back(&repeat->body.operations);
            }
          }
        }
        if (repeats.empty()) break;
        MidOperation& operation =
            *repeats[in.ConsumeIntegralInRange<std::size_t>(0, repeats.size() - 1)];
        mid::MidRepeat& repeat = *operation.kind.get_if<MidOperationKind::Repeat>();
        repeat.carried_inputs = draw_size(in);
        repeat.invariant_inputs = draw_size(in);
        if (in.ConsumeBool()) repeat.count = in.ConsumeIntegral<std::uint32_t>();
        if (in.ConsumeBool()) {
          const std::size_t inputs = repeat.carried_inputs + repeat.invariant_inputs;
          const std::size_t arguments = inputs + repeat.iterated_inputs.size();
          if (inputs <= operation.inputs.size()) operation.inputs.resize(inputs);
          if (arguments <= repeat.body.arguments.size()) repeat.body.arguments.resize(arguments);
        }
        altered = true;
        break;
      }
      case 1:
        if (!lowered.operations.empty()) {
          MidOperation& operation = lowered.operations[in.ConsumeIntegralInRange<std::size_t>(
              0, lowered.operations.size() - 1)];
          std::vector<MidValueId>& ids = in.ConsumeBool() ? operation.inputs : operation.results;
          if (ids.empty() || in.ConsumeBool()) {
            ids.push_back(any_id());
          } else {
            ids[in.ConsumeIntegralInRange<std::size_t>(0, ids.size() - 1)] = any_id();
          }
          altered = true;
        }
        break;
      case 2:
        lowered.outputs.push_back(any_id());
        if (!lowered.inputs.empty() && in.ConsumeBool()) lowered.inputs.front().value = any_id();
        altered = true;
        break;
      case 3:
        if (!lowered.values.empty()) {
          if (in.ConsumeBool()) {
            lowered.values.pop_back();
          } else {
            lowered.values.back().id = any_id();
          }
          altered = true;
        }
        break;
      case 4:
        if (!lowered.values.empty()) {
          mid::MidValue& value =
              lowered.values[in.ConsumeIntegralInRange<std::size_t>(0, lowered.values.size() - 1)];
          value.tensor_type.format = draw_format(in, in.ConsumeIntegral<std::uint16_t>());
          if (in.ConsumeBool()) value.tensor_type.shape = draw_fresh_shape(in);
          altered = true;
        }
        break;
      case 5:
        if (!lowered.values.empty()) {
          // Many values, each in its own position; thousands now and then.
          const mid::MidValue model = lowered.values.front();
          const std::size_t flood = in.ConsumeIntegralInRange(0, 15) == 0
                                        ? in.ConsumeIntegralInRange<std::size_t>(1, max_flood)
                                        : in.ConsumeIntegralInRange<std::size_t>(1, 64);
          for (std::size_t i = flood; i > 0; --i) {
            lowered.values.push_back(model);
            lowered.values.back().id =
                MidValueId{static_cast<std::uint32_t>(lowered.values.size() - 1)};
          }
          altered = true;
        }
        break;
      case 6: {
        // The top-level operations inside a chain of repeats without carried values.
        const std::size_t depth = draw_nesting(in);
        std::vector<MidOperation> operations = std::move(lowered.operations);
        for (std::size_t level = 0; level < depth; ++level) {
          mid::MidRepeat repeat{1, 0, 0, {}, mid::MidRegion{{}, std::move(operations), {}, 0}};
          operations.clear();
          operations.push_back(
              MidOperation{std::nullopt, {}, {}, std::move(repeat), std::nullopt, 0});
        }
        lowered.operations = std::move(operations);
        altered = true;
        break;
      }
      default:
        if (!lowered.operations.empty()) {
          std::vector<MidValueId>& results = lowered.operations.back().results;
          if (results.empty() || in.ConsumeBool()) {
            results.push_back(any_id());
          } else {
            results.pop_back();
          }
          altered = true;
        }
        break;
    }
  }
  return altered;
}

}  // namespace vorn::fuzz
