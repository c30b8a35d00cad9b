#include "tests/support/interpreter_model.h"

#include <algorithm>

#include "base/numbers.h"
#include "script/opcodes.h"

namespace keplets::testing {

void PlainModel::Slice(std::int32_t p) {
  std::int32_t budget = 1;
  for (;;) {
    ++cycles;
    Entry& e = programs[std::size_t(p)];
    if (e.wait != 0) {
      e.wait = std::int32_t(std::uint32_t(e.wait) - 1u);
      return;
    }
    if (e.pc == 0 || budget <= 0) return;
    std::int64_t pc = e.pc;
    const auto byteAt = [&](std::int64_t at) -> int {
      if (at < 1 || at > std::int64_t(e.code.size())) return -1;
      return static_cast<unsigned char>(e.code[std::size_t(at - 1)]);
    };
    const auto lower = [](int b) { return b >= 'A' && b <= 'Z' ? b + 32 : b; };
    const int b0 = byteAt(pc), b1 = byteAt(pc + 1);
    pc += 2;
    const int value = b0 < 0 || b1 < 0 ? 0 : lower(b0) | (lower(b1) << 8);
    const auto operand = [&] {
      const int n = std::max(byteAt(pc), 0);
      pc += 1;
      std::string text;
      if (pc >= 1 && pc <= std::int64_t(e.code.size()))
        text = e.code.substr(std::size_t(pc - 1), std::size_t(n));
      pc += n;
      return text;
    };
    const auto mode = [&] {
      const int b = byteAt(pc);
      pc += 1;
      return b < 0 ? std::string() : std::string(1, char(lower(b)));
    };
    const auto setPc = [&](std::int64_t to) {
      programs[std::size_t(p)].pc = std::int32_t(std::uint32_t(std::uint64_t(to)));
    };
    const auto text = [&](const std::string& t) {
      if (!t.empty() && t.front() == '"' && t.back() == '"')
        return t.size() <= 2 ? std::string() : t.substr(1, t.size() - 2);
      return Text(p, t);
    };
    switch (value) {
      case 0x6161: {  // JUMP
        const std::string label = operand();
        setPc(std::int32_t(FindLabelPlain(p, label)));
        budget = 0;
        break;
      }
      case 0x6261:  // HOLD
        setPc(pc - 2);
        break;
      case 0x6461:  // PAUSE
        setPc(pc);
        programs[std::size_t(p)].wait = 50;
        break;
      case 0x6862: {  // PACE
        const std::string m = mode();
        setPc(pc);
        budget = m == "a" ? 1000 : 0;
        break;
      }
      case 0x6163:
      case 0x6263: {  // DIMINT, DIMSTR
        const std::string name = operand();
        setPc(pc);
        variables.push_back({LowerCase(Scoped(p, name)), ""});
        break;
      }
      case 0x6164: {  // LET
        const std::string destination = operand(), source = operand();
        setPc(pc);
        std::string result = source;
        if (source.size() > 7 && LowerCase(source.substr(0, 7)) == "system.") {
          const std::int32_t i = FindVariable(source);
          result = i < 0 ? std::string() : variables[std::size_t(i)].value;
        }
        Store(p, destination, result);
        break;
      }
      case 0x6264:
      case 0x6364:
      case 0x6464:
      case 0x6564: {  // ADD, SUB, MUL, DIV
        const std::string destination = operand(), a = operand(), b = operand();
        setPc(pc);
        const std::int64_t x = Number(p, a), y = Number(p, b);
        std::int64_t r = 0;
        if (value == 0x6264) r = x + y;
        if (value == 0x6364) r = x - y;
        if (value == 0x6464) r = x * y;
        if (value == 0x6564 && y != 0) r = x / y;
        Store(p, destination, IntegerToText(std::int32_t(std::uint32_t(std::uint64_t(r)))));
        break;
      }
      case 0x6664: {  // CAT
        const std::string destination = operand(), a = operand(), b = operand();
        setPc(pc);
        const std::string joined = text(a) + text(b);
        Store(p, destination, joined);
        break;
      }
      default:
        if (FindOpcode(std::uint16_t(value))) {
          unsupported = true;
          return;
        }
        setPc(0);
        break;
    }
    budget -= 1;
  }
}

}  // namespace keplets::testing
