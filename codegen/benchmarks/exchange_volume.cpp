// The exchange traffic of every sample model at 8 and 64 tiles: bytes moved with every shard
// and with the needed shards copied, and the lower bound, as a table.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/model.hpp"

namespace {

using namespace vorn::codegen;

// One table line. It holds the traffic with every shard copied, the traffic with only the needed
// shards copied, and the lower bound taken from the needed-shard program.
struct Row {
  low::ExchangeVolume all;
  low::ExchangeVolume needed;
  std::uint64_t bound;
};

// The traffic of `text` compiled for `tiles` tiles, or an error message.
std::string measure(const std::string& text, std::uint16_t tiles, Row& row) {
  model::ParseOptions options;
  options.tile_count = tiles;
  const auto parsed = model::parse_model(text, options);
  if (!parsed) return "the model does not parse";
  // Both tile lowerings below start from this one mid-level graph, so their volumes differ only by
  // residency.
  const auto lowered = mid::lower(parsed->graph, parsed->config, mid::ToyCostModel{});
  if (!lowered) return "mid-level lowering fails";
  const auto all = low::lower_to_tiles(*lowered, {tiles, low::Residency::AllShards});
  const auto needed = low::lower_to_tiles(*lowered, {tiles, low::Residency::NeededShards});
  // An empty string means success. On any failure, row is left as it was and the message is
  // returned for main to print.
  if (!all || !needed) return "tile lowering fails";
  row = Row{low::exchange_volume(*all), low::exchange_volume(*needed),
            low::exchange_lower_bound(*needed)};
  return {};
}

}  // namespace

// Usage: vorn_exchange_volume [MODELS_DIRECTORY], by default the project's models/.
int main(int argc, char** argv) {
  // A first argument, when given, replaces the default directory VORN_MODELS_DIR.
  const std::filesystem::path directory = argc > 1 ? argv[1] : VORN_MODELS_DIR;
  std::vector<std::filesystem::path> models;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    // Only files with the .vorn extension are measured. directory_iterator does not descend into
    // subdirectories.
    if (entry.path().extension() == ".vorn") models.push_back(entry.path());
  }
  // Sorted, so the table order does not depend on the order in which the directory is listed.
  std::sort(models.begin(), models.end());
  std::printf("%-16s %5s %14s %14s %14s %10s %14s\n", "model", "tiles", "all shards",
              "needed shards", "lower bound", "needed/lb", "copies all/needed");
  int status = 0;
  for (const auto& path : models) {
    std::ifstream in(path, std::ios::binary);
    // The whole file is read in binary mode into one string and then parsed once per tile count.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    for (const std::uint16_t tiles : {std::uint16_t{8}, std::uint16_t{64}}) {
      Row row{};
      if (const std::string error = measure(text, tiles, row); !error.empty()) {
        std::fprintf(stderr, "%s at %u tiles: %s\n", path.c_str(), tiles, error.c_str());
        // A failure sets the exit status, but the loop goes on, so one bad model does not hide the
        // others.
        status = 1;
        continue;
      }
      // A zero bound would divide by zero, so the ratio is shown as 1. Otherwise, 1200 needed
      // bytes against a bound of 1000 prints 1.200.
      const double ratio =
          row.bound == 0 ? 1.0
                         : static_cast<double>(row.needed.bytes) / static_cast<double>(row.bound);
      // The last column prints the copies as all/needed, for example 12/4.
      std::printf("%-16s %5u %14llu %14llu %14llu %10.3f %9llu/%llu\n", path.filename().c_str(),
                  tiles, static_cast<unsigned long long>(row.all.bytes),
                  static_cast<unsigned long long>(row.needed.bytes),
                  static_cast<unsigned long long>(row.bound), ratio,
                  static_cast<unsigned long long>(row.all.copies),
                  static_cast<unsigned long long>(row.needed.copies));
    }
  }
  // Nonzero when any model failed at either tile count.
  return status;
}
