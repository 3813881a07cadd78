// Entry of vornc: parses the command line and runs the driver.
#include <iostream>
#include <variant>

#include "command_line.hpp"
#include "driver.hpp"

int main(int argc, char** argv) {
  const auto parsed = vorn::vornc::parse_command_line(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  return vorn::vornc::run(std::get<vorn::vornc::Options>(parsed), std::cin, std::cout, std::cerr);
}
