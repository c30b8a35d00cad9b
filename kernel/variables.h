// The system variable store: one table of named text variables. Names are held
// lower-cased (A to Z only), types trimmed and lower-cased, values as given.
// Only the first entry of a name can be reached; nothing is ever removed.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kernel/memory_budget.h"

namespace keplets {

// A variable's value, which is text; Text() gives what was stored, byte for byte.
// A number stored makes its text only when read as text, and a text that is
// exactly IntegerToText of a number keeps that number once read, so that a loop
// of arithmetic need not pay for texts.
class VariableValue {
 public:
  VariableValue() = default;
  explicit VariableValue(std::string text) : text_(std::move(text)) {}
  // A value of the store, whose text growth is charged to the budget.
  VariableValue(std::string text, MemoryBudget* budget) : text_(std::move(text)), budget_(budget) {}

  const std::string& Text() const {
    if (form_ == Form::Number) MakeText();
    return text_;
  }
  // RoundToInteger(TextToNumber(Text())).
  std::int32_t Number() const {
    if (form_ == Form::Number || form_ == Form::TextAndNumber) return number_;
    return ReadNumber();
  }

  void SetText(std::string_view text) {
    // A text no longer than the one held is copied over it, with no call.
    if (text.size() <= text_.size()) [[likely]] {
      CopyBytes(text_.data(), text.data(), text.size());
      text_.resize(text.size());
      form_ = Form::Text;
    } else {
      SetLongerText(text);
    }
  }
  void SetText(std::string&& text) {
    // The text's buffer is taken over (a short one is copied), so the value
    // grows by at most what that buffer holds.
    const std::uint64_t before = TextBytes(text_);
    if (budget_) budget_->Check(TextBytes(text));
    text_ = std::move(text);
    form_ = Form::Text;
    if (budget_) budget_->Settle(before, TextBytes(text_));
  }
  // SetText(IntegerToText(number)), the text made when it is first read.
  void SetInteger(std::int32_t number) {
    number_ = number;
    form_ = Form::Number;
  }
  // SetText of the first text followed by the second, which may be views of
  // this value's own text.
  void SetJoined(std::string_view first, std::string_view second);

  // What the text's own buffer takes, as the budget counts it.
  std::uint64_t HeapBytes() const { return TextBytes(text_); }

 private:
  enum class Form : std::uint8_t {
    Text,           // the text; its number not read yet
    PlainText,      // the text, which is not IntegerToText of any number
    TextAndNumber,  // the text, which is IntegerToText(number_)
    Number,         // number_; text_ is only a buffer to make its text in
  };
  // memmove, with no call for up to 16 bytes: two overlapping moves of a
  // fixed size, or below 4 bytes the first, middle and last.
  static void CopyBytes(char* target, const char* source, std::size_t size) {
    if (size >= 8 && size <= 16) {
      std::uint64_t head, tail;
      std::memcpy(&head, source, 8);
      std::memcpy(&tail, source + size - 8, 8);
      std::memcpy(target, &head, 8);
      std::memcpy(target + size - 8, &tail, 8);
    } else if (size >= 4 && size < 8) {
      std::uint32_t head, tail;
      std::memcpy(&head, source, 4);
      std::memcpy(&tail, source + size - 4, 4);
      std::memcpy(target, &head, 4);
      std::memcpy(target + size - 4, &tail, 4);
    } else if (size != 0 && size < 4) {  // an empty view may have no bytes at all
      const char first = source[0], middle = source[size / 2], last = source[size - 1];
      target[0] = first;
      target[size / 2] = middle;
      target[size - 1] = last;
    } else if (size != 0) {
      std::memmove(target, source, size);
    }
  }
  // Grows the buffer to hold `size` bytes, the budget checked first.
  void MakeRoom(std::size_t size);
  void SetLongerText(std::string_view text);
  void MakeText() const;
  std::int32_t ReadNumber() const;

  // Made lazily by the const readers: what is read never changes.
  mutable std::string text_;
  mutable std::int32_t number_ = 0;
  mutable Form form_ = Form::Text;
  MemoryBudget* budget_ = nullptr;  // none for a value outside the store
};

struct Variable {
  std::string name;
  std::string type;
  VariableValue value;
};

class VariableStore {
 public:
  // The store charges its entries and their texts' growth to the budget,
  // when it has one.
  explicit VariableStore(MemoryBudget* budget = nullptr) : budget_(budget) {}

  // Appends an entry; normalises the caller's type text in place.
  void DefineVariable(std::string_view name, std::string& type, std::string value);
  // Lower-cases the caller's name; 1 and the value stored on a hit, 0 on a miss.
  std::int32_t SetVariable(std::string& name, std::string value);
  // Lower-cases the caller's name; the value, or the empty text on a miss.
  std::string GetVariable(std::string& name) const;

  // Index of the first entry whose name equals the already lower-cased name,
  // or -1. Once found, an index stays the answer for that name for good.
  std::int32_t FindIndex(std::string_view lowerName) const;

  std::int32_t HighestIndex() const { return std::int32_t(entries_.size()) - 1; }
  const std::deque<Variable>& Entries() const { return entries_; }
  Variable& At(std::int32_t index) { return entries_[std::size_t(index)]; }
  const Variable& At(std::int32_t index) const { return entries_[std::size_t(index)]; }

 private:
  MemoryBudget* budget_;
  // A deque, so that an entry stays where it is as the table grows: whoever
  // found a variable can keep its place.
  std::deque<Variable> entries_;
  // The first entry of each name.
  std::unordered_map<std::string, std::int32_t> firstOfName_;
};

}  // namespace keplets
