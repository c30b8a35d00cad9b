#include "platform/web_backend.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/console.h"

// The page's side of the door (web/page.js): the canvas, its place on the
// page and the text screen.
EM_JS(void, keplets_page_open_canvas, (int width, int height),
      { Module.kepletsPage.openCanvas(width, height); });
EM_JS(void, keplets_page_close_canvas, (), { Module.kepletsPage.closeCanvas(); });
EM_JS(void, keplets_page_place_canvas, (double width, double height, int smooth),
      { Module.kepletsPage.placeCanvas(width, height, smooth != 0); });
EM_JS(int, keplets_page_area_width, (), { return Module.kepletsPage.areaWidth(); });
EM_JS(int, keplets_page_area_height, (), { return Module.kepletsPage.areaHeight(); });
EM_JS(double, keplets_page_pixel_ratio, (), { return window.devicePixelRatio || 1; });
EM_JS(double, keplets_page_canvas_left, (), { return Module.kepletsPage.canvasLeft(); });
EM_JS(double, keplets_page_canvas_top, (), { return Module.kepletsPage.canvasTop(); });
EM_JS(int, keplets_page_typing_elsewhere, (), { return Module.kepletsPage.typingElsewhere(); });
// The local time of day from the browser's clock, the same reading the C
// library's would give, without the library first working out the time
// zone's names and offsets, which a cold start-up paid for.
EM_JS(double, keplets_page_second_of_day, (), {
  const now = new Date();
  return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds();
});
EM_JS(void, keplets_page_put_picture, (const void* rgba, int width, int firstRow, int rows),
      { Module.kepletsPage.putPicture(rgba, width, firstRow, rows); });
EM_JS(void, keplets_page_show_text,
      (const char* utf8, const void* colours, const void* palette, int columns, int rows),
      { Module.kepletsPage.showText(UTF8ToString(utf8), colours, palette, columns, rows); });

namespace keplets {
namespace {

constexpr int kPassesPerClockRead = 32;
constexpr double kTimeOfDayRecheckMs = 10;
constexpr std::int32_t kLeftButton = 1;
constexpr std::int32_t kRightButton = 2;

// DOM button numbers: 0 left, 1 middle, 2 right.
std::int32_t ButtonBit(unsigned short domButton) {
  if (domButton == 0) return kLeftButton;
  if (domButton == 2) return kRightButton;
  return 0;
}

bool IsBrowsersFunctionKey(std::string_view key) {
  static constexpr std::string_view kKeys[] = {"F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
  return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

// A length in CSS pixels in the display's own pixels, whole ones, clamped to
// 32 bits, as a pointer far beside the page may be far off.
std::int32_t DisplayPixels(double cssPixels, double ratio) {
  const double pixels = std::floor(cssPixels * ratio);
  if (!(pixels > -2147483648.0)) return INT32_MIN;
  return pixels < 2147483647.0 ? std::int32_t(pixels) : INT32_MAX;
}

WebPlatform& Of(void* userData) { return *static_cast<WebPlatform*>(userData); }

EM_BOOL OnKeyDown(int /*eventType*/, const EmscriptenKeyboardEvent* event, void* userData) {
  return Of(userData).KeyDown(*event) ? EM_TRUE : EM_FALSE;
}

EM_BOOL OnMouse(int eventType, const EmscriptenMouseEvent* event, void* userData) {
  return Of(userData).Mouse(eventType, *event) ? EM_TRUE : EM_FALSE;
}

EM_BOOL OnWheel(int /*eventType*/, const EmscriptenWheelEvent* event, void* userData) {
  return Of(userData).Wheel(*event) ? EM_TRUE : EM_FALSE;
}

EM_BOOL OnResize(int /*eventType*/, const EmscriptenUiEvent* /*event*/, void* userData) {
  Of(userData).Refit();
  return EM_FALSE;
}

constexpr const char* kCanvas = "#canvas";

// A 5-6-5 channel widened to 8 bits by repeating its top bits, as the BMP
// writer does.
std::uint8_t Widen(std::uint32_t value, int bits) {
  return std::uint8_t((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

// Rows first to end - 1 of the screen as the canvas takes them: red, green,
// blue, then an opaque alpha, since the system never blends and a pixel's
// alpha byte must not show. One loop for each depth, so that the compiler can
// turn the whole screen over in vectors.
void ToRgba(const Image& screen, std::int32_t first, std::int32_t end,
            std::vector<std::uint8_t>& out) {
  const std::size_t width = std::size_t(screen.width);
  out.resize(width * std::size_t(end - first) * 4);
  std::uint8_t* to = out.data();
  for (std::int32_t y = first; y < end; ++y, to += width * 4) {
    const std::uint8_t* row = screen.pixels.data() + std::size_t(y) * std::size_t(screen.rowPitch);
    if (screen.bytesPerPixel == 4) {
      for (std::size_t x = 0; x < width; ++x) {
        std::uint32_t p = 0;  // blue, green, red, alpha
        std::memcpy(&p, row + x * 4, 4);
        const std::uint32_t rgba =
            ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16) | 0xFF000000u;
        std::memcpy(to + x * 4, &rgba, 4);
      }
    } else {
      for (std::size_t x = 0; x < width; ++x) {
        std::uint16_t p = 0;
        std::memcpy(&p, row + x * 2, 2);
        to[x * 4] = Widen(std::uint32_t(p >> 11), 5);
        to[x * 4 + 1] = Widen(std::uint32_t(p >> 5) & 0x3F, 6);
        to[x * 4 + 2] = Widen(std::uint32_t(p) & 0x1F, 5);
        to[x * 4 + 3] = 0xFF;
      }
    }
  }
}

// Keys on the whole document, so that they work without a click first;
// presses only on the canvas, moves and releases anywhere, so that a drag that
// leaves the canvas goes on and ends. Without a platform, the handlers go.
void Listen(WebPlatform* platform) {
  const auto on = [platform](auto handler) { return platform != nullptr ? handler : nullptr; };
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, platform, EM_TRUE,
                                  on(OnKeyDown));
  emscripten_set_mousedown_callback(kCanvas, platform, EM_TRUE, on(OnMouse));
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, platform, EM_TRUE,
                                    on(OnMouse));
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, platform, EM_TRUE, on(OnMouse));
  emscripten_set_wheel_callback(kCanvas, platform, EM_TRUE, on(OnWheel));
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, platform, EM_FALSE, on(OnResize));
}

}  // namespace

WebPlatform::WebPlatform() : start_(emscripten_get_now()), passClock_(start_) {
  KeepWrittenRows();
  Listen(this);
}

WebPlatform::~WebPlatform() { Listen(nullptr); }

bool WebPlatform::OpenDisplay(std::int32_t width, std::int32_t height, std::int32_t depth) {
  if ((depth != 32 && depth != 16) || width <= 0 || height <= 0) return false;
  modeWidth_ = width;
  modeHeight_ = height;
  modeDepth_ = depth;
  keplets_page_open_canvas(width, height);
  Refit();
  pictureWaiting_ = true;  // the new screen counts as written whole
  return true;
}

void WebPlatform::CloseDisplay() {
  modeWidth_ = modeHeight_ = modeDepth_ = 0;
  pictureWaiting_ = false;
  buttons_.Clear();
  keplets_page_close_canvas();
}

void WebPlatform::Refit() {
  if (modeWidth_ <= 0) return;
  // The same placement as the window's: whole multiples while they fit,
  // shrunk (and then smoothed, which reads better) only when one times does
  // not. The multiples are of the display's own pixels, which a page with a
  // pixel ratio other than 1 counts otherwise than in CSS pixels.
  pixelRatio_ = std::clamp(keplets_page_pixel_ratio(), 0.25, 16.0);
  picture_ =
      FitPicture(DisplayPixels(keplets_page_area_width(), pixelRatio_),
                 DisplayPixels(keplets_page_area_height(), pixelRatio_), modeWidth_, modeHeight_);
  if (picture_.width <= 0) picture_ = PictureRect{0, 0, modeWidth_, modeHeight_};
  keplets_page_place_canvas(double(picture_.width) / pixelRatio_,
                            double(picture_.height) / pixelRatio_,
                            picture_.width < modeWidth_ ? 1 : 0);
}

bool WebPlatform::Present() {
  if (!pictureWaiting_) return false;
  pictureWaiting_ = false;
  const Image* screen = Screen();
  if (screen == nullptr || screen->width != modeWidth_ || screen->height != modeHeight_ ||
      screen->bytesPerPixel * 8 != modeDepth_) {
    return false;
  }
  // Only the rows written since the last picture go into the canvas, which
  // so always holds the screen.
  if (RegionWritten().Empty()) return false;
  for (const PixelRect& band : RegionWritten()) {
    const std::int32_t first = std::max(band.top, 0);
    const std::int32_t end = std::min(band.bottom, screen->height);
    if (first >= end) continue;
    ToRgba(*screen, first, end, rgba_);
    keplets_page_put_picture(rgba_.data(), screen->width, first, end - first);
  }
  ForgetWrittenRows();
  return true;
}

void WebPlatform::ShowTextScreen() {
  const Console::Cells& cells = TextConsole().Screen();
  std::string text;
  std::vector<std::uint8_t> colours;
  colours.reserve(cells.size() * 2);
  for (const TextCell& cell : cells) {
    text += Cp437ToUtf8(cell.byte);
    colours.push_back(cell.foreground);
    colours.push_back(cell.background);
  }
  keplets_page_show_text(text.c_str(), colours.data(), kTextPalette.data(), Console::kColumns,
                         Console::kRows);
}

void WebPlatform::QueueClick(std::int32_t x, std::int32_t y) {
  clickAt_ = ScreenPoint{x, y};
  clickStage_ = 2;
}

bool WebPlatform::KeyDown(const EmscriptenKeyboardEvent& event) {
  // After a panic the page's keys are the browser's again.
  if (modeWidth_ <= 0) return false;
  // Keys typed into a text field of the page (the playground's editor) are the field's.
  if (keplets_page_typing_elsewhere()) return false;
  // Shortcuts of the browser stay the browser's; AltGr, which some layouts
  // need for characters such as "@", reads as Control with Alt.
  const bool altGr = event.ctrlKey && event.altKey;
  if ((event.ctrlKey || event.metaKey) && !altGr) return false;
  const std::vector<std::string> keys = KeysForBrowserKey(event.key);
  for (const std::string& key : keys) QueueKey(key);
  // Taken keys do nothing else on the page (F1 opens no help, Tab moves no
  // focus, Backspace goes nowhere), except the function keys that the system
  // drops and the browser has a use for: F5 reloads, F11 fills the screen, F12
  // opens its tools.
  return !keys.empty() && !IsBrowsersFunctionKey(event.key);
}

bool WebPlatform::Mouse(int eventType, const EmscriptenMouseEvent& event) {
  pageX_ = DisplayPixels(double(event.clientX) - keplets_page_canvas_left(), pixelRatio_);
  pageY_ = DisplayPixels(double(event.clientY) - keplets_page_canvas_top(), pixelRatio_);
  const std::int32_t bit = ButtonBit(event.button);
  if (eventType == EMSCRIPTEN_EVENT_MOUSEDOWN) {
    buttons_.Record(bit, true, pageX_, pageY_);
    return true;  // no text selection, no focus change
  }
  if (eventType == EMSCRIPTEN_EVENT_MOUSEUP) buttons_.Record(bit, false, pageX_, pageY_);
  if (eventType == EMSCRIPTEN_EVENT_MOUSEMOVE) {
    // A release outside the page never arrives; the buttons held during a
    // move tell (DOM bits: 1 left, 2 right).
    const std::int32_t released = ((event.buttons & 1) != 0 ? 0 : kLeftButton) |
                                  ((event.buttons & 2) != 0 ? 0 : kRightButton);
    buttons_.Record(released, false, pageX_, pageY_);
  }
  return false;
}

bool WebPlatform::Wheel(const EmscriptenWheelEvent& event) {
  // Up is a step forward, as in the window build.
  if (event.deltaY < 0 && wheel_ < INT32_MAX) ++wheel_;
  if (event.deltaY > 0 && wheel_ > INT32_MIN) --wheel_;
  return true;
}

MouseState WebPlatform::ReadMouse() {
  if (modeWidth_ <= 0) return MouseState{};
  if (clickStage_ > 0) {
    const std::int32_t buttons = clickStage_ == 2 ? kLeftButton : 0;
    --clickStage_;
    return MouseState{clickAt_.x, clickAt_.y, wheel_, buttons, true};
  }
  // Each change of the buttons where it happened, one a poll; then the
  // pointer where it is.
  const auto change = buttons_.Next();
  const ScreenPoint at =
      pointer_.Map(PictureRect{0, 0, picture_.width, picture_.height}, modeWidth_, modeHeight_,
                   change ? change->x : pageX_, change ? change->y : pageY_,
                   ShortcutsInUse().On(Shortcuts::kPointerMapping));
  return MouseState{at.x, at.y, wheel_, change ? change->buttons : buttons_.Down(), true};
}

void WebPlatform::ReadClock() {
  passClock_ = emscripten_get_now();
  passesSinceClock_ = 0;
}

void WebPlatform::PassBegins() {
  if (++passesSinceClock_ >= kPassesPerClockRead) ReadClock();
}

// Whole milliseconds, as in the window.
double WebPlatform::ReadClockMs() { return std::floor(passClock_ - start_); }

std::string WebPlatform::ReadTimeOfDay() {
  // The time of day is asked for every pass; it is looked at again every few
  // milliseconds, so a new second shows at most that late.
  if (passClock_ >= timeOfDayRecheck_) {
    const double second = keplets_page_second_of_day();
    if (second != secondOfDay_) {
      secondOfDay_ = second;
      timeOfDay_ = FormatTimeOfDay(std::int64_t(second));
    }
    timeOfDayRecheck_ = passClock_ + kTimeOfDayRecheckMs;
  }
  return timeOfDay_;
}

}  // namespace keplets
