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
#include <utility>

#include "kernel/memory_budget.h"

namespace keplets {

// A text that never changes, shared by whoever holds it (a literal of a
// program's code, and the variables it was stored into), with its number read
// once. Charged to the budget while anyone holds it.
class SharedText {
 public:
  // Held once, by the caller.
  static SharedText* Make(std::string_view text, MemoryBudget* budget);
  void Hold() { ++holders_; }
  void Release() {
    if (--holders_ == 0) Free();
  }

  const std::string& Text() const { return text_; }
  // RoundToInteger(TextToNumber(Text())).
  std::int32_t Number() const {
    if (!numberRead_) ReadNumber();
    return number_;
  }
  // Number() once it has been read, with nothing called; false before.
  bool NumberKnown(std::int32_t& number) const {
    if (!numberRead_) return false;
    number = number_;
    return true;
  }
  // What it is charged while held.
  std::uint64_t ChargedBytes() const;

 private:
  SharedText(std::string_view text, MemoryBudget* budget) : text_(text), budget_(budget) {}
  void Free();
  void ReadNumber() const;

  const std::string text_;
  MemoryBudget* budget_;
  std::uint32_t holders_ = 1;
  mutable std::int32_t number_ = 0;
  mutable bool numberRead_ = false;
};

// A variable's value, which is text; Text() gives what was stored, byte for byte.
// A number stored makes its text only when read as text, and a text that is
// exactly IntegerToText of a number keeps that number once read, so that a loop
// of arithmetic need not pay for texts. A shared text stored is held, not copied.
class VariableValue {
 public:
  VariableValue() = default;
  explicit VariableValue(std::string text) : text_(std::move(text)) {}
  // A value of the store, whose text growth is charged to the budget.
  VariableValue(std::string text, MemoryBudget* budget) : text_(std::move(text)), budget_(budget) {}
  VariableValue(const VariableValue& other);
  VariableValue& operator=(const VariableValue& other);
  VariableValue(VariableValue&& other) noexcept
      : text_(std::move(other.text_)),
        shared_(std::exchange(other.shared_, nullptr)),
        changes_(other.changes_),
        number_(other.number_),
        form_(std::exchange(other.form_, Form::Text)),
        budget_(other.budget_) {}
  ~VariableValue() {
    if (shared_) shared_->Release();
  }

  const std::string& Text() const {
    if (form_ == Form::Number) MakeText();
    if (form_ == Form::Shared) return shared_->Text();
    return text_;
  }
  // RoundToInteger(TextToNumber(Text())).
  std::int32_t Number() const {
    // One comparison for the forms that hold their number (PlainText,
    // TextAndNumber and Number, in a row): a switch over the form would be a
    // jump through a table.
    if (std::uint8_t(std::uint8_t(form_) - std::uint8_t(Form::PlainText)) <= 2) [[likely]]
      return number_;
    if (form_ == Form::Text) return ReadNumber();
    return shared_->Number();
  }
  // Number() of a value that holds its number, with nothing read or called;
  // false for any other.
  bool NumberHeld(std::int32_t& number) const {
    if (std::uint8_t(std::uint8_t(form_) - std::uint8_t(Form::PlainText)) <= 2) [[likely]] {
      number = number_;
      return true;
    }
    // A shared literal whose number was read (LET t 12, then ADD c c t).
    return form_ == Form::Shared && shared_->NumberKnown(number);
  }
  // The number of a value whose text is IntegerToText of it (made or not),
  // with nothing read; false for any other.
  bool IntegerHeld(std::int32_t& number) const {
    if (std::uint8_t(std::uint8_t(form_) - std::uint8_t(Form::TextAndNumber)) > 1) return false;
    number = number_;
    return true;
  }
  // Whether the text is known to be IntegerToText(number), with nothing read.
  bool HoldsInteger(std::int32_t number) const {
    return (form_ == Form::Number || form_ == Form::TextAndNumber) && number_ == number;
  }
  // Grows with every store that may have changed the text, so that whoever
  // worked something out from the text can tell whether it still holds;
  // never 0.
  std::uint64_t Changes() const { return changes_; }

  void SetText(std::string_view text) {
    ++changes_;
    // A text no longer than the one held is copied over it, with no call.
    if (text.size() <= text_.size()) [[likely]] {
      CopyBytes(text_.data(), text.data(), text.size());
      text_.resize(text.size());
    } else {
      SetLongerText(text);
    }
    SetForm(Form::Text);
  }
  void SetText(std::string&& text) {
    ++changes_;
    // The text's buffer is taken over (a short one is copied), so the value
    // grows by at most what that buffer holds.
    const std::uint64_t before = TextBytes(text_);
    if (budget_) budget_->Check(TextBytes(text));
    text_ = std::move(text);
    SetForm(Form::Text);
    if (budget_) budget_->Settle(before, TextBytes(text_));
  }
  // SetText(IntegerToText(number)), the text made when it is first read.
  void SetInteger(std::int32_t number) {
    ++changes_;
    number_ = number;
    SetForm(Form::Number);
  }
  // SetInteger of a value that holds no shared text, with nothing called;
  // false, with nothing done, for one that does.
  bool SetIntegerUnshared(std::int32_t number) {
    if (form_ == Form::Shared) return false;
    ++changes_;
    number_ = number;
    form_ = Form::Number;
    return true;
  }
  // SetFrom(other) where other holds an integer (its number, and maybe its
  // text) and this value no shared text, with nothing called; false, with
  // nothing done, otherwise.
  bool SetFromIntegerUnshared(const VariableValue& other) {
    std::int32_t number;
    return &other != this && other.IntegerHeld(number) && SetIntegerUnshared(number);
  }
  // SetText(text.Text()), held rather than copied.
  void SetShared(SharedText* text) {
    if (form_ == Form::Shared && shared_ == text) return;  // the same text: nothing changes
    ++changes_;
    text->Hold();
    SetForm(Form::Shared);
    shared_ = text;
  }
  // SetText(other.Text()): a number stored as its number, a shared text held.
  void SetFrom(const VariableValue& other);
  // SetText of the first text followed by the second, which may be views of
  // this value's own text.
  void SetJoined(std::string_view first, std::string_view second);

  // The shared text held, or null.
  const SharedText* Shared() const { return form_ == Form::Shared ? shared_ : nullptr; }
  // What the text's own buffer takes, as the budget counts it (a shared
  // text is charged by itself).
  std::uint64_t HeapBytes() const { return TextBytes(text_); }

 private:
  // In this order: the readers test PlainText to Number, and TextAndNumber to
  // Number, as ranges.
  enum class Form : std::uint8_t {
    Text,           // the text; its number not read yet
    PlainText,      // the text, which is not IntegerToText of number_, its number
    TextAndNumber,  // the text, which is IntegerToText(number_)
    Number,         // number_; text_ is only a buffer to make its text in
    Shared,         // shared_'s text and number; text_ is only a buffer
  };
  // A shared text held is let go only once the new value is in place: what
  // was stored may have been read from it.
  void SetForm(Form form) {
    if (form_ == Form::Shared) [[unlikely]]
      LetGoShared();
    form_ = form;
  }
  void LetGoShared();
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
  SharedText* shared_ = nullptr;  // held while the form is Shared
  std::uint64_t changes_ = 1;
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
