// Writing the output through a temporary file and a rename.
#include "output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::vornc {
namespace {

// Builds messages of the form "<what> <path>: <strerror text>", so it must be called while `errno`
// still holds the failing call's code.
std::string system_error(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::string& path,
                                                       std::string_view contents) {
  const std::filesystem::path target(path);
  // The temporary goes in the target's own directory so that the final rename only replaces the
  // directory entry; a bare file name such as "out.txt" uses the current directory.
  const std::filesystem::path directory =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // For "out/report.txt" the template is "out/.report.txt.XXXXXX"; mkstemp overwrites the six X's
  // with characters that make the name unique.
  std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp rewrites the template in place, so it gets a writable, NUL-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = ::mkstemp(name.data());
  if (descriptor < 0) return std::unexpected(system_error("cannot create a file beside", path));
  const std::string temporary(name.data());

  std::size_t written = 0;
  // write may take fewer bytes than asked, so the loop resumes at `written` until every byte is
  // out.
  while (written < contents.size()) {
    const ::ssize_t count =
        ::write(descriptor, contents.data() + written, contents.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      // The message is built before close and remove, which could change `errno`.
      std::string message = system_error("cannot write", temporary);
      ::close(descriptor);
      std::remove(temporary.c_str());
      return std::unexpected(std::move(message));
    }
    written += static_cast<std::size_t>(count);
  }
  // mkstemp creates the file readable by its owner only; give it the usual permissions.
  const ::mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(descriptor, static_cast<::mode_t>(0666) & ~mask);
  // close can report a write error that was delayed, so a failure here also discards the
  // temporary.
  if (::close(descriptor) != 0) {
    std::string message = system_error("cannot write", temporary);
    std::remove(temporary.c_str());
    return std::unexpected(std::move(message));
  }
  // On failure the temporary is removed and `path` keeps its earlier contents, or stays absent.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::string message = system_error("cannot replace", path);
    std::remove(temporary.c_str());
    return std::unexpected(std::move(message));
  }
  return {};
}

}  // namespace vorn::vornc
