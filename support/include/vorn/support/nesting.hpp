// A depth-first walk over nested lists that finds what lies too deep, without recursion.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace vorn::support {

/// The first element, in depth-first listing order, that holds a nested list lying deeper than
/// `limit` levels: an element of `top` holding a list opens level 1, an element of that list
/// holding one opens level 2, and so on. `children(element)` returns a pointer to the element's
/// nested list (a contiguous container of `Element`) or null. Null when nothing is that deep.
/// The walk keeps at most `limit` + 1 lists open, so neither its stack nor its memory grows
/// with the depth of the input.
template <class Element, class Children>
[[nodiscard]] const Element* first_nested_deeper_than(std::span<const Element> top,
                                                      std::size_t limit, const Children& children) {
  struct Open {
    std::span<const Element> list;
    std::size_t next;
  };
  std::vector<Open> open{{top, 0}};
  while (!open.empty()) {
    Open& innermost = open.back();
    if (innermost.next == innermost.list.size()) {
      open.pop_back();
      continue;
    }
    const Element& element = innermost.list[innermost.next++];
    const auto* nested = children(element);
    if (nested == nullptr) continue;
    // The nested list opens level open.size().
    if (open.size() > limit) return &element;
    open.push_back(Open{std::span<const Element>(*nested), 0});
  }
  return nullptr;
}

/// Destroys the elements of `list` and of every list nested in them one at a time, leaving
/// `list` empty, so that no destructor meets a nested list that is not already empty.
/// `children(element)` returns a pointer to the element's nested list or null. A type whose
/// elements nest lists calls this from its destructor, which then never recurses more than
/// one level, whatever the depth. Should the work list fail to grow, the rest is destroyed the
/// ordinary way.
template <class Element, class Children>
void dismantle_nested(std::vector<Element>& list, const Children& children) noexcept {
  if (list.empty()) return;
  std::vector<Element> pending = std::move(list);
  list.clear();
  try {
    while (!pending.empty()) {
      Element last = std::move(pending.back());
      pending.pop_back();
      if (std::vector<Element>* nested = children(last)) {
        for (Element& inner : *nested) pending.push_back(std::move(inner));
        nested->clear();
      }
    }
  } catch (...) {
    // Out of memory: whatever is left goes through the elements' own destructors.
  }
}

}  // namespace vorn::support
