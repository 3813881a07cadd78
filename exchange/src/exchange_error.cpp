// Rendering of ExchangeError.
#include "vorn/exchange/exchange_error.hpp"

#include "vorn/exchange/hex.hpp"
#include "vorn/support/print.hpp"

namespace vorn::exchange {

// Each case is written as its case name. The tile number, count, quoted schedule text or
// hexadecimal address goes in parentheses where the case carries one; the other cases print the
// bare name.
std::ostream& operator<<(std::ostream& out, const ExchangeError& error) {
  using E = ExchangeError;
  error.visit(support::overloaded{
      [&](const E::Tile& e) { out << "Tile(" << e.tile << ')'; },
      [&](const E::DuplicateTile&) { out << "DuplicateTile"; },
      [&](const E::Count& e) { out << "Count(" << e.count << ')'; },
      [&](const E::ReceiverSet&) { out << "ReceiverSet"; },
      [&](const E::Schedule& e) {
        out << "Schedule(";
        // print_quoted returns the stream, so the closing parenthesis chains after the quoted
        // text.
        support::print_quoted(out, e.text) << ')';
      },
      [&](const E::Address& e) { out << "Address(" << Hex{e.address} << ')'; },
      [&](const E::HostPacket&) { out << "HostPacket"; },
  });
  return out;
}

std::string to_string(const ExchangeError& error) { return support::to_text(error); }

}  // namespace vorn::exchange
