// When a window first shows a given picture: finds the top-level window of
// the given name (waiting for it to appear), then reads a rectangle of it back
// every half millisecond until it equals the picture in RGB_FILE (WIDTH x
// HEIGHT pixels, three bytes each, as ImageMagick writes rgb:FILE), and prints
// that moment as nanoseconds of the real-time clock, comparable with
// `date +%s%N`.
//
// usage: picture_time NAME X Y WIDTH HEIGHT RGB_FILE TIMEOUT_MS
// Exit status 0, or 1 when the picture does not show within the timeout or
// the display cannot be read.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

Window FindWindow(Display* display, Window under, const std::string& name) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* title = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, children[i], &title) != 0 && title != nullptr) {
      if (name == title && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable)
        found = children[i];
      XFree(title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The rectangle as RGB bytes; empty when it cannot be read.
std::vector<unsigned char> Read(Display* display, Window window, int x, int y, int width,
                                int height) {
  XImage* image =
      XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<unsigned char> rgb;
  rgb.reserve(std::size_t(width) * std::size_t(height) * 3);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      rgb.push_back((unsigned char)((pixel & image->red_mask) >> 16));
      rgb.push_back((unsigned char)((pixel & image->green_mask) >> 8));
      rgb.push_back((unsigned char)(pixel & image->blue_mask));
    }
  }
  XDestroyImage(image);
  return rgb;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // a window may go while it is read

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: picture_time NAME X Y WIDTH HEIGHT RGB_FILE TIMEOUT_MS\n");
    return 2;
  }
  const std::string name = argv[1];
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
  std::ifstream file(argv[6], std::ios::binary);
  const std::vector<unsigned char> wanted((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
  const auto timeout = std::chrono::milliseconds(std::atoi(argv[7]));
  if (wanted.size() != std::size_t(width) * std::size_t(height) * 3) {
    std::fprintf(stderr, "picture_time: %s does not hold %d x %d RGB pixels\n", argv[6], width,
                 height);
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "picture_time: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  const auto start = std::chrono::steady_clock::now();
  Window window = 0;
  std::vector<unsigned char> seen;  // the rectangle as last read
  while (std::chrono::steady_clock::now() - start < timeout) {
    if (window == 0) window = FindWindow(display, DefaultRootWindow(display), name);
    // A window too small for the rectangle, or gone, reads as nothing: it is
    // looked for again.
    if (window != 0 && (seen = Read(display, window, x, y, width, height)).empty()) window = 0;
    if (window != 0 && seen == wanted) {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::printf("%lld\n", static_cast<long long>(
                                std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
      XCloseDisplay(display);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  std::fprintf(stderr, "picture_time: the picture did not show within %s ms\n", argv[7]);
  XCloseDisplay(display);
  return 1;
}
