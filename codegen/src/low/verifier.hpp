// ProgramVerifier: the index of one low::verify call and its passes over the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "vorn/codegen/low/low_program.hpp"
#include "vorn/codegen/low/verify_error.hpp"
#include "vorn/codegen/mid/mid_value.hpp"

namespace vorn::codegen::low::detail {

/// Checks one program. The shard pass fixes which shards are canonical and validates every
/// copy's source, so that later passes resolve any shard to the canonical shard whose
/// contents it holds, and that one to its value and tile, by arithmetic on ids.
class ProgramVerifier {
 public:
  explicit ProgramVerifier(const LowProgram& program) : program_(program) {}

  /// The first violation, in the order `low::verify` documents.
  [[nodiscard]] std::expected<void, VerifyError> run();

  /// A shard a repeat names, for messages: `carried 0 argument`, `iterated 1 input 3`.
  struct Role {
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    const char* group;
    std::size_t index;
    const char* field;
    std::size_t element = none;
  };

 private:
  using Result = std::expected<void, VerifyError>;

  // verify.cpp: the program's outline, shards, phases, inputs and outputs.
  Result work_lists();
  Result shards();
  Result phases();
  Result copies_filled() const;
  Result announcements() const;
  Result interface_value(const char* role, std::size_t index, mid::MidValueId value,
                         const std::vector<LowShardId>& listed) const;

  // verify_work.cpp: the work lists of one region, all tiles in step.
  Result region(std::span<const TileWorkList* const> lists, std::size_t depth);
  /// The body region of tile 0's repeat `run`: its inputs defined before it, its arguments
  /// defined in the body, its yields defined there, its results defined after it.
  Result repeat_region(const RepeatRun& run, std::span<const TileWorkList* const> bodies,
                       std::size_t depth);
  Result exchange(std::span<const TileWorkList* const> lists, std::size_t item);
  Result kernel(std::uint16_t tile, const KernelRun& run, const KernelRun& reference) const;
  Result operand(std::uint16_t tile, std::size_t index, const KernelOperand& operand) const;
  Result needed_operand(std::uint16_t tile, std::size_t index, const KernelRun& run) const;
  /// Whether a run of `list`, or of a repeat body in it, has an operand that does not list
  /// one shard per tile.
  [[nodiscard]] bool lists_needed_shards(const TileWorkList& list) const;
  /// Fills `read_values_` for the kernel item `item` of `lists`.
  void find_read_values(std::span<const TileWorkList* const> lists, std::size_t item);
  /// Shard `id`, listed in `slot` of input `index`, exists and lies on `tile`.
  Result listed_on_tile(std::uint16_t tile, std::size_t index, std::size_t slot,
                        LowShardId id) const;
  Result formats(std::uint16_t tile, const KernelRun& run) const;
  Result repeat(std::uint16_t tile, const RepeatRun& run, const RepeatRun& reference) const;
  /// `id` is a canonical shard on `tile` of the value that `reference` (tile 0's) is of.
  Result local(std::uint16_t tile, const Role& role, LowShardId id, LowShardId reference) const;
  Result same_type(std::uint16_t tile, const Role& role, LowShardId id, const Role& other_role,
                   LowShardId other) const;

  [[nodiscard]] bool exists(LowShardId shard) const {
    return shard.index() < program_.shards.size();
  }
  [[nodiscard]] bool canonical(LowShardId shard) const { return shard.index() < canonical_count_; }
  /// The canonical shard whose contents `shard` holds: itself or its copy's source.
  [[nodiscard]] LowShardId contents(LowShardId shard) const;
  /// The value of a canonical shard.
  [[nodiscard]] mid::MidValueId value_of(LowShardId canonical_shard) const {
    return mid::MidValueId{canonical_shard.index() / tiles_};
  }
  /// The tile a canonical shard belongs to by its position.
  [[nodiscard]] std::uint32_t slot_of(LowShardId canonical_shard) const {
    return canonical_shard.index() % tiles_;
  }
  [[nodiscard]] const LowShard& shard(LowShardId id) const { return program_.shards[id.index()]; }

  [[nodiscard]] static std::unexpected<VerifyError> program_error(std::string message);
  [[nodiscard]] static std::unexpected<VerifyError> shard_error(std::size_t position,
                                                                std::string message);
  [[nodiscard]] static std::unexpected<VerifyError> phase_error(std::size_t position,
                                                                std::string message);
  /// An error at the item of `tile` that `path_` names.
  [[nodiscard]] std::unexpected<VerifyError> work_error(std::uint16_t tile,
                                                        std::string message) const;

  const LowProgram& program_;
  std::uint32_t tiles_ = 0;
  // Shards [0, canonical_count_) are the canonical ones.
  std::size_t canonical_count_ = 0;
  // Per copy (shard canonical_count_ + i), 1 + the number of the phase that fills it, or 0.
  std::vector<std::size_t> filled_by_;
  // Per phase, whether a work item announces it.
  std::vector<bool> announced_;
  // Regions are numbered as the walk enters them; per region, whether the walk is inside it.
  // A value defined, or a phase announced, in a region is visible to the items after it in
  // that region and in the regions it encloses, and nowhere else.
  std::vector<bool> active_;
  std::size_t current_region_ = 0;
  // Per value, 1 + the region that defines it, or 0; per phase, 1 + the region announcing it.
  std::vector<std::size_t> defined_in_;
  std::vector<std::size_t> announced_in_;
  [[nodiscard]] bool visible(std::size_t region_plus_one) const {
    return region_plus_one != 0 && active_[region_plus_one - 1];
  }
  /// Sets `defined_in_` to 0 for every value that tile 0's items define (run outputs, repeat
  /// arguments and results): those are defined only where their item stands.
  void mark_defined_by_items();
  /// Whether `value` is defined and visible here.
  [[nodiscard]] bool defined(mid::MidValueId value) const {
    return visible(defined_in_[value.index()]);
  }
  /// The error at `tile` for `what` holding a value not defined here.
  [[nodiscard]] std::unexpected<VerifyError> undefined(std::uint16_t tile, mid::MidValueId value,
                                                       const std::string& what) const;
  // Whether the program lists only the shards each run reads (some operand does not list one
  // shard per tile); then every operand must list exactly those.
  bool needed_ = false;
  // Per input of the kernel item being checked, the value that the first operand listing a
  // shard reads, over all tiles; none when no tile's operand lists one.
  std::vector<std::optional<mid::MidValueId>> read_values_;
  // Positions of the work item being checked, from a tile list down through repeat bodies.
  std::vector<std::size_t> path_;
};

/// `carried 0 argument`.
std::ostream& operator<<(std::ostream& out, const ProgramVerifier::Role& role);

}  // namespace vorn::codegen::low::detail
