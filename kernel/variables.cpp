#include "kernel/variables.h"

#include <algorithm>
#include <cstring>

#include "base/integer_text.h"
#include "base/numbers.h"
#include "base/text.h"

namespace keplets {

SharedText* SharedText::Make(std::string_view text, MemoryBudget* budget) {
  auto* shared = new SharedText(text, budget);
  if (budget) {
    try {
      budget->Charge(shared->ChargedBytes());
    } catch (...) {
      delete shared;
      throw;
    }
  }
  return shared;
}

std::uint64_t SharedText::ChargedBytes() const { return sizeof(SharedText) + TextBytes(text_); }

void SharedText::Free() {
  if (budget_) budget_->Refund(ChargedBytes());
  delete this;
}

void SharedText::ReadNumber() const {
  number_ = TextToRoundedInteger(text_);
  numberRead_ = true;
}

VariableValue::VariableValue(const VariableValue& other)
    : text_(other.text_),
      shared_(other.shared_),
      changes_(other.changes_),
      number_(other.number_),
      form_(other.form_),
      budget_(other.budget_) {
  if (shared_) shared_->Hold();
}

VariableValue& VariableValue::operator=(const VariableValue& other) {
  if (this == &other) return *this;
  if (other.shared_) other.shared_->Hold();
  if (shared_) shared_->Release();
  text_ = other.text_;
  shared_ = other.shared_;
  // Never back to a count that a text of this value had.
  changes_ = std::max(changes_, other.changes_) + 1;
  number_ = other.number_;
  form_ = other.form_;
  budget_ = other.budget_;
  return *this;
}

void VariableValue::LetGoShared() {
  shared_->Release();
  shared_ = nullptr;
}

void VariableValue::MakeRoom(std::size_t size) {
  if (size <= text_.capacity()) return;
  // Doubling, as the string itself would, so that a text appended to bit by
  // bit is not copied every time.
  const std::size_t capacity = std::max(size, 2 * text_.capacity());
  const std::uint64_t before = TextBytes(text_);
  if (budget_) budget_->Check(capacity + 1 - before);
  text_.reserve(capacity);
  if (budget_) budget_->Settle(before, TextBytes(text_));
}

void VariableValue::SetLongerText(std::string_view text) {
  MakeRoom(text.size());
  text_.assign(text);
}

void VariableValue::MakeText() const {
  char buffer[24];
  text_.assign(buffer, FormatInteger(number_, buffer));
  form_ = Form::TextAndNumber;
}

std::int32_t VariableValue::ReadNumber() const {
  const std::int32_t number = TextToRoundedInteger(text_);
  if (form_ == Form::Text) {
    char buffer[24];
    const std::size_t length = FormatInteger(number, buffer);
    const bool canonical = length == text_.size() && std::memcmp(buffer, text_.data(), length) == 0;
    form_ = canonical ? Form::TextAndNumber : Form::PlainText;
    number_ = number;
  }
  return number;
}

void VariableValue::SetFrom(const VariableValue& other) {
  if (&other == this) return;
  // A text copied again and again (a system variable a program reads every
  // pass) is read as a number once, on its side, and its copies take the
  // number with them.
  if (other.form_ == Form::Text) other.ReadNumber();
  // TextAndNumber and Number, in a row: one comparison rather than a jump table.
  if (std::uint8_t(std::uint8_t(other.form_) - std::uint8_t(Form::TextAndNumber)) <= 1) {
    SetInteger(other.number_);
  } else if (other.form_ == Form::Shared) {
    SetShared(other.shared_);
  } else {
    SetText(std::string_view(other.text_));
    number_ = other.number_;
    form_ = Form::PlainText;
  }
}

void VariableValue::SetJoined(std::string_view first, std::string_view second) {
  ++changes_;
  Text();  // a number's text first: the views may be of it
  const auto within = [&](std::string_view part) {
    return !part.empty() && part.data() >= text_.data() &&
           part.data() < text_.data() + text_.capacity();
  };
  const std::size_t size = first.size() + second.size();
  if (first.data() == text_.data() && first.size() == text_.size() && !within(second)) {
    MakeRoom(size);
    text_.append(second);  // s = s followed by t: appended in place
  } else if (within(first) || within(second)) {
    // The joined text is made beside the one it replaces, so both count
    // against the ceiling until it takes the old one's place.
    const std::uint64_t before = TextBytes(text_);
    if (budget_) budget_->Check(size + 1);
    std::string joined;
    joined.reserve(size);
    joined.append(first).append(second);
    text_ = std::move(joined);
    if (budget_) budget_->Settle(before, TextBytes(text_));
  } else if (size <= text_.size()) {
    // Fits in the text held: copied over it, with no call.
    CopyBytes(text_.data(), first.data(), first.size());
    CopyBytes(text_.data() + first.size(), second.data(), second.size());
    text_.resize(size);
  } else {
    MakeRoom(size);
    text_.assign(first);
    text_.append(second);
  }
  SetForm(Form::Text);
}

void VariableStore::DefineVariable(std::string_view name, std::string& type, std::string value) {
  type = LowerCase(TrimBlanks(type));
  const auto index = std::int32_t(entries_.size());
  Variable entry{LowerCase(name), type, VariableValue(std::move(value), budget_)};
  // Only the first entry of a name is ever reached, so a later one with the
  // same name leaves the index, and its charge, as they were.
  const bool firstOfItsName = !firstOfName_.contains(entry.name);
  if (budget_)
    budget_->Charge(ElementBytes(sizeof(Variable)) + TextBytes(entry.name) + TextBytes(entry.type) +
                    entry.value.HeapBytes() +
                    (firstOfItsName ? IndexEntryBytes() + TextBytes(entry.name) : 0));
  entries_.push_back(std::move(entry));
  if (firstOfItsName) firstOfName_.emplace(entries_.back().name, index);
}

std::int32_t VariableStore::FindIndex(std::string_view lowerName) const {
  // Heterogeneous lookup needs C++20 transparent hashing; a temporary string
  // here is cheap next to the text work every caller does anyway.
  const auto it = firstOfName_.find(std::string(lowerName));
  return it == firstOfName_.end() ? -1 : it->second;
}

std::int32_t VariableStore::SetVariable(std::string& name, std::string value) {
  LowerCaseInPlace(name);
  const std::int32_t index = FindIndex(name);
  if (index < 0) return 0;
  entries_[std::size_t(index)].value.SetText(std::move(value));
  return 1;
}

std::string VariableStore::GetVariable(std::string& name) const {
  LowerCaseInPlace(name);
  const std::int32_t index = FindIndex(name);
  if (index < 0) return std::string();
  return entries_[std::size_t(index)].value.Text();
}

}  // namespace keplets
