// Whole files as bytes, for the system (through platform/platform.h) and for
// the KPS tools alike. The two read and write by slightly different rules:
// the system must never wait on a file and keeps no reasons, while the tools
// read whatever they are pointed at and say why something failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keplets {

// The system's reading. Opened without waiting, so that a named pipe cannot
// stall the main loop; only a regular file has a length, so anything else (a
// device, a pipe) reads as empty, the way a program file of length 0 does.
// Nothing when the file cannot be opened or read, or is a folder.
std::optional<std::string> ReadFileBytes(const std::string& path);

// The tools' reading: every byte up to the end, of a pipe or a device too.
// Nothing, with the reason in `failure`, when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& failure);

// Appends the text and a carriage return and line feed; false on failure.
bool AppendTextLine(const std::string& path, std::string_view text);

// Writes the bytes to a temporary file beside the path and renames it over
// the path, so that an interrupted write never leaves a half-written file
// and a failure leaves an old one as it was. The file is readable by all.
bool ReplaceFile(const std::string& path, std::string_view bytes);
// The same, with the reason of a failure in `failure`.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& failure);
// The same, readable by its owner only: for what the user typed (a session).
bool ReplacePrivateFile(const std::string& path, std::string_view bytes);

// ReplaceFile's writing, with the new file left open at its end for more
// (the output of a program that follows): the descriptor, or -1 with the
// reason in `failure`. Never through a link at the path: the link is
// replaced.
int ReplaceFileKeptOpen(const std::string& path, std::string_view bytes, std::string& failure);

// The tools' writing: an ordinary file as ReplaceFile does it, but with the
// mode an ordinary new file gets; a path that names something else, such as
// a pipe or a device, is written into. False with the reason in `failure`.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& failure);

// A file written piece by piece as its bytes come, such as a recording:
// created, or emptied, when opened. Every failure gives its reason.
class StreamedFile {
 public:
  StreamedFile() = default;
  ~StreamedFile();
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;

  bool Open(const std::string& path, std::string& failure);
  bool Write(std::string_view bytes, std::string& failure);
  bool Close(std::string& failure);

 private:
  int fd_ = -1;
};

}  // namespace keplets
