// make_icon SIZE OUTPUT.png: draws the menu icon, a Keplet in the desktop's
// colours on its teal, afresh at every size so that the small ones stay crisp.
// The PNG is stored uncompressed: no compression library, and a few hundred
// kilobytes at most.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

constexpr Rgba kTeal = {0, 128, 128, 255};
constexpr Rgba kTealEdge = {0, 80, 80, 255};
constexpr Rgba kFace = {255, 255, 255, 255};
constexpr Rgba kCaption = {0x21, 0x73, 0xD9, 255};
constexpr Rgba kButton = {0x42, 0x7C, 0xF7, 255};
constexpr Rgba kButtonEdge = {0xE1, 0xEC, 0xFB, 255};
constexpr Rgba kShadow = {0, 72, 72, 255};

class Picture {
 public:
  explicit Picture(int size) : size_(size), pixels_(std::size_t(size) * std::size_t(size)) {}
  int Size() const { return size_; }
  // Fills the box from the fractions (x1, y1) to (x2, y2) of the size, each
  // rounded to a pixel edge; at least one pixel wide and high.
  void Fill(double x1, double y1, double x2, double y2, Rgba colour) {
    const int left = Edge(x1), top = Edge(y1);
    const int right = std::max(Edge(x2), left + 1), bottom = std::max(Edge(y2), top + 1);
    for (int y = top; y < bottom && y < size_; ++y)
      for (int x = left; x < right && x < size_; ++x)
        pixels_[std::size_t(y) * std::size_t(size_) + std::size_t(x)] = colour;
  }
  // A frame one pixel wide (wider from 64 pixels up) just inside the box.
  void Frame(double x1, double y1, double x2, double y2, Rgba colour) {
    const double w = Line();
    Fill(x1, y1, x2, y1 + w, colour);
    Fill(x1, y2 - w, x2, y2, colour);
    Fill(x1, y1, x1 + w, y2, colour);
    Fill(x2 - w, y1, x2, y2, colour);
  }
  double Line() const { return size_ >= 64 ? 2.0 / size_ : 1.0 / size_; }
  const Rgba& At(int x, int y) const {
    return pixels_[std::size_t(y) * std::size_t(size_) + std::size_t(x)];
  }

 private:
  int Edge(double fraction) const { return int(std::lround(fraction * size_)); }
  int size_;
  std::vector<Rgba> pixels_;  // transparent to begin with
};

void Draw(Picture& p) {
  // The desktop: a teal tile with a darker rim, a little inset as menu icons are.
  p.Fill(0.0625, 0.0625, 0.9375, 0.9375, kTealEdge);
  p.Fill(0.0625 + p.Line(), 0.0625 + p.Line(), 0.9375 - p.Line(), 0.9375 - p.Line(), kTeal);
  // A Keplet with its shadow, caption bar and one button.
  p.Fill(0.22, 0.26, 0.84, 0.82, kShadow);
  p.Fill(0.16, 0.20, 0.78, 0.76, kFace);
  p.Frame(0.16, 0.20, 0.78, 0.76, kCaption);
  p.Fill(0.16, 0.20, 0.78, 0.34, kCaption);
  p.Fill(0.30, 0.50, 0.64, 0.66, kButtonEdge);
  p.Fill(0.30 + p.Line(), 0.50 + p.Line(), 0.64 - p.Line(), 0.66 - p.Line(), kButton);
}

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0) {
  crc = ~crc;
  for (const char c : bytes) {
    crc ^= std::uint8_t(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBig32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((value >> shift) & 0xFF);
}

void Chunk(std::string& png, std::string_view type, const std::string& data) {
  PutBig32(png, std::uint32_t(data.size()));
  const std::string typed = std::string(type) + data;
  png += typed;
  PutBig32(png, Crc32(typed));
}

// A zlib stream of stored deflate blocks (at most 65535 bytes each).
std::string StoredZlib(const std::string& raw) {
  std::string out = "\x78\x01";
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    out += char(at + n == raw.size() ? 1 : 0);
    out += char(n & 0xFF);
    out += char(n >> 8);
    out += char(~n & 0xFF);
    out += char((~n >> 8) & 0xFF);
    out.append(raw, at, n);
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (const char c : raw) {
    a = (a + std::uint8_t(c)) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(out, (b << 16) | a);
  return out;
}

std::string EncodePng(const Picture& p) {
  std::string header;
  PutBig32(header, std::uint32_t(p.Size()));
  PutBig32(header, std::uint32_t(p.Size()));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  std::string raw;
  for (int y = 0; y < p.Size(); ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < p.Size(); ++x) {
      const Rgba& c = p.At(x, y);
      raw += {char(c.r), char(c.g), char(c.b), char(c.a)};
    }
  }
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", StoredZlib(raw));
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  int size = 0;
  const std::string_view sizeText = argc == 3 ? argv[1] : "";
  const auto parsed = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
  if (argc != 3 || parsed.ec != std::errc() || parsed.ptr != sizeText.data() + sizeText.size() ||
      size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: make_icon SIZE OUTPUT.png (SIZE from 16 to 1024)\n");
    return 2;
  }
  Picture picture(size);
  Draw(picture);
  std::ofstream out(argv[2], std::ios::binary);
  out << EncodePng(picture);
  if (!out.flush()) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return 1;
  }
}
