// How long a typed key takes to show in a window: types a letter into the
// window with the X test extension, then reads a rectangle of the window back
// every fifth of a millisecond until it changes, and prints the delay in
// milliseconds, one line per key. The letters run from a to z and again.
//
// usage: key_to_glyph WINDOW_ID X Y WIDTH HEIGHT COUNT
// Exit status 0, or 1 when a key shows nothing within two seconds or the
// display cannot be read.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char> Read(Display* display, Window window, int x, int y, int width, int height) {
  XImage* image =
      XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<char> bytes(image->data,
                          image->data + std::size_t(image->bytes_per_line) * std::size_t(height));
  XDestroyImage(image);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: key_to_glyph WINDOW_ID X Y WIDTH HEIGHT COUNT\n");
    return 2;
  }
  const Window window = Window(std::strtoul(argv[1], nullptr, 0));
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
  const int count = std::atoi(argv[6]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "key_to_glyph: cannot open the display\n");
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    const std::vector<char> before = Read(display, window, x, y, width, height);
    if (before.empty()) {
      std::fprintf(stderr, "key_to_glyph: cannot read the window\n");
      return 1;
    }
    const KeyCode key = XKeysymToKeycode(display, KeySym(XK_a + i % 26));
    const auto typed = Clock::now();
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
    while (Read(display, window, x, y, width, height) == before) {
      if (Clock::now() - typed > std::chrono::seconds(2)) {
        std::fprintf(stderr, "key_to_glyph: key %d showed nothing within 2 s\n", i + 1);
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - typed).count();
    std::printf("%.2f\n", ms);
    std::fflush(stdout);
    // Keys a little apart, as a person types, so that each is measured alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  XCloseDisplay(display);
  return 0;
}
