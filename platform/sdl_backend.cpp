#include "platform/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/int32.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/shrink.h"

namespace keplets {
namespace {

// At most sixty pictures a second, and a millisecond between event fetches:
// far cheaper than a pass would be if every pass waited on the display. Where
// showing a picture is slow (a display without a graphics card), pictures are
// spaced further apart, so that they never take more than about a tenth of
// the loop's time.
constexpr auto kPresentInterval = std::chrono::microseconds(16667);
constexpr int kPictureTimeShare = 10;
constexpr auto kPumpInterval = std::chrono::milliseconds(1);
// For a moment after a key or a click, pictures go out almost at once, so
// that what the input changes shows without waiting out the interval: a typed
// letter takes a pass or two to be drawn, and then shows within milliseconds.
// People type and click a few times a second, so this costs little.
constexpr auto kAnswerWindow = std::chrono::milliseconds(20);
constexpr auto kAnswerInterval = std::chrono::milliseconds(2);
constexpr int kEventBatch = 64;

constexpr std::int32_t kLeftButton = 1;
constexpr std::int32_t kRightButton = 2;

// The video drivers compiled into SDL that show a picture to someone, in
// SDL's order of preference, separated by commas.
std::string VisibleVideoDrivers() {
  std::string list;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string_view name = SDL_GetVideoDriver(i);
    if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  return list;
}

// Whether the renderer draws with GL that a software rasteriser provides.
bool RendersOnTheProcessor(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if (std::string_view(info.name).substr(0, 6) != "opengl") return false;
  using GetString = const unsigned char* (*)(unsigned int);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto* text = reinterpret_cast<const char*>(getString(kGlRenderer));
  if (text == nullptr) return false;
  const std::string_view name(text);
  for (const std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (name.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

// Copies the written rows of the screen into the texture, which holds the
// picture shown last.
void UploadRows(SDL_Texture* texture, const Image& screen, const Region& rows) {
  for (const PixelRect& band : rows) {
    const std::int32_t first = std::max(band.top, 0);
    const std::int32_t end = std::min(band.bottom, screen.height);
    if (first >= end) continue;
    const SDL_Rect area{0, first, screen.width, end - first};
    SDL_UpdateTexture(texture, &area, screen.Row(first), screen.rowPitch);
  }
}

std::int32_t ButtonBit(std::uint8_t sdlButton) {
  if (sdlButton == SDL_BUTTON_LEFT) return kLeftButton;
  if (sdlButton == SDL_BUTTON_RIGHT) return kRightButton;
  return 0;
}

}  // namespace

PictureRect PlacePicture(std::int32_t areaWidth, std::int32_t areaHeight, std::int32_t pictureWidth,
                         std::int32_t pictureHeight, std::int32_t pointerX, std::int32_t pointerY) {
  PictureRect fit = FitPicture(areaWidth, areaHeight, pictureWidth, pictureHeight);
  if (fit.width <= 0 || std::int64_t(fit.width) * kLegibleScaleDenominator >=
                            std::int64_t(pictureWidth) * kLegibleScaleNumerator) {
    return fit;
  }
  auto axis = [](std::int64_t area, std::int64_t picture, std::int64_t pointer, std::int32_t& at,
                 std::int32_t& size) {
    const std::int64_t scaled = std::max<std::int64_t>(
        1, (picture * kLegibleScaleNumerator + kLegibleScaleDenominator - 1) /
               kLegibleScaleDenominator);
    size = std::int32_t(scaled);
    if (scaled <= area) {
      at = std::int32_t((area - scaled) / 2);
      return;
    }
    const std::int64_t p = std::clamp<std::int64_t>(pointer, 0, area - 1);
    at = area > 1 ? std::int32_t(-(p * (scaled - area) / (area - 1))) : 0;
  };
  PictureRect placed;
  axis(areaWidth, pictureWidth, pointerX, placed.x, placed.width);
  axis(areaHeight, pictureHeight, pointerY, placed.y, placed.height);
  return placed;
}

std::string KeyTextForKeyDown(std::int32_t keycode, std::uint16_t modifiers) {
  switch (keycode) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return "\r";
    case SDLK_BACKSPACE:
      return "\b";
    case SDLK_TAB:
      return "\t";
    case SDLK_ESCAPE:
      return "\x1b";
    case SDLK_F1:
    case SDLK_F2:
    case SDLK_F3:
    case SDLK_F4:
    case SDLK_F5:
    case SDLK_F6:
    case SDLK_F7:
    case SDLK_F8:
    case SDLK_F9:
    case SDLK_F10:
      return ExtendedKey(59 + (keycode - SDLK_F1));
    case SDLK_F11:
      return ExtendedKey(133);
    case SDLK_F12:
      return ExtendedKey(134);
    case SDLK_UP:
      return ExtendedKey(72);
    case SDLK_DOWN:
      return ExtendedKey(80);
    case SDLK_LEFT:
      return ExtendedKey(75);
    case SDLK_RIGHT:
      return ExtendedKey(77);
    case SDLK_HOME:
      return ExtendedKey(71);
    case SDLK_END:
      return ExtendedKey(79);
    case SDLK_PAGEUP:
      return ExtendedKey(73);
    case SDLK_PAGEDOWN:
      return ExtendedKey(81);
    case SDLK_INSERT:
      return ExtendedKey(82);
    case SDLK_DELETE:
      return ExtendedKey(83);
    default:
      break;
  }
  // With Num Lock on, the keypad types digits, which arrive as text.
  if ((modifiers & KMOD_NUM) != 0) return {};
  switch (keycode) {
    case SDLK_KP_8:
      return ExtendedKey(72);
    case SDLK_KP_2:
      return ExtendedKey(80);
    case SDLK_KP_4:
      return ExtendedKey(75);
    case SDLK_KP_6:
      return ExtendedKey(77);
    case SDLK_KP_7:
      return ExtendedKey(71);
    case SDLK_KP_1:
      return ExtendedKey(79);
    case SDLK_KP_9:
      return ExtendedKey(73);
    case SDLK_KP_3:
      return ExtendedKey(81);
    case SDLK_KP_0:
      return ExtendedKey(82);
    case SDLK_KP_PERIOD:
      return ExtendedKey(83);
    default:
      return {};
  }
}

SdlPlatform::SdlPlatform() {
  KeepWrittenRows();
  const char* report = std::getenv("KEPLETS_REPORT_FPS");
  reportPasses_ = report != nullptr && std::string_view(report) == "1";
}

SdlPlatform::~SdlPlatform() {
  CloseDisplay();
  SDL_Quit();
}

void SdlPlatform::ReportFailure(const char* what) {
  std::string message = std::string("keplets: ") + what + ": " + SDL_GetError();
  if (message == lastFailure_) return;
  lastFailure_ = message;
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}

bool SdlPlatform::StartVideo() {
  if (videoStarted_) return true;
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Only drivers that show something: when none can, SDL would otherwise
  // settle for an invisible off-screen window and the run would go on unseen
  // instead of ending on the panic screen. SDL_VIDEODRIVER still picks any.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, VisibleVideoDrivers().c_str());
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const bool noDisplayNamed =
        std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
    ReportFailure(noDisplayNamed
                      ? "cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY is set)"
                      : "cannot open a display");
    return false;
  }
  videoStarted_ = true;
  return true;
}

bool SdlPlatform::CreateWindowAndRenderer(std::int32_t width, std::int32_t height) {
  window_ = SDL_CreateWindow("DOS Keplets", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, SDL_WINDOW_RESIZABLE);
  if (window_ == nullptr) {
    ReportFailure("cannot open a window");
    return false;
  }
  // No SDL_RENDERER_PRESENTVSYNC: a present must never hold the loop up.
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ != nullptr && std::getenv("SDL_RENDER_DRIVER") == nullptr &&
      RendersOnTheProcessor(renderer_)) {
    // Without a graphics card, GL runs on the processor and costs more than
    // putting the picture straight into the window.
    SDL_DestroyRenderer(renderer_);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ == nullptr) {
    ReportFailure("cannot draw in the window");
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    return false;
  }
  SDL_StartTextInput();
  return true;
}

bool SdlPlatform::CreateTexture(std::int32_t width, std::int32_t height, std::int32_t depth) {
  if (texture_ != nullptr) {
    SDL_DestroyTexture(texture_);
    texture_ = nullptr;
  }
  // XRGB ignores the alpha byte, so 32-bit pixels show opaque whatever their
  // alpha; the 16-bit screen is 5-6-5 already.
  const Uint32 format = depth == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
  texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (texture_ == nullptr) {
    ReportFailure("cannot make the screen picture");
    return false;
  }
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  return true;
}

SDL_Texture* SdlPlatform::ShrunkTexture(const Image& screen, std::int32_t width,
                                        std::int32_t height) {
  if (shrunk_ == nullptr || shrunkWidth_ != width || shrunkHeight_ != height) {
    if (shrunk_ != nullptr) SDL_DestroyTexture(shrunk_);
    shrunk_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
    shrunkFresh_ = false;
    shrunkWidth_ = shrunk_ != nullptr ? width : 0;
    shrunkHeight_ = shrunk_ != nullptr ? height : 0;
    if (shrunk_ == nullptr) {
      ReportFailure("cannot make the smaller screen picture");
      return nullptr;
    }
    SDL_SetTextureBlendMode(shrunk_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(shrunk_, SDL_ScaleModeNearest);
  }
  if (!shrunkFresh_) {
    ShrinkPicture(screen, width, height, shrunkPixels_, shrinkScratch_);
    if (shrunkPixels_.empty()) return nullptr;
    SDL_UpdateTexture(shrunk_, nullptr, shrunkPixels_.data(), int(width * 4));
    shrunkFresh_ = true;
  }
  return shrunk_;
}

bool SdlPlatform::OpenDisplay(std::int32_t width, std::int32_t height, std::int32_t depth) {
  if ((depth != 32 && depth != 16) || width <= 0 || height <= 0) return false;
  if (!StartVideo()) return false;
  if (window_ == nullptr) {
    if (!CreateWindowAndRenderer(width, height)) return false;
  } else if (width != modeWidth_ || height != modeHeight_) {
    // Like a monitor changing mode: the window takes the new size and stays
    // whole on its display. A maximised or full-screen window keeps its size
    // and scales the new picture instead.
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if ((flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) == 0) {
      SDL_SetWindowSize(window_, width, height);
      const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
      SDL_SetWindowPosition(window_, int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                            int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
    }
  }
  if (!CreateTexture(width, height, depth)) {
    modeWidth_ = modeHeight_ = modeDepth_ = 0;
    return false;
  }
  modeWidth_ = width;
  modeHeight_ = height;
  modeDepth_ = depth;
  // The first picture of a new mode goes out at once, and those that follow
  // for a moment as after a key: what the start draws shows as it is drawn.
  pictureWaiting_ = true;
  windowNeedsPicture_ = true;
  lastPresent_ = {};
  inputAt_ = SteadyClock::now();
  pointerMoved_ = true;
  return true;
}

void SdlPlatform::CloseDisplay() {
  if (shrunk_ != nullptr) SDL_DestroyTexture(shrunk_);
  shrunk_ = nullptr;
  shrunkWidth_ = shrunkHeight_ = 0;
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  modeWidth_ = modeHeight_ = modeDepth_ = 0;
  pictureWaiting_ = false;
  buttons_.Clear();
  if (videoStarted_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
  }
}

void SdlPlatform::ScreenChanged() {
  // Shown when the pass ends, if the present interval has gone by since the
  // last picture; otherwise it waits for a later pass. A batch that wrote
  // nothing leaves the picture as it is.
  if (!RegionWritten().Empty()) pictureWaiting_ = true;
}

void SdlPlatform::Present(SteadyClock::time_point now) {
  pictureWaiting_ = false;
  lastPresent_ = now;
  if (renderer_ == nullptr || texture_ == nullptr) return;
  const Image& screen = ScreenImage();
  if (screen.width != modeWidth_ || screen.height != modeHeight_ ||
      screen.bytesPerPixel * 8 != modeDepth_ || screen.pixels.empty()) {
    return;
  }
  // Only the rows written since the last picture reach the texture, which
  // so always holds the screen, and they make the shrunk picture stale. A
  // window that shows something else (new, uncovered, resized) shows the
  // picture again.
  const bool changed = !RegionWritten().Empty();
  if (!windowNeedsPicture_ && !changed) return;
  windowNeedsPicture_ = false;
  if (changed) shrunkFresh_ = false;
  UploadRows(texture_, screen, RegionWritten());
  ForgetWrittenRows();
  const PictureRect picture = Placement();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (picture.width > 0) {
    // A smaller picture is shrunk here by area averaging: the renderer's own
    // scaling drops rows and columns, and with them strokes of the letters.
    SDL_Texture* shown = texture_;
    if (picture.width < modeWidth_ || picture.height < modeHeight_)
      shown = ShrunkTexture(screen, picture.width, picture.height);
    if (shown != nullptr) {
      const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
      SDL_RenderCopy(renderer_, shown, nullptr, &target);
    }
  }
  SDL_RenderPresent(renderer_);
  const auto took = SteadyClock::now() - now;
  // A running average, so that one slow picture does not hold the next back.
  pictureCost_ = (pictureCost_ * 3 + took) / 4;
  presentInterval_ =
      std::max<SteadyClock::duration>(kPresentInterval, pictureCost_ * (kPictureTimeShare - 1));
  if (reportPasses_) {
    ++picturesThisSecond_;
    pictureTimeThisSecond_ += took;
  }
}

// Called once a pass, when the main loop reads its key: the one place that
// reads the clock for the window's own housekeeping.
void SdlPlatform::PumpEvents() {
  if (!videoStarted_) return;
  const auto now = SteadyClock::now();
  if (now - lastPump_ >= kPumpInterval) {
    lastPump_ = now;
    FetchEvents();
  }
  const bool answering = now - inputAt_ < kAnswerWindow;
  const auto interval = answering
                            ? std::min<SteadyClock::duration>(kAnswerInterval, presentInterval_)
                            : presentInterval_;
  if (pictureWaiting_ && now - lastPresent_ >= interval) Present(now);
  if (reportPasses_) ReportPasses(now);
}

void SdlPlatform::FetchEvents() {
  SDL_PumpEvents();
  SDL_Event events[kEventBatch];
  int count = 0;
  do {
    count = SDL_PeepEvents(events, kEventBatch, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < count; ++i) HandleEvent(events[i]);
  } while (count == kEventBatch);
}

void SdlPlatform::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // Closing the window ends the run the way Escape does.
      QueueKey("\x1b");
      break;
    case SDL_KEYDOWN: {
      std::string key = KeyTextForKeyDown(event.key.keysym.sym, event.key.keysym.mod);
      if (!key.empty()) QueueKey(std::move(key));
      inputAt_ = SteadyClock::now();
      break;
    }
    case SDL_TEXTINPUT:
      for (std::string& key : KeysFromTextInput(event.text.text)) QueueKey(std::move(key));
      inputAt_ = SteadyClock::now();
      break;
    case SDL_MOUSEMOTION:
      windowX_ = event.motion.x;
      windowY_ = event.motion.y;
      pointerMoved_ = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const std::int32_t bit = ButtonBit(event.button.button);
      windowX_ = event.button.x;
      windowY_ = event.button.y;
      pointerMoved_ = true;
      if (bit == 0) break;
      inputAt_ = SteadyClock::now();
      buttons_.Record(bit, event.type == SDL_MOUSEBUTTONDOWN, windowX_, windowY_);
      break;
    }
    case SDL_MOUSEWHEEL: {
      std::int64_t steps = event.wheel.y;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      wheel_ = ClampToInt32(std::int64_t(wheel_) + steps);
      break;
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          pictureWaiting_ = true;
          windowNeedsPicture_ = true;
          pointerMoved_ = true;  // the picture moved under it
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

// Where the picture lies in the window now, in window pixels. The renderer
// draws in window pixels here: no high-density output is asked for.
PictureRect SdlPlatform::Placement() const { return PlacePictureAt(windowX_, windowY_); }

PictureRect SdlPlatform::PlacePictureAt(std::int32_t pointerX, std::int32_t pointerY) const {
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
  return PlacePicture(windowWidth, windowHeight, modeWidth_, modeHeight_, pointerX, pointerY);
}

// The state as of the last event fetch, which the previous pass made; or,
// while button changes wait, the oldest of them, each seen by one poll, so
// that no click is lost when several come between two passes.
MouseState SdlPlatform::ReadMouse() {
  if (window_ == nullptr) return MouseState{};
  if (const auto change = buttons_.Next()) {
    const ScreenPoint at = WindowToScreen(PlacePictureAt(change->x, change->y), modeWidth_,
                                          modeHeight_, change->x, change->y);
    pointerMoved_ = true;  // the next poll without a change works it out again
    return MouseState{at.x, at.y, wheel_, change->buttons, true};
  }
  if (pointerMoved_) {
    pointerMoved_ = false;
    const PictureRect picture = Placement();
    const bool panning = picture.x < 0 || picture.y < 0;
    // A sliding picture must go out again when the pointer moves it.
    if (panning || panning_) {
      pictureWaiting_ = true;
      windowNeedsPicture_ = true;
    }
    panning_ = panning;
    pointer_ = WindowToScreen(picture, modeWidth_, modeHeight_, windowX_, windowY_);
  }
  return MouseState{pointer_.x, pointer_.y, wheel_, buttons_.Down(), true};
}

// Whole milliseconds, as the timers count them: runs of equal readings make
// the session short.
double SdlPlatform::ReadClockMs() { return clock_.Now(); }

std::string SdlPlatform::ReadTimeOfDay() { return localTime_.Now(); }

void SdlPlatform::PassBegins() { ++passesThisSecond_; }

void SdlPlatform::ReportPasses(SteadyClock::time_point now) {
  if (passSecondStart_ == SteadyClock::time_point{}) {
    passSecondStart_ = now;
    passesThisSecond_ = 0;
    return;
  }
  const double elapsed = std::chrono::duration<double>(now - passSecondStart_).count();
  if (elapsed >= 1.0) {
    const double pictureMs =
        std::chrono::duration<double, std::milli>(pictureTimeThisSecond_).count();
    std::fprintf(stderr, "keplets: passes per second: %.0f; pictures: %lld in %.1f ms\n",
                 double(passesThisSecond_) / elapsed, static_cast<long long>(picturesThisSecond_),
                 pictureMs);
    std::fflush(stderr);
    passesThisSecond_ = 0;
    picturesThisSecond_ = 0;
    pictureTimeThisSecond_ = {};
    passSecondStart_ = now;
  }
}

}  // namespace keplets
