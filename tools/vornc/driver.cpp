// The driver: reads the model, runs the stages the options ask for and writes the output.
#include "driver.hpp"

namespace vorn::vornc {

int run(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
  (void)options;
  (void)in;
  (void)out;
  err << "vornc: error: reading models is not available yet\n";
  return 1;
}

}  // namespace vorn::vornc
