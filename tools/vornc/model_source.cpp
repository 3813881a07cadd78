// Reading the text of a model from a file or from standard input.
#include "model_source.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vorn::vornc {

// Standard input is reported as <stdin> in error messages, and a file under its path as given.
std::string model_name(const std::string& path) {
  return path == "-" ? "<stdin>" : path;
}

std::expected<std::string, std::string> read_model(const std::string& path, std::istream& in) {
  // For "-" the whole stream is read. Only bad() counts as a failure, since reaching the end of
  // input is the normal way the read stops.
  if (path == "-") {
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::unexpected(std::string("cannot read standard input"));
    return text;
  }
  std::error_code error;
  // A directory gets its own message instead of an open or read error. The error_code overload
  // does not throw, and if the check fails the path is treated as not a directory and falls
  // through to the open.
  if (std::filesystem::is_directory(path, error)) {
    return std::unexpected(std::string("cannot read the model: it is a directory"));
  }
  // Binary mode keeps the bytes as they are, with no newline translation.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    // errno from the failed open gives the reason text.
    return std::unexpected("cannot open the model: " + std::string(std::strerror(errno)));
  }
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) {
    return std::unexpected("cannot read the model: " + std::string(std::strerror(errno)));
  }
  return text;
}

}  // namespace vorn::vornc
