// Programs that grow memory without bound end the run through the panic
// screen: at the memory budget's ceiling, and where the allocator itself
// fails first (a real keplets-run under an address-space limit).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "assembly/assembler.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "platform/pixel_memory.h"
#include "script/decoded_code.h"
#include "tests/support/shipped_sources.h"
#include "tests/support/test_system.h"

namespace keplets {
namespace {

using testing::ReadFile;
using testing::WriteFile;

std::string Assembled(const std::string& source) {
  const kps::Assembly assembly = kps::Assemble(source);
  EXPECT_TRUE(assembly.Succeeded()) << source;
  return assembly.bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The messages of the debug log, without the time of day.
std::vector<std::string> LogMessages() {
  std::vector<std::string> messages;
  for (const std::string& line : Lines(ReadFile("debuglog.txt")))
    messages.push_back(line.size() > 10 ? line.substr(10) : line);
  return messages;
}

const std::vector<std::string> kPanicLog = {"KernelPanic", "(Switching to text mode)",
                                            "(Listing all running programs)", "KernelPanic:End"};

// Code that is never run, so that every load of the program is large.
std::string Padding(int kilobytes) {
  std::string padding;
  for (int i = 0; i < kilobytes * 4; ++i) padding += ".bytes \"" + std::string(250, 'x') + "\"\n";
  return padding;
}

struct Hostile {
  const char* what;
  std::string source;
};

std::vector<Hostile> HostileApps() {
  return {
      {"a text doubled in a loop", "main:\n DIMSTR s\n LET s x\nloop:\n CAT s s s\n JUMP loop\n"},
      {"a program that starts its own file twice",
       "main:\n DIMSTR me\n LET me ./apps/shell.kps\n RUN me\n RUN me\n HOLD\n" + Padding(4)},
      {"a variable defined again and again",
       "main:\n PACE burst\nloop:\n DIMSTR v\n DIMSTR v\n DIMSTR v\n JUMP loop\n"},
      {"controls and timers made in a loop",
       "main:\n DIMINT a\n DIMINT b\n DIMSTR n\n LET a 10\n LET b 50\n LET n K\n"
       " KOPEN a a b b n n\n PACE burst\nloop:\n CNEW K button 1\n CNEW K tick 0\n"
       " CSET K button text \"" +
           std::string(200, 'y') + "\"\n JUMP loop\n"},
  };
}

class MemoryCeiling : public ::testing::TestWithParam<Hostile> {
 protected:
  testing::ScratchFolder folder;
  testing::TestSystem test;
  System& system = test.system;
};

TEST_P(MemoryCeiling, EndsThroughThePanicWithTheProgramList) {
  WriteFile("apps/shell.kps", Assembled(GetParam().source));
  system.memory.SetCeiling(std::uint64_t{1} << 20);
  testing::CapturedConsole console(test.platform);
  int passes = 0;
  try {
    StartUp(system);
    for (; passes < 100000; ++passes) RunPass(system);
    FAIL() << "still running";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  EXPECT_LE(system.memory.Used(), system.memory.Ceiling());
  const std::vector<std::string> lines = Lines(console.Text());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1], "Kernel Panic!");
  EXPECT_EQ(lines.back(), "Reason: Out of memory!");
  EXPECT_EQ(lines[3].rfind("Program name (0): ./apps/shell.kps (", 0), 0u) << lines[3];
  EXPECT_EQ(lines.size() - 4, system.programs.entries.size());
  EXPECT_EQ(LogMessages(), kPanicLog);
}

INSTANTIATE_TEST_SUITE_P(HostileApps, MemoryCeiling, ::testing::ValuesIn(HostileApps()),
                         [](const auto& param) { return "App" + std::to_string(param.index); });

// The documented image ceiling holds the Desktop, a screenful of Keplets and
// 4,000 Keplets of 200 x 150 with room to spare, and stays within 1 GB.
static_assert(KepletTable::kImageCeiling <= std::uint64_t{1} << 30);
static_assert(KepletTable::kImageCeiling > (PixelFootprint(1280u * 1024 * 4) + 32) * 2 +
                                               4000u * (32 + 150u * 800) +
                                               (std::uint64_t{128} << 20));

TEST(ImageCeiling, KepletsOpenedWithoutEndStopWithTheImagePanic) {
  testing::ScratchFolder folder;
  testing::TestSystem test;
  System& system = test.system;
  std::string source =
      "main:\n DIMINT x\n DIMINT w\n DIMINT h\n DIMSTR t\n DIMSTR n\n LET w 200\n LET h 150\n"
      "loop:\n PACE burst\n";
  for (int i = 0; i < 10; ++i) source += " LET n K\n KOPEN x x w h t n\n";
  WriteFile("apps/shell.kps", Assembled(source + " JUMP loop\n"));
  system.keplets.SetImageCeiling(std::uint64_t{16} << 20);
  testing::CapturedConsole console(test.platform);
  try {
    StartUp(system);
    for (int pass = 0; pass < 1000; ++pass) RunPass(system);
    FAIL() << "still running";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  EXPECT_LE(ImageMemoryTotal(system), std::uint64_t{16} << 20);
  // Every Keplet but the refused one has its image: the Desktop and the rest
  // fill the ceiling to within one Keplet's image (the Desktop counts there
  // at the whole huge pages it takes).
  const std::uint64_t desktopRounding = PixelFootprint(1280 * 1024 * 4) - 1280 * 1024 * 4;
  EXPECT_GT(ImageMemoryTotal(system),
            (std::uint64_t{16} << 20) - 2 * (32 + 150 * 800) - desktopRounding);
  EXPECT_EQ(system.keplets.Entries().back().image, nullptr);
  const std::vector<std::string> lines = Lines(console.Text());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1], "Kernel Panic!");
  EXPECT_EQ(lines.back(), "Reason: Unable to create an image DC!");
  EXPECT_EQ(LogMessages(), kPanicLog);
}

TEST(MemoryBudget, TextsGiveBackWhatTheyLetGo) {
  // Grows a text to 64 KB and back to one letter on every pass: with a
  // ceiling of 1 MB this runs for good only if the shrinking is counted.
  testing::ScratchFolder folder;
  testing::TestSystem test;
  System& system = test.system;
  WriteFile("apps/shell.kps", Assembled("main:\n DIMSTR s\n PACE burst\nloop:\n LET s x\n" + [] {
              std::string doubling;
              for (int i = 0; i < 16; ++i) doubling += " CAT s s s\n";
              return doubling;
            }() + " DIMINT n\n ADD s n 1\n KEYS s s\n JUMP loop\n"));
  system.memory.SetCeiling(std::uint64_t{1} << 20);
  StartUp(system);
  const std::uint64_t settled = (RunPass(system), system.memory.Used());
  for (int pass = 0; pass < 300; ++pass) RunPass(system);
  // DIMINT adds an entry on every pass; nothing else stays.
  EXPECT_LT(system.memory.Used(), settled + 300 * 400);
}

// What the tables hold, counted afresh from the tables themselves by the
// rules their insert and grow paths charge: the plain twin of the running
// figure.
std::uint64_t RecountTables(const System& system) {
  constexpr std::uint64_t record = MemoryBudget::kRecordCost;
  std::uint64_t bytes = 0;
  std::unordered_set<std::string> names;
  for (const Variable& v : system.variables.Entries()) {
    bytes += ElementBytes(sizeof(Variable)) + TextBytes(v.name) + TextBytes(v.type) +
             v.value.HeapBytes();
    if (names.insert(v.name).second) bytes += IndexEntryBytes() + TextBytes(v.name);
  }
  for (const Program& p : system.programs.entries)
    bytes += RecordBytes(sizeof(Program)) + TextBytes(p.fileName) + TextBytes(p.code);
  bytes += system.decoded.ChargedBytes();
  // A shared text once, however many hold it.
  std::set<const SharedText*> shared;
  system.decoded.ForEachLiteral([&](const SharedText* text) { shared.insert(text); });
  for (const Variable& v : system.variables.Entries())
    if (v.value.Shared()) shared.insert(v.value.Shared());
  for (const SharedText* text : shared) bytes += text->ChargedBytes();
  for (const Label& label : system.labels.Entries())
    bytes += RecordBytes(sizeof(Label)) + 2 * TextBytes(label.qualifiedName);
  for (const Timer& t : system.timers.entries)
    bytes += RecordBytes(sizeof(Timer)) + TextBytes(t.name) + TextBytes(t.callback);
  for (const Control& c : system.controls.Records())
    bytes += 3 * record + sizeof(Control) + 2 * c.name.size() +
             2 * (TextBytes(c.text) + TextBytes(c.string1) + TextBytes(c.string2));
  for (const Keplet& k : system.keplets.Entries())
    bytes += 2 * record + sizeof(Keplet) + 2 * TextBytes(k.name) + TextBytes(k.title) +
             TextBytes(k.keyBuffer);
  return bytes;
}

TEST(MemoryBudget, ANameDefinedAgainIsChargedOnlyForItsEntry) {
  // A DIM of a name already defined adds an entry but nothing to the name
  // index, so its charge and the recount leave the index out.
  testing::ScratchFolder folder;
  testing::TestSystem test;
  System& system = test.system;
  WriteFile("apps/shell.kps",
            Assembled("main:\n PACE burst\nloop:\n DIMINT n\n DIMSTR anotherlongername\n"
                      " JUMP loop\n"));
  StartUp(system);
  RunPass(system);
  const std::uint64_t before = system.memory.Used();
  const std::size_t entries = system.variables.Entries().size();
  for (int pass = 0; pass < 20; ++pass) RunPass(system);
  const std::size_t added = system.variables.Entries().size() - entries;
  ASSERT_GT(added, 0u);
  EXPECT_EQ(system.memory.Used(), RecountTables(system));
  EXPECT_LE(system.memory.Used() - before, added * (ElementBytes(sizeof(Variable)) + 64));
}

TEST(MemoryBudget, TheRunningFigureIsWhatTheTablesHold) {
  // The shipped apps with random clicks, presses, keys and screen saver
  // loads; the figure is compared with a recount as the run goes.
  testing::ScratchFolder folder;
  testing::TestSystem test;
  System& system = test.system;
  for (const auto& entry : std::filesystem::directory_iterator(KEPLETS_SOURCE_DIR "/apps")) {
    if (entry.path().extension() != ".kasm") continue;
    const kps::Assembly assembly = testing::AssembleShipped(entry.path());
    ASSERT_TRUE(assembly.Succeeded());
    WriteFile(std::filesystem::path("apps") / (entry.path().stem().string() + ".kps"),
              assembly.bytes);
  }
  StartUp(system);
  std::mt19937 random(11);
  const auto pick = [&](int n) { return int(random() % unsigned(n)); };
  for (int pass = 1; pass <= 4000; ++pass) {
    if (pick(4) == 0) {
      ScriptedEvent event;
      if (pick(3) == 0) {
        event.key = pick(10) == 0 ? std::string("\xff") + char(59 + pick(4))
                                  : std::string(1, char('a' + pick(26)));
      } else {
        event.kind = ScriptedEvent::Kind::Mouse;
        event.x = pick(800);
        event.y = pick(600);
        event.buttons = pick(2);
      }
      test.platform.AddEvent(test.platform.PassNumber() + 1, event);
    }
    if (pass % 1000 == 500) system.kernel.idle = kIdleTicksForScreenSaver - 1;
    RunPass(system);
    if (pass % 50 == 0) {
      ASSERT_EQ(system.memory.Used(), RecountTables(system)) << "pass " << pass;
    }
  }
  EXPECT_GT(system.programs.entries.size(), 4u);  // apps were opened
}

// --- A real keplets-run under an address-space limit -------------------------

struct Ending {
  int status = -1;
  std::string out;
  long peakKilobytes = 0;  // the largest resident size of any run so far
};

// The release build's keplets-run: the sanitizers' shadow memory does not fit
// under an address-space limit.
const char* ReleaseDir() { return std::getenv("KEPLETS_RELEASE_DIR"); }

Ending RunLimited(long kilobytes, const std::string& arguments) {
  const std::string command = "ulimit -v " + std::to_string(kilobytes) + " && exec " +
                              std::string(ReleaseDir()) + "/keplets-run " + arguments +
                              " >stdout.txt 2>stderr.txt </dev/null";
  const int raw = std::system(command.c_str());
  Ending ending;
  ending.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  ending.out = ReadFile("stdout.txt");
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  ending.peakKilobytes = usage.ru_maxrss;
  return ending;
}

TEST(MemoryLimit, HostileAppsEndThroughThePanicUnderAnAddressSpaceLimit) {
  if (ReleaseDir() == nullptr) GTEST_SKIP() << "KEPLETS_RELEASE_DIR names no release build";
  const std::string doubling = HostileApps()[0].source;
  const std::string selfStarting = HostileApps()[1].source;
  struct Case {
    const char* what;
    std::string source;
    long limitKilobytes;
  };
  // 3 GB: far above the ceiling, so the budget ends the run; 120 MB: the
  // allocator fails long before the ceiling is reached.
  const Case cases[] = {
      {"doubling text, budget first", doubling, 3L << 20},
      {"doubling text, allocator first", doubling, 120L << 10},
      {"self-starting program, budget first", selfStarting, 3L << 20},
      {"self-starting program, allocator first", selfStarting, 120L << 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchFolder folder;
    WriteFile("apps/shell.kps", Assembled(c.source));
    const Ending ending = RunLimited(c.limitKilobytes, "--clock 10 --passes 100000");
    EXPECT_EQ(ending.status, 1) << ReadFile("stderr.txt");  // keplets-run's failed run
    const std::vector<std::string> lines = Lines(ending.out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.back(), "Reason: Out of memory!");
    EXPECT_EQ(lines[3].rfind("Program name (0): ./apps/shell.kps (", 0), 0u);
    EXPECT_EQ(LogMessages(), kPanicLog);
  }
  // The ceiling holds the runs far below the 3 GB they were allowed.
  EXPECT_LT(RunLimited(3L << 20, "--passes 0").peakKilobytes, 1L << 20);
}

TEST(MemoryLimit, TheCeilingHoldsInResidentMemory) {
  // A program that starts two copies of itself in every copy, each with its
  // variables and label: the tables' real memory when the ceiling is met is
  // close to the ceiling (it was 1.4 times it while records were counted at
  // a fixed cost).
  if (ReleaseDir() == nullptr) GTEST_SKIP() << "KEPLETS_RELEASE_DIR names no release build";
  testing::ScratchFolder folder;
  WriteFile("apps/shell.kps",
            Assembled("main:\n DIMSTR me\n LET me ./apps/shell.kps\n RUN me\n DIMINT x\n"
                      " DIMINT y\n DIMSTR t\n DIMSTR n\n LET t Copy\n LET n K\n RUN me\n HOLD\n"));
  const Ending ending = RunLimited(3L << 20, "--clock 10 --passes 100000");
  EXPECT_EQ(Lines(ending.out).back(), "Reason: Out of memory!");
  EXPECT_LT(ending.peakKilobytes, long(MemoryBudget::kCeiling / 1024) * 5 / 4);
}

}  // namespace
}  // namespace keplets
