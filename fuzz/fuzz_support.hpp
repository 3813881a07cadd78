// What every fuzz target shares: aborting on a broken invariant or an escaped exception.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace vorn::fuzz {

/// Reports `message` and aborts, which libFuzzer records as a finding.
[[noreturn]] inline void fail(std::string_view message) {
  std::fprintf(stderr, "fuzz: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

/// Aborts with `message` unless `condition` holds.
inline void require(bool condition, std::string_view message) {
  if (!condition) fail(message);
}

/// Runs `body` and aborts when an exception escapes it: no library call may throw.
template <class Body>
void guarded(Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    fail(std::string("exception escaped: ") + error.what());
  } catch (...) {
    fail("exception of an unknown type escaped");
  }
}

/// Renders `value` through its operator<< and discards the text: printing must not fail
/// whatever a stage produced.
template <class T>
void render(const T& value) {
  std::ostringstream out;
  out << value;
}

}  // namespace vorn::fuzz
