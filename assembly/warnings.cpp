#include "assembly/warnings.h"

#include <algorithm>
#include <map>
#include <optional>

#include "assembly/syntax.h"
#include "base/numbers.h"
#include "base/text.h"

namespace keplets::kps {

const std::vector<WarningRule> kWarningRules = {
    {"undefined-variable", "a variable that no DIMINT or DIMSTR of the program defines"},
    {"unknown-keplet", "a Keplet short name that no KOPEN of the program gives"},
    {"orphan-handler", "a handler label for a control the program never creates"},
    {"unhandled-control", "an enabled button or check box without its handler label"},
    {"literal-as-variable", "an operand read as a variable's name that looks like a literal"},
    {"run-on", "a handler that runs on into the next label without JUMP or HOLD"},
    {"unknown-callback", "a timer callback that names no label of the program"},
    {"unknown-label", "a JUMP to a label the file does not have"},
    {"no-main", "a program without a main label"},
};

bool IsWarningRule(std::string_view name) {
  return std::any_of(kWarningRules.begin(), kWarningRules.end(),
                     [&](const WarningRule& rule) { return rule.name == name; });
}

bool IsRunOnComment(std::string_view comment) {
  const std::size_t start = comment.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  return LowerCase(comment.substr(start, 7)) == "runs on";
}

namespace {

using Form = SourceOperand::Form;
using Item = SourceItem;

// The three suffixes of the labels a click starts, and the control kind whose
// click starts each.
struct HandlerSuffix {
  std::string_view suffix;  // lower case
  std::string_view shown;
  std::uint8_t kind;
};
constexpr HandlerSuffix kHandlerSuffixes[] = {
    {"_click()", "_Click()", 1}, {"_check()", "_Check()", 2}, {"_uncheck()", "_Uncheck()", 2}};

std::string KindName(std::uint8_t kind) {
  switch (kind) {
    case 0:
      return "timer";
    case 1:
      return "button";
    case 2:
      return "check box";
    case 5:
      return "scroll bar";
    case 9:
      return "progress bar";
    default:
      return "control of kind " + std::to_string(kind);
  }
}

bool IsNumberLiteral(const std::string& text) { return NumberToText(TextToNumber(text)) == text; }

// Text that a reader takes for a number: a digit first, or a sign or a point
// and then a digit.
bool LooksNumeric(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.empty()) return false;
  if (digit(text[0])) return true;
  return text.size() > 1 && (text[0] == '-' || text[0] == '+' || text[0] == '.') && digit(text[1]);
}

bool IsQuotedText(const std::string& bytes) {
  return !bytes.empty() && bytes.front() == '"' && bytes.back() == '"';
}

// Whether a control property reads the value as exactly 1.
bool ReadsAsOne(std::string_view value) { return ReadControlInteger(value) == 1; }

std::string List(const std::set<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + ShowWord(name);
  return text;
}

class Checker {
 public:
  explicit Checker(const std::vector<Item>& items) : items_(items) { Collect(); }

  std::vector<Diagnostic> Run() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const Item& item = items_[i];
      if (item.kind == Item::Kind::Label) {
        CheckHandlerLabel(item);
        CheckRunOn(i);
      } else if (item.kind == Item::Kind::Instruction) {
        CheckOperands(item);
        CheckKeplet(item);
        CheckEnabledControl(item);
        CheckCallback(item);
        CheckJump(item);
      }
    }
    if (!labels_.contains("main"))
      Warn("no-main", 0, 0, "no label named main; the program will load idle");
    return std::move(diagnostics_);
  }

 private:
  // What the program can hold in a variable, as far as the source tells.
  struct Values {
    std::vector<std::string> literal;  // every LET of a literal to it
    bool unknown = false;              // also written some other way
  };
  // What a KOPEN can have opened, by the Keplet's short name as the system
  // matches it: the name as the LET wrote it, and the name variable.
  struct OpenedKeplet {
    std::string shown;
    std::string variable;
  };

  void Collect() {
    for (const Item& item : items_) {
      if (item.kind == Item::Kind::Label) labels_.insert(LowerCase(item.name));
      if (item.kind != Item::Kind::Instruction) continue;
      const auto& ops = item.operands;
      const Op op = item.info->op;
      if (op == Op::Dimint || op == Op::Dimstr) defined_.insert(LowerCase(ops[0].bytes));
      if (op == Op::Cnew)
        controlKinds_[LowerCase(ops[1].bytes)].insert(std::uint8_t(ops[2].bytes[0]));
      // What KOPEN stores is the full name made from the short one it read.
      const auto stored = StoredOperand(op);
      if (!stored || op == Op::Kopen) continue;
      Values& values = values_[LowerCase(ops[*stored].bytes)];
      const std::string& source = ops[1].bytes;
      if (op == Op::Let && !(source.size() > 7 && LowerCase(source.substr(0, 7)) == "system."))
        values.literal.push_back(source);
      else
        values.unknown = true;
    }
    for (const Item& item : items_) {
      if (item.kind != Item::Kind::Instruction) continue;
      const auto& ops = item.operands;
      const Op op = item.info->op;
      if ((op == Op::Cset || op == Op::Csetv) && EqualsIgnoringCase(ops[2].bytes, "callback"))
        for (const auto& value : ValuesOfSetting(item))
          callbacks_.insert(LowerCase(std::string(TrimBlanks(value))));
      // A KOPEN gives the Keplet the short name its name variable holds.
      if (op != Op::Kopen) continue;
      const auto names = KnownValues(ops[5].bytes, true);
      if (!names) {
        kepletsKnown_ = false;
        continue;
      }
      for (const auto& name : *names)
        keplets_.emplace(KepletKey(name), OpenedKeplet{name, name.empty() ? "" : ops[5].bytes});
    }
  }

  // The values a CSET or CSETV can give its property, as far as known.
  std::vector<std::string> ValuesOfSetting(const Item& item) const {
    const std::string& value = item.operands[3].bytes;
    if (item.info->op == Op::Cset) return {value};
    return KnownValues(value).value_or(std::vector<std::string>{});
  }

  // The texts a variable can hold, or nothing when the source does not tell.
  // `initial` adds the empty text it holds before any LET.
  std::optional<std::vector<std::string>> KnownValues(const std::string& variable,
                                                      bool initial = false) const {
    std::vector<std::string> known;
    if (initial) known.emplace_back();
    const auto found = values_.find(LowerCase(variable));
    if (found == values_.end()) return known;
    if (found->second.unknown) return std::nullopt;
    known.insert(known.end(), found->second.literal.begin(), found->second.literal.end());
    return known;
  }

  static std::string KepletKey(std::string_view shortName) {
    std::string key = LowerCase(shortName);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return key;
  }

  void Warn(std::string_view rule, int line, int column, std::string message) {
    Diagnostic diagnostic{Diagnostic::Severity::Warning, line, column, std::move(message),
                          std::string(rule)};
    diagnostics_.push_back(std::move(diagnostic));
  }

  // literal-as-variable, else undefined-variable, for every operand read as
  // the name of a variable.
  void CheckOperands(const Item& item) {
    const Op op = item.info->op;
    for (std::size_t i = 0; i < item.operands.size(); ++i) {
      const SourceOperand& operand = item.operands[i];
      const OperandKind kind = item.info->operands[i];
      const std::string& text = operand.bytes;
      bool variable = false;
      if (kind == OperandKind::Var) {
        variable = true;
        if (operand.form == Form::DoubleQuoted) {
          Warn("literal-as-variable", item.line, operand.column,
               ShowWord(text) + " is read as the name of a variable, not as text; " +
                   std::string(item.info->mnemonic) +
                   " takes variables: LET one to the text first");
          continue;
        }
        if (LooksNumeric(text)) {
          Warn("literal-as-variable", item.line, operand.column,
               text + " is read as the name of a variable, not as a number; " +
                   std::string(item.info->mnemonic) +
                   " takes variables: LET one to the number first");
          continue;
        }
      } else if (kind == OperandKind::Num) {
        if (IsNumberLiteral(text)) continue;
        variable = true;
        if (LooksNumeric(text)) {
          Warn("literal-as-variable", item.line, operand.column,
               text + " is not written as the interpreter writes numbers (" +
                   NumberToText(TextToNumber(text)) + "), so it is read as the name of a variable");
          continue;
        }
      } else if (kind == OperandKind::Txt) {
        if (IsQuotedText(text)) continue;
        variable = true;
        if (operand.form == Form::SingleQuoted || LooksNumeric(text)) {
          const std::string shown =
              operand.form == Form::SingleQuoted ? QuoteText(text, '\'') : ShowWord(text);
          Warn("literal-as-variable", item.line, operand.column,
               shown + " is read as the name of a variable; literal text goes in double quotes");
          continue;
        }
      }
      if (!variable || op == Op::Dimint || op == Op::Dimstr) continue;
      // Once a name, where it is first used.
      if (defined_.contains(LowerCase(text)) || !reportedVariables_.insert(LowerCase(text)).second)
        continue;
      // KEYS and KOPEN also read what they store into.
      const bool stored = StoredOperand(op) == i;
      const bool written = stored && op != Op::Keys && op != Op::Kopen;
      const bool bothWays = stored && !written;
      Warn("undefined-variable", item.line, operand.column,
           "no DIMINT or DIMSTR of this program defines " + ShowWord(text) + "; " +
               (written    ? "what is stored into it is lost"
                : bothWays ? "it reads as empty and what is stored into it is lost"
                           : "it reads as empty") +
               ShortNameHint(item, text));
    }
  }

  // A Keplet's short name where the full name is read: the usual slip.
  std::string ShortNameHint(const Item& item, const std::string& text) const {
    const auto keplet = keplets_.find(KepletKey(text));
    if (keplet == keplets_.end() || keplet->second.variable.empty()) return "";
    return " (" + ShowWord(text) + " is a Keplet's short name; " +
           std::string(item.info->mnemonic) + " takes a variable holding its full name, as " +
           ShowWord(keplet->second.variable) + " does after KOPEN)";
  }

  void CheckKeplet(const Item& item) {
    const Op op = item.info->op;
    if (op != Op::Kset && op != Op::Cnew && op != Op::Cset && op != Op::Csetv) return;
    if (!kepletsKnown_) return;
    const SourceOperand& name = item.operands[0];
    if (keplets_.contains(KepletKey(name.bytes))) return;
    std::set<std::string> given;
    bool nameVariable = false;
    for (const auto& [key, keplet] : keplets_) {
      if (!key.empty()) given.insert(keplet.shown);
      nameVariable = nameVariable ||
                     (!keplet.variable.empty() && EqualsIgnoringCase(keplet.variable, name.bytes));
    }
    const std::string mnemonic(item.info->mnemonic);
    Warn("unknown-keplet", item.line, name.column,
         "no KOPEN of this program gives a Keplet named " + ShowWord(name.bytes) +
             (given.empty() ? std::string(" (it opens none)") : " (it opens " + List(given) + ")") +
             "; " + mnemonic + " reaches the Desktop instead" +
             (nameVariable ? "; " + mnemonic +
                                 " takes the short name itself, not the variable KOPEN read it from"
                           : ""));
  }

  void CheckHandlerLabel(const Item& label) {
    const std::string lower = LowerCase(label.name);
    for (const auto& handler : kHandlerSuffixes) {
      if (!lower.ends_with(handler.suffix)) continue;
      const std::string control = lower.substr(0, lower.size() - handler.suffix.size());
      const std::string shown = label.name.substr(0, control.size());
      const auto kinds = controlKinds_.find(control);
      if (kinds == controlKinds_.end()) {
        Warn("orphan-handler", label.line, label.column,
             "no CNEW of this program makes a control named " + ShowWord(shown) +
                 ", so nothing starts " + ShowWord(label.name));
      } else if (!kinds->second.contains(handler.kind)) {
        Warn("orphan-handler", label.line, label.column,
             ShowWord(shown) + " is made as a " + KindName(*kinds->second.begin()) +
                 ", and only a " + KindName(handler.kind) + " starts " + ShowWord(label.name));
      }
      return;
    }
  }

  void CheckEnabledControl(const Item& item) {
    const Op op = item.info->op;
    if (op != Op::Cset && op != Op::Csetv) return;
    const auto& ops = item.operands;
    if (!EqualsIgnoringCase(ops[2].bytes, "enabled")) return;
    const auto values = ValuesOfSetting(item);
    const bool enables = std::any_of(values.begin(), values.end(),
                                     [](const std::string& value) { return ReadsAsOne(value); });
    const std::string control = LowerCase(ops[1].bytes);
    if (!enables || !reportedControls_.insert(control).second) return;
    const auto kinds = controlKinds_.find(control);
    if (kinds == controlKinds_.end()) return;
    for (const auto& handler : kHandlerSuffixes) {
      if (!kinds->second.contains(handler.kind) ||
          labels_.contains(control + std::string(handler.suffix)))
        continue;
      const std::string label = ops[1].bytes + std::string(handler.shown);
      const std::string bare = label.substr(0, label.size() - 2);
      Warn("unhandled-control", item.line, ops[1].column,
           "the " + KindName(handler.kind) + " " + ShowWord(ops[1].bytes) +
               " is enabled but the program has no label " + ShowWord(label) +
               "; that click will leave the program idle" +
               (labels_.contains(LowerCase(bare))
                    ? " (the label " + ShowWord(bare) + " lacks the parentheses)"
                    : ""));
    }
  }

  void CheckCallback(const Item& item) {
    const Op op = item.info->op;
    if (op != Op::Cset && op != Op::Csetv) return;
    const auto& ops = item.operands;
    if (!EqualsIgnoringCase(ops[2].bytes, "callback")) return;
    for (const auto& value : ValuesOfSetting(item)) {
      if (labels_.contains(LowerCase(std::string(TrimBlanks(value))))) continue;
      Warn("unknown-callback", item.line, ops[3].column,
           "the callback " + ShowWord(value) +
               " names no label of this program; each firing will leave the program idle");
    }
  }

  void CheckJump(const Item& item) {
    if (item.info->op != Op::Jump) return;
    const SourceOperand& label = item.operands[0];
    if (labels_.contains(LowerCase(label.bytes))) return;
    Warn("unknown-label", item.line, label.column,
         "no label named " + ShowWord(label.bytes) +
             " in this file; the jump will leave the program idle");
  }

  bool IsHandler(const std::string& label) const {
    const std::string lower = LowerCase(label);
    if (callbacks_.contains(lower)) return true;
    return std::any_of(
        std::begin(kHandlerSuffixes), std::end(kHandlerSuffixes),
        [&](const HandlerSuffix& handler) { return lower.ends_with(handler.suffix); });
  }

  // A handler's code that reaches the next label goes on running there.
  void CheckRunOn(std::size_t labelAt) {
    if (!IsHandler(items_[labelAt].name)) return;
    const Item* last = nullptr;
    std::size_t i = labelAt + 1;
    for (; i < items_.size() && items_[i].kind != Item::Kind::Label; ++i) {
      if (items_[i].kind == Item::Kind::Data || items_[i].kind == Item::Kind::RunOnMark) return;
      last = &items_[i];
    }
    if (i == items_.size() || last == nullptr) return;  // the end of the code, or one more name
    const Op op = last->info->op;
    if (op == Op::Jump || op == Op::Hold) return;
    Warn("run-on", last->line, last->column,
         "the handler " + ShowWord(items_[labelAt].name) + " runs on into " +
             ShowWord(items_[i].name) +
             "; end it with JUMP or HOLD, or say it is meant with a comment \"; runs on\"");
  }

  const std::vector<Item>& items_;
  std::set<std::string> defined_;
  std::set<std::string> labels_;
  std::map<std::string, Values> values_;
  std::map<std::string, std::set<std::uint8_t>> controlKinds_;
  std::set<std::string> callbacks_;
  std::map<std::string, OpenedKeplet> keplets_;  // by the key KepletKey gives
  bool kepletsKnown_ = true;
  std::set<std::string> reportedControls_;
  std::set<std::string> reportedVariables_;
  std::vector<Diagnostic> diagnostics_;
};

}  // namespace

std::vector<Diagnostic> CheckProgram(const std::vector<SourceItem>& items) {
  return Checker(items).Run();
}

}  // namespace keplets::kps
