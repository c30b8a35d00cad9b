// Builds KPS file bytes for the tests: header, label records and code; and a
// system with programs made from them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/system.h"
#include "script/interpreter.h"
#include "script/kps_file.h"
#include "script/programs.h"
#include "tests/support/test_system.h"

namespace keplets::testing {

// One length-prefixed operand.
inline std::string Operand(std::string_view text) {
  std::string bytes;
  AppendKpsText(bytes, text);
  return bytes;
}

// An instruction: two opcode bytes and length-prefixed operands.
inline std::string Instruction(std::string_view opcode,
                               std::initializer_list<std::string_view> operands = {}) {
  std::string bytes(opcode);
  for (const std::string_view operand : operands) bytes += Operand(operand);
  return bytes;
}

class KpsBuilder {
 public:
  // A label at the next code byte.
  KpsBuilder& Label(std::string name) {
    labels_.push_back({std::move(name), std::to_string(code_.size() + 1)});
    return *this;
  }
  // A label with an address text of its own.
  KpsBuilder& LabelAt(std::string name, std::string addressText) {
    labels_.push_back({std::move(name), std::move(addressText)});
    return *this;
  }
  KpsBuilder& Op(std::string_view opcode, std::initializer_list<std::string_view> operands = {}) {
    code_ += Instruction(opcode, operands);
    return *this;
  }
  KpsBuilder& Raw(std::string_view bytes) {
    code_ += bytes;
    return *this;
  }
  KpsBuilder& Version(std::uint8_t version) {
    version_ = version;
    return *this;
  }

  const std::string& Code() const { return code_; }

  // The offset in the file at which the code section starts.
  std::size_t CodeOffset() const { return Bytes().size() - code_.size(); }

  std::string Bytes() const {
    KpsFile file;
    file.version = version_;
    file.headers = {"hdr", "", "x"};
    file.labels = labels_;
    file.code = code_;
    return WriteKpsFile(file);
  }

 private:
  std::vector<KpsLabelRecord> labels_;
  std::string code_;
  std::uint8_t version_ = kKpsVersion;
};

// Adds a program entry for the bytes, as LoadProgram would without the file,
// and returns its index.
inline std::int32_t AddParsedProgram(System& system, std::string_view bytes,
                                     std::string_view path = "test.kps") {
  AddProgram(system, path);
  const std::int32_t index = system.programs.HighestIndex();
  ParseProgram(system, bytes, index);
  return index;
}

// A system with programs made from builders, and their variables at hand.
struct ScriptHarness {
  TestSystem test;
  System& system = test.system;

  std::int32_t Load(const KpsBuilder& builder) { return AddParsedProgram(system, builder.Bytes()); }
  Program& At(std::int32_t program) { return system.programs.entries[std::size_t(program)]; }
  void Define(std::int32_t program, std::string_view name, std::string value = "") {
    std::string type = "integer";
    system.variables.DefineVariable(ScopedName(system, program, name), type, std::move(value));
  }
  std::string Get(std::int32_t program, std::string_view name) {
    std::string scoped = ScopedName(system, program, name);
    return system.variables.GetVariable(scoped);
  }
  void Slices(std::int32_t program, int count) {
    for (int i = 0; i < count; ++i) RunTimeSlice(system, program);
  }
  std::uint64_t Cycles() const { return system.kernel.cycleCounter; }
};

}  // namespace keplets::testing
