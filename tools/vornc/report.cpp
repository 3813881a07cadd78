// The report: per-operation costs from the mid-level graph, traffic and memory from the tiles.
#include "report.hpp"

#include <string>

#include "vorn/codegen/low/exchange_volume.hpp"
#include "vorn/support/arithmetic.hpp"
#include "vorn/support/tagged.hpp"

namespace vorn::vornc {
namespace {

namespace low = codegen::low;
namespace mid = codegen::mid;
using K = mid::MidOperationKind;
using support::saturating_add;
using support::saturating_mul;

// The bytes a shard occupies: its padded extents times the element size.
std::uint64_t shard_bytes(const low::LowShard& shard) {
  // Worked example: extents [0, 16) and [0, 64) in a 2-byte precision give 16 * 64 * 2 = 2048
  // bytes. A shard with no extents counts as one element. Saturation caps huge sizes instead of
  // wrapping them.
  std::uint64_t elements = 1;
  for (const low::ShardExtent& extent : shard.extents) {
    elements = saturating_mul(elements, std::uint64_t{extent.physical_end - extent.start});
  }
  return saturating_mul(elements, shard.tensor_type.format.precision.bytes());
}

// Tallies of the two kinds of conversion operation, CastPrecision and Rearrange.
struct ConversionCount {
  std::size_t casts = 0;
  std::size_t rearrangements = 0;
};

// Repeat bodies are searched recursively, so a conversion inside a body counts once and not once
// per iteration.
void count_conversions(const std::vector<mid::MidOperation>& operations, ConversionCount& count) {
  for (const mid::MidOperation& operation : operations) {
    operation.kind.visit(support::overloaded{
        [](const K::Kernel&) {},
        [&](const K::CastPrecision&) { ++count.casts; },
        [&](const K::Rearrange&) { ++count.rearrangements; },
        [&](const K::Repeat& repeat) { count_conversions(repeat.body.operations, count); },
    });
  }
}

std::string source_name(const mid::MidOperation& operation) {
  // An operation without a source graph operation is shown as "op?".
  return operation.source ? "op" + std::to_string(operation.source->number) : "op?";
}

// One line per graph operation: its kernel or repeat with the conversions made for it.
// Conversions left at the end of a repeat body are its yield conversions.
void print_costs(std::ostream& out, const std::vector<mid::MidOperation>& operations,
                 std::size_t indent) {
  const std::string pad(indent, ' ');
  // `pending` sums the costs of the conversions seen since the last kernel or repeat. They are
  // charged to the next one. For example, a cast costing 3 and a rearrange costing 5 before a
  // kernel costing 10 print "18 (kernel 10, conversions 8)".
  std::uint64_t pending = 0;
  std::size_t pending_count = 0;
  for (const mid::MidOperation& operation : operations) {
    operation.kind.visit(support::overloaded{
        [&](const K::Kernel& kernel) {
          out << pad << source_name(operation) << ' ' << kernel.kernel << ": "
              << saturating_add(operation.estimated_cost, pending) << " (kernel "
              << operation.estimated_cost << ", conversions " << pending << ")\n";
        },
        [&](const K::CastPrecision&) {},
        [&](const K::Rearrange&) {},
        [&](const K::Repeat& repeat) {
          out << pad << source_name(operation) << " Repeat x" << repeat.count << ": "
              << saturating_add(operation.estimated_cost, pending) << " (body "
              << repeat.body.estimated_cost << " x " << repeat.count << ", conversions " << pending
              << ")\n";
          // The body is listed right after its repeat's line, two spaces deeper, and keeps its own
          // pending sum.
          print_costs(out, repeat.body.operations, indent + 2);
        },
    });
    // This runs after the visit, so a kernel or repeat line sees the conversions before it. The
    // sum is reset only after they are printed.
    if (operation.kind.is<K::CastPrecision>() || operation.kind.is<K::Rearrange>()) {
      pending = saturating_add(pending, operation.estimated_cost);
      ++pending_count;
    } else {
      pending = 0;
      pending_count = 0;
    }
  }
  // Conversions with no kernel or repeat after them are printed on a line of their own, so their
  // cost is still shown.
  if (pending_count > 0) {
    out << pad << "yield conversions: " << pending << " (operations " << pending_count << ")\n";
  }
}

}  // namespace

std::vector<PhaseTraffic> phase_traffic(const low::LowProgram& program) {
  // Each phase's figures go at the index of its id, so every id must be below the number of
  // phases.
  std::vector<PhaseTraffic> traffic(program.exchange_phases.size());
  for (const low::ExchangePhase& phase : program.exchange_phases) {
    PhaseTraffic& figures = traffic[phase.id.index()];
    figures.transfers = phase.transfers.size();
    for (const low::LogicalExchange& transfer : phase.transfers) {
      // Every destination counts as one copy, and its shard's bytes are added once per
      // destination.
      figures.copies += transfer.destinations.size();
      for (const low::LowShardId copy : transfer.destinations) {
        figures.bytes = saturating_add(figures.bytes, shard_bytes(program.shards[copy.index()]));
      }
    }
  }
  return traffic;
}

std::vector<TileMemory> tile_memory(const low::LowProgram& program) {
  std::vector<TileMemory> memory(program.tile_count);
  for (const low::LowShard& shard : program.shards) {
    // A shard whose tile lies beyond `tile_count` has no entry and is left out of every figure.
    if (shard.tile >= memory.size()) continue;
    TileMemory& figures = memory[shard.tile];
    const std::uint64_t bytes = shard_bytes(shard);
    ++figures.shards;
    figures.shard_bytes = saturating_add(figures.shard_bytes, bytes);
    // Exchange copies are counted twice: among all shards and again among the copies.
    if (shard.definition.is<low::ShardDefinition::ExchangeCopy>()) {
      ++figures.copies;
      figures.copy_bytes = saturating_add(figures.copy_bytes, bytes);
    }
  }
  return memory;
}

void report(std::ostream& out, const mid::MidGraph& lowered, const low::LowProgram& program,
            std::optional<low::Residency> residency) {
  out << "estimated cost:\n";
  print_costs(out, lowered.operations, 2);
  // The total is the graph's own estimate. It is not the sum of the lines printed above.
  out << "  total " << lowered.estimated_cost << '\n';

  ConversionCount conversions;
  count_conversions(lowered.operations, conversions);
  out << "conversions: " << conversions.casts + conversions.rearrangements << " (casts "
      << conversions.casts << ", rearrangements " << conversions.rearrangements << ")\n";

  const std::vector<PhaseTraffic> traffic = phase_traffic(program);
  std::size_t copies = 0;
  std::uint64_t bytes = 0;
  for (const PhaseTraffic& phase : traffic) {
    copies += phase.copies;
    bytes = saturating_add(bytes, phase.bytes);
  }
  out << "exchange phases: " << traffic.size() << " (copies " << copies << ", bytes " << bytes
      << ")\n";
  // Phases are named x0, x1, … by their index in `traffic`.
  for (std::size_t id = 0; id < traffic.size(); ++id) {
    out << "  x" << id << ": transfers " << traffic[id].transfers << ", copies "
        << traffic[id].copies << ", bytes " << traffic[id].bytes << '\n';
  }

  // This line is printed only when a residency is given. Everything else in the report is the same
  // either way.
  if (residency) {
    const low::ExchangeVolume moved = low::exchange_volume(program);
    out << "residency " << *residency << ": copies " << moved.copies << ", bytes "
        << moved.bytes << ", lower bound " << low::exchange_lower_bound(program) << " bytes\n";
  }

  const std::vector<TileMemory> memory = tile_memory(program);
  out << "tiles: " << memory.size() << '\n';
  for (std::size_t tile = 0; tile < memory.size(); ++tile) {
    out << "  tile " << tile << ": shards " << memory[tile].shards << " (bytes "
        << memory[tile].shard_bytes << "), copies " << memory[tile].copies << " (bytes "
        << memory[tile].copy_bytes << ")\n";
  }
}

}  // namespace vorn::vornc
