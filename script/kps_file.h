// The one description of the KPS program file, as opcodes.h is of the
// instructions: its items in file order, their writer and their reader.
//
//   offset  size    item
//   0       4       magic, "KPS1"
//   4       1       version, 0x01
//   5       3       reserved bytes, not interpreted
//   8       1 + L   header field 1: a length byte L, then L bytes
//   next    1 + L   header field 2, the same form
//   next    1 + L   header field 3, the same form
//   next    1       label count N
//   next    varies  N label records: name length, name, address length,
//                   address text (decimal, the 1-based code position)
//   next    rest    the code section, every remaining byte
//
// Each item asks for more bytes than it takes: a file that ends too soon is faulty.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keplets {

inline constexpr std::string_view kKpsMagic = "KPS1";
inline constexpr std::uint8_t kKpsVersion = 0x01;
inline constexpr std::size_t kKpsReservedSize = 3;
inline constexpr std::size_t kKpsHeaderFieldCount = 3;
// Every length in the file is one byte: header fields, label names, address
// texts and operands, and the label count.
inline constexpr std::size_t kKpsMaxLength = 255;
inline constexpr std::size_t kKpsMaxLabels = 255;

// How many bytes must remain, counted from an item's first byte, for the
// item to be read whole.
inline constexpr std::size_t kKpsMagicNeeds = kKpsMagic.size() + 1;
inline constexpr std::size_t kKpsVersionNeeds = 2;
inline constexpr std::size_t kKpsReservedNeeds = kKpsReservedSize + 1;
inline constexpr std::size_t kKpsLengthByteNeeds = 3;  // also the label count's
// A text of `length` bytes, counted after its length byte.
constexpr std::size_t KpsTextNeeds(std::size_t length) { return length + 1; }

struct KpsLabelRecord {
  std::string name;
  std::string address;  // the address text as stored
};

// The items of a KPS file.
struct KpsFile {
  std::uint8_t version = kKpsVersion;
  std::array<std::uint8_t, kKpsReservedSize> reserved{};
  std::array<std::string, kKpsHeaderFieldCount> headers;
  std::vector<KpsLabelRecord> labels;
  std::string code;
};

// A length byte and the text. The caller keeps texts within kKpsMaxLength.
inline void AppendKpsText(std::string& bytes, std::string_view text) {
  bytes += static_cast<char>(static_cast<std::uint8_t>(text.size()));
  bytes += text;
}

// The bytes of the file, item by item as given. Counts and lengths are one
// byte each; the caller keeps them within kKpsMaxLabels and kKpsMaxLength.
inline std::string WriteKpsFile(const KpsFile& file) {
  std::string bytes(kKpsMagic);
  bytes += static_cast<char>(file.version);
  for (const std::uint8_t byte : file.reserved) bytes += static_cast<char>(byte);
  for (const std::string& header : file.headers) AppendKpsText(bytes, header);
  bytes += static_cast<char>(static_cast<std::uint8_t>(file.labels.size()));
  for (const KpsLabelRecord& label : file.labels) {
    AppendKpsText(bytes, label.name);
    AppendKpsText(bytes, label.address);
  }
  bytes += file.code;
  return bytes;
}

// The contents of a KPS file, consumed from the front. Every step first asks
// how many bytes remain from where it stands; taking more than remains takes
// what is there.
class KpsCursor {
 public:
  explicit KpsCursor(std::string_view contents) : contents_(contents) {}

  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return contents_.size() - position_; }
  bool StartsWith(std::string_view bytes) const { return Rest().starts_with(bytes); }
  std::uint8_t Front() const { return static_cast<std::uint8_t>(contents_[position_]); }
  std::string_view Take(std::size_t count) {
    const std::string_view taken = Rest().substr(0, count);
    position_ += taken.size();
    return taken;
  }
  std::string_view Rest() const { return contents_.substr(position_); }

  // Whether a length byte, and then a text of that length, can be taken here.
  bool HasLengthByte() const { return Remaining() >= kKpsLengthByteNeeds; }
  bool HasText(std::size_t length) const { return Remaining() >= KpsTextNeeds(length); }

 private:
  std::string_view contents_;
  std::size_t position_ = 0;
};

}  // namespace keplets
