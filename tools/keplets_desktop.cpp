// keplets-desktop: the program the menu entry starts. The desktop reads and
// writes its files relative to the folder it starts in and takes no command
// line, so this prepares the user's own run folder (see run_folder.h), starts
// the desktop inside it and makes the panic screen, by which every run ends,
// seen: from a terminal the desktop prints it there; started without one, what
// the desktop printed is kept in the run folder as last-run.txt and shown in a
// terminal emulator when one is installed.
//
// With --develop FILE it runs the desktop itself, in a run folder of its own,
// with the app made from FILE, and starts it afresh whenever FILE is saved
// (keplets_desktop/develop.h).
#include <langinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "base/files.h"
#include "command_line/options.h"
#include "keplets_desktop/develop.h"
#include "keplets_desktop/run_folder.h"
#include "platform/sdl_backend.h"
#include "tools/window_session.h"

namespace {

namespace fs = std::filesystem;
namespace cli = keplets::cli;

constexpr const char* kOutputName = keplets::launcher::kLastRunName;
constexpr const char* kDefaultTerminal = "x-terminal-emulator";

// Shows the kept output as the text screen looked: grey on black, cleared
// first, until Enter is pressed or the terminal is closed.
constexpr const char* kShowScript =
    "printf '\\033[0;37;40m\\033[2J\\033[H'; cat \"$1\"; "
    "printf '\\n%s' 'Press Enter to close this window.'; read -r _; printf '\\033[0m'";

constexpr cli::Option kOptions[] = {
    {"--develop", "FILE",
     "run the app in FILE (KPS source, or a KPS program) in a run folder of its own, and start "
     "the desktop afresh whenever FILE is saved"},
};

std::string HelpEpilogue(const std::string& runFolder, const std::string& developFolder) {
  return "The run folder is " + runFolder +
         "\n"
         "($XDG_DATA_HOME/keplets, or ~/.local/share/keplets without it). Its apps/\n"
         "holds the apps (your own go there too), images/ the wallpaper, ss/ the\n"
         "screenshot that * saves, debuglog.txt the log of panics. Shipped files that\n"
         "are new are added on every start; a file you changed is never written over.\n"
         "\n"
         "Started without a terminal, what the desktop prints (its panic screen) is\n"
         "kept in the run folder as " +
         std::string(kOutputName) +
         " and shown in a terminal emulator:\n"
         "$KEPLETS_TERMINAL, or x-terminal-emulator when that is unset; an empty\n"
         "KEPLETS_TERMINAL shows nothing.\n"
         "\n"
         "--develop FILE is for writing an app. FILE is assembled as kpsasm does, its\n"
         "warnings and errors on standard error; an .include is found beside the file\n"
         "that includes it, then in the shipped include library, and a save of an\n"
         "included file counts as a save of FILE. A KPS program file (.kps) is taken\n"
         "as it is. The desktop starts in its own run folder, " +
         developFolder +
         "\n"
         "($XDG_CACHE_HOME/keplets/develop, or ~/.cache/keplets/develop without it),\n"
         "laid out afresh from the shipped files, whose shell starts the app at once as\n"
         "apps/user.kps; your run folder is never touched, and a screenshot and the\n"
         "run's session (ss/session.txt, each fresh start a system of it) go to the\n"
         "develop folder's ss/. Each time FILE is saved it is assembled again and\n"
         "the desktop starts afresh with the new app, in the same window. A save that\n"
         "does not assemble leaves the running desktop as it was and prints the errors;\n"
         "a FILE that goes away is waited for, and taken again when it is back. Escape,\n"
         "or closing the window, ends the run on its panic screen, as always.\n";
}

// The installed layout: this program in BIN, the desktop beside it, the
// shipped files in BIN/<KEPLETS_SHIPPED_FROM_BIN>. A launcher left in a build
// folder takes that folder's ready-to-run folder run/ instead.
struct Layout {
  fs::path desktop;
  fs::path shipped;
};

Layout FindLayout() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  const fs::path bin = error ? fs::path(".") : self.parent_path();
  Layout layout{bin / "keplets", (bin / KEPLETS_SHIPPED_FROM_BIN).lexically_normal()};
  if (!fs::is_directory(layout.shipped / "apps") && fs::is_directory(bin / "run" / "apps"))
    layout.shipped = bin / "run";
  return layout;
}

// What the user should know about the run folder: the files kept and those
// that could not be copied.
std::string Report(const keplets::launcher::Preparation& preparation, const fs::path& shipped) {
  std::string report;
  for (const auto& path : preparation.kept)
    report += "keplets-desktop: kept your " + path + "; the shipped one is " +
              (shipped / path).string() + "\n";
  for (const auto& failure : preparation.failures) report += "keplets-desktop: " + failure + "\n";
  return report;
}

// A file-size limit must not end the launcher in the middle of a copy: the
// write fails instead, and is reported. A program it starts gets the usual
// disposition back, since an ignored signal stays ignored across exec.
void IgnoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }
void RestoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_DFL); }

// Starts the desktop with its output into `fd` (where this program's goes
// for -1) and waits for it; gives its exit status.
int RunDesktop(const fs::path& desktop, int fd) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (fd >= 0) {
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
    }
    RestoreFileSizeLimitSignal();
    ::execl(desktop.c_str(), desktop.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "keplets-desktop: cannot start %s\n", desktop.c_str());
    ::_exit(127);
  }
  if (fd >= 0) ::close(fd);
  if (child < 0) return 1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts the desktop with its output kept in OUTPUT, after the REPORT, and
// waits for it; gives its exit status. When OUTPUT cannot be written the
// desktop starts all the same, its output going where this program's goes.
int RunCaptured(const fs::path& desktop, const fs::path& output, const std::string& report,
                bool& kept) {
  std::string failure;
  const int fd = keplets::ReplaceFileKeptOpen(output.string(), report, failure);
  kept = fd >= 0;
  if (!kept)
    std::cerr << "keplets-desktop: the desktop's output is not kept: cannot write "
              << output.string() << ": " << failure << "\n";
  return RunDesktop(desktop, fd);
}

// The kept output is UTF-8 (the console writes code page 437 that way); a
// terminal started in a locale of another character set would show the QR
// code's blocks as blanks, so it is given one of UTF-8 then.
void ReadTheOutputAsUtf8() {
  std::setlocale(LC_CTYPE, "");
  if (std::string_view(::nl_langinfo(CODESET)) == "UTF-8") return;
  ::unsetenv("LC_ALL");
  ::setenv("LC_CTYPE", "C.UTF-8", 1);
}

// Opens a terminal emulator showing OUTPUT and leaves it running.
void ShowInTerminal(const fs::path& output) {
  const char* chosen = std::getenv("KEPLETS_TERMINAL");
  const std::string terminal = chosen != nullptr ? chosen : kDefaultTerminal;
  std::error_code error;
  if (terminal.empty() || fs::file_size(output, error) == 0 || error) return;
  if (::fork() == 0) {
    ::setsid();
    RestoreFileSizeLimitSignal();
    ReadTheOutputAsUtf8();
    ::execlp(terminal.c_str(), terminal.c_str(), "-T", "DOS Keplets", "-e", "sh", "-c", kShowScript,
             "sh", output.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

// Develop mode: the desktop in this process, over one window for every
// fresh start; it ends, as every run does, on a panic screen.
int Develop(const std::string& file, const std::optional<fs::path>& folder, const Layout& layout) {
  namespace launcher = keplets::launcher;
  if (!folder) {
    std::cerr << "keplets-desktop: neither XDG_CACHE_HOME nor HOME is set; no develop folder\n";
    return 1;
  }
  std::error_code error;
  const fs::path absolute = fs::absolute(file, error);
  // The folder is laid out afresh on every start, over what lies in it.
  const fs::path inside = fs::weakly_canonical(absolute, error)
                              .lexically_relative(fs::weakly_canonical(*folder, error));
  if (!error && !inside.empty() && *inside.begin() != "..") {
    std::cerr << "keplets-desktop: " << file << " lies in develop mode's own folder "
              << folder->string() << ", which every start lays out afresh; keep it elsewhere\n";
    return 1;
  }
  // Every file this process writes, the desktop's too, fails with a message
  // at a file-size limit instead of ending the run.
  IgnoreFileSizeLimitSignal();
  std::string failure;
  if (error || launcher::LockDevelopFolder(*folder, failure) < 0 ||
      !launcher::PrepareDevelopFolder(layout.shipped, *folder, failure)) {
    std::cerr << "keplets-desktop: " << (error ? file + ": " + error.message() : failure) << "\n";
    return 1;
  }
  if (::chdir(folder->c_str()) != 0) {
    std::cerr << "keplets-desktop: cannot enter " << folder->string() << "\n";
    return 1;
  }
  keplets::SdlPlatform platform;
  const bool recording = keplets::WindowSessionWanted();
  if (recording) platform.RecordSession();
  try {
    launcher::DevelopLoop loop(platform, absolute, file,
                               {(layout.shipped / launcher::kIncludeLibraryPath).string()},
                               std::cerr);
    if (!loop.Start()) return 1;
    std::cerr << "keplets-desktop: developing " << file << " in " << folder->string()
              << "; save it to start the desktop afresh\n";
    for (;;) loop.Pass();
  } catch (const keplets::ProcessExit& exit) {
    if (recording)
      keplets::WriteWindowSession(
          platform, "keplets-desktop",
          (*folder / keplets::kWindowSessionPath).lexically_normal().string());
    return exit.code;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto runFolder =
      keplets::launcher::RunFolderPath(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  const auto developFolder =
      keplets::launcher::DevelopFolderPath(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  const std::string epilogue = HelpEpilogue(runFolder ? runFolder->string() : "not known",
                                            developFolder ? developFolder->string() : "not known");
  const cli::ProgramInfo program = {
      "keplets-desktop", "[--develop FILE]",
      "Starts DOS Keplets in a window inside your own run folder, which it first\n"
      "brings up to date with the shipped apps and wallpaper.",
      kOptions, epilogue};

  std::optional<std::string> develop;
  const auto end = cli::ReadCommandLine(
      program, argc, argv, [&](const cli::Argument& argument) -> std::optional<std::string> {
        if (argument.option == nullptr) return "unexpected argument " + std::string(argument.text);
        if (develop) return "--develop given twice";
        if (argument.text.empty()) return "--develop needs a file name";
        develop = std::string(argument.text);
        return std::nullopt;
      });
  if (end) return *end;
  if (develop) return Develop(*develop, developFolder, FindLayout());
  if (!runFolder) {
    std::cerr << "keplets-desktop: neither XDG_DATA_HOME nor HOME is set; no run folder\n";
    return 1;
  }

  const Layout layout = FindLayout();
  IgnoreFileSizeLimitSignal();
  std::string failure;
  const auto preparation = keplets::launcher::PrepareRunFolder(layout.shipped, *runFolder, failure);
  if (!preparation) {
    std::cerr << "keplets-desktop: " << failure << "\n";
    return 1;
  }
  const std::string report = Report(*preparation, layout.shipped);
  std::cerr << report << std::flush;
  if (::chdir(runFolder->c_str()) != 0) {
    std::cerr << "keplets-desktop: cannot enter " << runFolder->string() << "\n";
    return 1;
  }

  if (::isatty(STDOUT_FILENO)) {
    RestoreFileSizeLimitSignal();
    ::execl(layout.desktop.c_str(), layout.desktop.c_str(), static_cast<char*>(nullptr));
    std::cerr << "keplets-desktop: cannot start " << layout.desktop.string() << "\n";
    return 1;
  }
  const fs::path output = *runFolder / kOutputName;  // the last run's, and only its
  bool kept = false;
  const int status = RunCaptured(layout.desktop, output, report, kept);
  if (kept) ShowInTerminal(output);
  return status;
}
