#include "assembly/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace keplets::kps {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += std::size_t(count);
  }
  return true;
}

bool WriteInto(const std::string& path, const std::string& bytes, std::string& failure) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) {
    failure = std::strerror(errno);
    return false;
  }
  bool written = WriteAll(fd, bytes);
  int error = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) failure = std::strerror(error);
  return written;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& failure) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    failure = std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      failure = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    bytes.append(buffer, std::size_t(count));
  }
  ::close(fd);
  return bytes;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& failure) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
    return WriteInto(path, bytes, failure);

  const std::filesystem::path output(path);
  std::filesystem::path folder = output.parent_path();
  if (folder.empty()) folder = ".";
  std::string temporary = (folder / ("." + output.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    failure = std::strerror(errno);
    return false;
  }
  auto fail = [&](int error) {
    failure = std::strerror(error);
    ::unlink(temporary.c_str());
    return false;
  };
  if (!WriteAll(fd, bytes)) {
    int error = errno;
    ::close(fd);
    return fail(error);
  }
  // mkstemp makes the file private; give it the mode an ordinary new file gets.
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) {
    int error = errno;
    ::close(fd);
    return fail(error);
  }
  if (::close(fd) != 0) return fail(errno);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  return true;
}

}  // namespace keplets::kps
