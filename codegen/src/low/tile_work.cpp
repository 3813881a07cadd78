// Renderings of work items and work lists, repeat bodies indented under their repeat, and the
// destruction of nested work items without recursion.
#include "vorn/codegen/low/tile_work.hpp"

#include <string>
#include <type_traits>

#include "vorn/codegen/graph/limits.hpp"
#include "vorn/support/nesting.hpp"
#include "vorn/support/print.hpp"
#include "work_listing.hpp"

namespace vorn::codegen::low {
namespace {

constexpr std::size_t step = 2;

void new_line(std::ostream& out, std::size_t indent) { out << '\n' << std::string(indent, ' '); }

// `depth` counts the repeat bodies around the item or list being written.
void write_repeat(std::ostream& out, const RepeatRun& run, std::size_t indent, std::size_t depth);

// The first line of the item goes where the stream stands; further lines start at `indent`.
void write_work(std::ostream& out, const TileWork& work, std::size_t indent, std::size_t depth) {
  using W = TileWork;
  work.visit(support::overloaded{
      [&](const W::Exchange& e) { out << "exchange " << e.phase; },
      [&](const W::Kernel& run) { out << "kernel " << run; },
      [&](const W::Repeat& run) { write_repeat(out, run, indent, depth); },
  });
}

void write_items(std::ostream& out, const TileWorkList& list, std::size_t indent,
                 std::size_t depth) {
  for (const TileWork& work : list.work) {
    new_line(out, indent);
    write_work(out, work, indent, depth);
  }
}

void write_repeat(std::ostream& out, const RepeatRun& run, std::size_t indent, std::size_t depth) {
  out << "repeat x" << run.count;
  for (const RepeatCarried& carried : run.carried) out << "; " << carried;
  for (const RepeatInvariant& invariant : run.invariants) out << "; " << invariant;
  for (const RepeatIterated& iterated : run.iterated) out << "; " << iterated;
  // A body deeper than any stage accepts is elided, which also bounds the recursion.
  if (depth + 1 > graph::max_repeat_nesting) {
    new_line(out, indent + step);
    out << "body <elided: nested deeper than " << graph::max_repeat_nesting << '>';
    return;
  }
  write_items(out, run.body, indent + step, depth + 1);
}

}  // namespace

namespace detail {

void write_work_list(std::ostream& out, const TileWorkList& list, std::size_t indent) {
  out << "tile " << list.tile << ':';
  write_items(out, list, indent + step, 0);
}

}  // namespace detail

// Moving work items must not fall back to copying, which recurses through every body.
static_assert(std::is_nothrow_move_constructible_v<TileWork>);

TileWork::~TileWork() {
  if (RepeatRun* run = get_if<RepeatRun>()) {
    support::dismantle_nested(run->body.work, [](TileWork& work) -> std::vector<TileWork>* {
      RepeatRun* nested = work.get_if<RepeatRun>();
      return nested == nullptr ? nullptr : &nested->body.work;
    });
  }
}

std::ostream& operator<<(std::ostream& out, const RepeatCarried& carried) {
  return out << "carried " << carried.initial << " -> " << carried.argument << ", yield "
             << carried.yielded << " -> result " << carried.result;
}

std::ostream& operator<<(std::ostream& out, const RepeatInvariant& invariant) {
  return out << "invariant " << invariant.input << " -> " << invariant.argument;
}

std::ostream& operator<<(std::ostream& out, const RepeatIterated& iterated) {
  out << "iterated ";
  return support::print_list(out, iterated.inputs) << " -> " << iterated.argument;
}

std::ostream& operator<<(std::ostream& out, const RepeatRun& run) {
  write_repeat(out, run, 0, 0);
  return out;
}

std::ostream& operator<<(std::ostream& out, const TileWork& work) {
  write_work(out, work, 0, 0);
  return out;
}

std::ostream& operator<<(std::ostream& out, const TileWorkList& list) {
  detail::write_work_list(out, list, 0);
  return out;
}

}  // namespace vorn::codegen::low
