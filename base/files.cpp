#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace keplets {
namespace {

// No file has a NUL byte in its name: the system calls would read the path
// only up to it and reach another file.
bool NamesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

// Closes the file when it goes out of scope.
class OpenFile {
 public:
  OpenFile(const std::string& path, int flags) : fd_(-1) {
    if (NamesNoFile(path))
      errno = ENOENT;
    else
      fd_ = ::open(path.c_str(), flags);
  }
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // The descriptor, no longer closed here.
  int Release() { return std::exchange(fd_, -1); }
  // Closes now, for the caller that must know whether closing worked: 0 or
  // the error.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Reads into data[got, size) until it is full or the file ends; an
// interrupted read is tried again. 0 or the error.
int ReadInto(int fd, char* data, std::size_t size, std::size_t& got) {
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    got += std::size_t(n);
  }
  return 0;
}

// 0 or the error.
int WriteAll(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // nothing taken: trying again would never end
    written += std::size_t(n);
  }
  return 0;
}

bool Fail(int error, std::string& failure) {
  failure = std::strerror(error);
  return false;
}

// ReplaceFile with the given permissions; with `keptOpen`, the new file
// stays open there instead of being closed.
bool ReplaceThroughTemporary(const std::string& path, std::string_view bytes, mode_t mode,
                             std::string& failure, int* keptOpen = nullptr) {
  if (NamesNoFile(path)) return Fail(ENOENT, failure);
  const std::filesystem::path target(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  OpenFile file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.IsOpen()) return Fail(errno, failure);
  // mkostemp makes the file private.
  int error = WriteAll(file.Fd(), bytes);
  if (error == 0 && ::fchmod(file.Fd(), mode) != 0) error = errno;
  if (error == 0 && keptOpen == nullptr && ::fsync(file.Fd()) != 0) error = errno;
  if (keptOpen == nullptr) {
    const int closeError = file.Close();
    if (error == 0) error = closeError;
  }
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error == 0) {
    if (keptOpen != nullptr) *keptOpen = file.Release();
    return true;
  }
  ::unlink(temporary.c_str());
  return Fail(error, failure);
}

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& path) {
  OpenFile file(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (!file.IsOpen()) return std::nullopt;
  struct stat info {};
  if (::fstat(file.Fd(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  std::string bytes;
  if (!S_ISREG(info.st_mode) || info.st_size <= 0) return bytes;
  // The length is taken first and exactly that much is read.
  try {
    bytes.resize(std::size_t(info.st_size));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::size_t got = 0;
  if (ReadInto(file.Fd(), bytes.data(), bytes.size(), got) != 0 || got < bytes.size())
    return std::nullopt;  // the file shrank or could not be read
  return bytes;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& failure) {
  OpenFile file(path, O_RDONLY | O_CLOEXEC);
  if (!file.IsOpen()) {
    Fail(errno, failure);
    return std::nullopt;
  }
  constexpr std::size_t kChunk = 65536;
  std::string bytes;
  std::size_t got = 0;
  do {
    bytes.resize(got + kChunk);
    if (const int error = ReadInto(file.Fd(), bytes.data(), bytes.size(), got)) {
      Fail(error, failure);
      return std::nullopt;
    }
  } while (got == bytes.size());
  bytes.resize(got);
  return bytes;
}

bool AppendTextLine(const std::string& path, std::string_view text) {
  if (NamesNoFile(path)) return false;
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fwrite("\r\n", 1, 2, file) == 2 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  std::string failure;
  return ReplaceFile(path, bytes, failure);
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& failure) {
  return ReplaceThroughTemporary(path, bytes, 0644, failure);
}

bool ReplacePrivateFile(const std::string& path, std::string_view bytes) {
  std::string failure;
  return ReplaceThroughTemporary(path, bytes, 0600, failure);
}

int ReplaceFileKeptOpen(const std::string& path, std::string_view bytes, std::string& failure) {
  int fd = -1;
  return ReplaceThroughTemporary(path, bytes, 0644, failure, &fd) ? fd : -1;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& failure) {
  if (NamesNoFile(path)) return Fail(ENOENT, failure);
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    OpenFile file(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (!file.IsOpen()) return Fail(errno, failure);
    const int error = WriteAll(file.Fd(), bytes);
    const int closeError = file.Close();
    if (error != 0 || closeError != 0) return Fail(error != 0 ? error : closeError, failure);
    return true;
  }
  // The mode an ordinary new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return ReplaceThroughTemporary(path, bytes, 0666 & ~mask, failure);
}

StreamedFile::~StreamedFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool StreamedFile::Open(const std::string& path, std::string& failure) {
  if (NamesNoFile(path)) return Fail(ENOENT, failure);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd_ >= 0 || Fail(errno, failure);
}

bool StreamedFile::Write(std::string_view bytes, std::string& failure) {
  if (fd_ < 0) return Fail(EBADF, failure);
  const int error = WriteAll(fd_, bytes);
  return error == 0 || Fail(error, failure);
}

bool StreamedFile::Close(std::string& failure) {
  if (fd_ < 0) return Fail(EBADF, failure);
  OpenFile file(fd_);
  fd_ = -1;
  const int error = file.Close();
  return error == 0 || Fail(error, failure);
}

}  // namespace keplets
