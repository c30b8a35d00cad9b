#include "assembly/warnings.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "assembly/syntax.h"
#include "base/control_properties.h"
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
    {"keplet-size", "a KOPEN whose width or height holds a literal of 0 or less"},
    {"reopened-name", "a KOPEN through a name variable that holds a full name already"},
    {"let-variable", "a LET whose source is the name of a variable of the program"},
    {"unknown-property", "a CSET or CSETV of a property the control or timer does not have"},
    {"timer-before-interval", "a timer enabled before its interval is set"},
    {"invisible-control", "a control enabled whose visible is never set"},
    {"control-outside", "a control placed by literal coordinates outside its Keplet's size"},
    {"macro-escape", "a macro parameter that takes the place of an escape in quoted text"},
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

// The Keplet a KOPEN made, as far as the source tells its size.
struct KepletSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool caption = true;
};

// A control's place as literal CSETs give it, from its Keplet's client origin.
struct Placement {
  std::optional<std::int32_t> x, y, width, height;
};

// The hash of a lower-cased name, for sets that must stay small beside the
// source; a collision only silences a warning.
std::uint64_t NameHash(std::string_view name) {
  std::uint64_t hash = 1469598103934665603ull;
  for (char c : name) hash = (hash ^ std::uint8_t(LowerCaseByte(c))) * 1099511628211ull;
  return hash;
}

// More distinct literals than this for one variable and its values count as
// unknown: the rules need a few, and memory must not grow with the source.
constexpr std::size_t kMaxKnownLiterals = 16;

}  // namespace

class ProgramChecker::State {
 public:
  explicit State(Report report) : report_(std::move(report)) {}

  // --- What the program holds as a whole (the first feeding) ---------------------

  void Collect(const Item& item) {
    if (item.kind == Item::Kind::Label) labels_.insert(LowerCase(item.name));
    if (item.kind != Item::Kind::Instruction) return;
    const auto& ops = item.operands;
    const Op op = item.info->op;
    if (op == Op::Dimint || op == Op::Dimstr) defined_.push_back(NameHash(ops[0].bytes));
    if (op == Op::Cnew)
      controlKinds_[LowerCase(ops[1].bytes)].insert(std::uint8_t(ops[2].bytes[0]));
    if (op == Op::Cset || op == Op::Csetv) CollectSetting(item);
    if (op == Op::Kopen) {
      for (std::size_t i = 0; i < 5; ++i) kopenVariables_.insert(LowerCase(ops[i].bytes));
      kopenNames_.push_back(ops[5].bytes);
      kopenVariables_.insert(LowerCase(ops[5].bytes));
    }
    // What KOPEN stores is the full name made from the short one it read.
    const auto stored = StoredOperand(op);
    if (!stored || op == Op::Kopen) return;
    Values& values = values_[LowerCase(ops[*stored].bytes)];
    const std::string& source = ops[1].bytes;
    if (op == Op::Let && !IsSystemName(source) && values.literal.size() < kMaxKnownLiterals)
      values.literal.insert(source);
    else
      values.unknown = true;
  }

  void Prepare() {
    std::sort(defined_.begin(), defined_.end());
    defined_.erase(std::unique(defined_.begin(), defined_.end()), defined_.end());
    for (const auto& [isVariable, value] : callbackSettings_) {
      if (!isVariable) {
        callbacks_.insert(LowerCase(std::string(TrimBlanks(value))));
        continue;
      }
      for (const auto& known : KnownValues(value).value_or(std::vector<std::string>{}))
        callbacks_.insert(LowerCase(std::string(TrimBlanks(known))));
    }
    // A KOPEN gives the Keplet the short name its name variable holds.
    for (const auto& variable : kopenNames_) {
      const auto names = KnownValues(variable, true);
      if (!names) {
        kepletsKnown_ = false;
        continue;
      }
      for (const auto& name : *names)
        keplets_.emplace(KepletKey(name), OpenedKeplet{name, name.empty() ? "" : variable});
    }
    callbackSettings_.clear();
    kopenNames_.clear();
  }

  // --- Each item in turn (the second feeding) ----------------------------------------

  void Check(const Item& item) {
    if (item.kind == Item::Kind::Label) {
      CheckRunOn(&item);
      CheckHandlerLabel(item);
      handler_ = IsHandler(item.name) ? item.name : std::string();
      lastOp_.reset();
      return;
    }
    if (item.kind == Item::Kind::Data || item.kind == Item::Kind::RunOnMark) {
      handler_.clear();
      return;
    }
    CheckOperands(item);
    CheckKeplet(item);
    CheckEnabledControl(item);
    CheckCallback(item);
    CheckJump(item);
    CheckLetOfVariable(item);
    CheckProperty(item);
    CheckKopen(item);
    CheckTimerEnabled(item);
    CheckVisible(item);
    CheckPlacement(item);
    Follow(item);
    lastOp_ = item.info->op;
  }

  bool InHandler() const { return !handler_.empty(); }

  void Finish() {
    if (!labels_.contains("main"))
      Warn("no-main", 0, 0, "no label named main; the program will load idle");
  }

 private:
  // What the program can hold in a variable, as far as the source tells.
  struct Values {
    std::set<std::string> literal;  // every literal a LET gives it
    bool unknown = false;           // also written some other way
  };
  // What a KOPEN can have opened, by the Keplet's short name as the system
  // matches it: the name as the LET wrote it, and the name variable.
  struct OpenedKeplet {
    std::string shown;
    std::string variable;
  };

  static bool IsSystemName(const std::string& text) {
    return text.size() > 7 && LowerCase(text.substr(0, 7)) == "system.";
  }

  void CollectSetting(const Item& item) {
    const auto& ops = item.operands;
    const bool isVariable = item.info->op == Op::Csetv;
    if (EqualsIgnoringCase(ops[2].bytes, "callback"))
      callbackSettings_.emplace_back(isVariable, ops[3].bytes);
    // Any visible setting says the author thought of it: an enabled control
    // left invisible on purpose still takes clicks.
    if (EqualsIgnoringCase(ops[2].bytes, "visible"))
      visibleControls_.insert(LowerCase(ops[1].bytes));
  }

  bool IsDefined(std::string_view name) const {
    return std::binary_search(defined_.begin(), defined_.end(), NameHash(name));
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

  void Warn(std::string_view rule, int line, int column, std::string message,
            bool aboutPrevious = false) {
    report_(Diagnostic{Diagnostic::Severity::Warning,
                       line,
                       column,
                       std::move(message),
                       std::string(rule),
                       {},
                       {}},
            aboutPrevious);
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
      if (IsDefined(text) || !reportedVariables_.insert(LowerCase(text)).second) continue;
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
    // Once a name, where it is first used: a macro may use it many times.
    if (keplets_.contains(KepletKey(name.bytes)) ||
        !reportedKeplets_.insert(KepletKey(name.bytes)).second)
      return;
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
  void CheckRunOn(const Item* label) {
    if (handler_.empty() || !lastOp_) return;  // no handler, or one more name for the next label
    if (*lastOp_ == Op::Jump || *lastOp_ == Op::Hold) return;
    Warn("run-on", 0, 0,
         "the handler " + ShowWord(handler_) + " runs on into " + ShowWord(label->name) +
             "; end it with JUMP or HOLD, or say it is meant with a comment \"; runs on\"",
         true);
  }

  // LET stores its source as written: a variable's name gives that name.
  void CheckLetOfVariable(const Item& item) {
    if (item.info->op != Op::Let) return;
    const SourceOperand& source = item.operands[1];
    const std::string& into = item.operands[0].bytes;
    // A name variable given its own name as the Keplet's short name is meant.
    if (source.form != Form::Bare || !IsDefined(source.bytes) ||
        EqualsIgnoringCase(into, source.bytes))
      return;
    Warn("let-variable", item.line, source.column,
         "LET stores the text " + QuoteText(source.bytes, '"') +
             ", not the value of the variable " + ShowWord(source.bytes) +
             "; to copy a variable write CAT " + ShowWord(into) + " " + ShowWord(source.bytes) +
             " \"\" (or ADD " + ShowWord(into) + " " + ShowWord(source.bytes) + " 0 for a number)");
  }

  // A property the control does not have is set without a word.
  void CheckProperty(const Item& item) {
    const Op op = item.info->op;
    if (op != Op::Cset && op != Op::Csetv) return;
    const SourceOperand& property = item.operands[2];
    const auto kinds = controlKinds_.find(LowerCase(item.operands[1].bytes));
    const bool timer = kinds != controlKinds_.end() && kinds->second.contains(0);
    const bool control = kinds == controlKinds_.end() || kinds->second.size() > (timer ? 1 : 0);
    if ((timer && FindTimerProperty(property.bytes)) ||
        (control && FindControlProperty(property.bytes)))
      return;
    std::string names;
    if (timer)
      for (const auto& entry : kTimerProperties)
        names += (names.empty() ? "" : " ") + std::string(entry.name);
    if (control)
      for (const auto& entry : kControlProperties)
        names += (names.empty() ? "" : " ") + std::string(entry.name);
    Warn("unknown-property", item.line, property.column,
         (timer && !control ? "a timer" : "a control") + std::string(" has no property ") +
             ShowWord(property.bytes) + ", so " + std::string(item.info->mnemonic) +
             " changes nothing; the properties are " + names);
  }

  // The literal a variable holds at this point of the source, as far as
  // LET tells, for the variables KOPEN reads.
  std::optional<std::string> Literal(const std::string& variable) const {
    const auto found = literals_.find(LowerCase(variable));
    if (found != literals_.end()) return found->second;
    // Never written before here: it holds the empty text, if nothing writes it at all.
    if (values_.contains(LowerCase(variable))) return std::nullopt;
    return std::string();
  }

  void CheckKopen(const Item& item) {
    if (item.info->op != Op::Kopen) return;
    const auto& ops = item.operands;
    std::optional<std::int32_t> size[2];
    for (std::size_t i = 2; i < 4; ++i) {
      const auto value = Literal(ops[i].bytes);
      if (!value) continue;
      size[i - 2] = RoundToInteger(TextToNumber(*value));
      if (*size[i - 2] > 0) continue;
      Warn("keplet-size", item.line, ops[i].column,
           std::string(i == 2 ? "the width " : "the height ") + ShowWord(ops[i].bytes) + " holds " +
               (value->empty() ? std::string("nothing (0)") : QuoteText(*value, '"')) +
               " here; a Keplet of 0 or less pixels stops the system with \"Unable to create an "
               "image DC!\"");
    }
    const std::string name = LowerCase(ops[5].bytes);
    if (fullNames_.contains(name)) {
      Warn("reopened-name", item.line, ops[5].column,
           ShowWord(ops[5].bytes) +
               " holds the full name an earlier KOPEN stored into it, so this "
               "Keplet's name gets a second prefix; LET it to the short name again first");
    }
    const auto shortName = Literal(ops[5].bytes);
    const auto title = Literal(ops[4].bytes);
    if (shortName && !fullNames_.contains(name)) {
      // A Keplet opened twice may have either size.
      const auto [opened, first] = kepletSizes_.try_emplace(KepletKey(*shortName));
      if (first && size[0] && size[1] && title)
        opened->second = KepletSize{*size[0], *size[1], *title != "____NOTITLE____"};
      else
        opened->second.reset();
    }
    fullNames_.insert(name);
  }

  // What an instruction stores changes what the rules know of the variable.
  void Follow(const Item& item) {
    const Op op = item.info->op;
    const auto stored = StoredOperand(op);
    if (!stored || op == Op::Kopen) return;
    const std::string name = LowerCase(item.operands[*stored].bytes);
    fullNames_.erase(name);
    if (!kopenVariables_.contains(name)) return;
    const std::string& source = item.operands[1].bytes;
    if (op == Op::Let && !IsSystemName(source))
      literals_[name] = source;
    else
      literals_[name] = std::nullopt;
  }

  bool IsTimer(const std::string& control) const {
    const auto kinds = controlKinds_.find(control);
    return kinds != controlKinds_.end() && kinds->second.size() == 1 && kinds->second.contains(0);
  }

  // A timer enabled before its interval is set fires at once, at the
  // interval it had then.
  void CheckTimerEnabled(const Item& item) {
    const Op op = item.info->op;
    if (op != Op::Cset && op != Op::Csetv) return;
    const auto& ops = item.operands;
    const std::string control = LowerCase(ops[1].bytes);
    if (!IsTimer(control)) return;
    if (EqualsIgnoringCase(ops[2].bytes, "interval")) {
      intervalsSet_.insert(control);
      return;
    }
    if (!EqualsIgnoringCase(ops[2].bytes, "enabled")) return;
    const auto values = ValuesOfSetting(item);
    const bool enables = std::any_of(values.begin(), values.end(), [](const std::string& value) {
      const std::string_view trimmed = TrimBlanks(value);
      return trimmed == "1" || EqualsIgnoringCase(trimmed, "true");
    });
    if (!enables || intervalsSet_.contains(control)) return;
    intervalsSet_.insert(control);  // once a timer
    Warn("timer-before-interval", item.line, ops[1].column,
         "the timer " + ShowWord(ops[1].bytes) +
             " is enabled before its interval is set, so it fires at once and then at the "
             "interval it had when enabled; CSET its interval first");
  }

  void CheckVisible(const Item& item) {
    const Op op = item.info->op;
    if (op != Op::Cset && op != Op::Csetv) return;
    const auto& ops = item.operands;
    if (!EqualsIgnoringCase(ops[2].bytes, "enabled")) return;
    const std::string control = LowerCase(ops[1].bytes);
    const auto kinds = controlKinds_.find(control);
    if (kinds == controlKinds_.end() || kinds->second.contains(0)) return;
    const auto values = ValuesOfSetting(item);
    if (!std::any_of(values.begin(), values.end(), ReadsAsOne)) return;
    if (visibleControls_.contains(control) || !reportedInvisible_.insert(control).second) return;
    Warn("invisible-control", item.line, ops[1].column,
         "the " + KindName(*kinds->second.begin()) + " " + ShowWord(ops[1].bytes) +
             " is enabled but its visible is never set, so it is never drawn (though clicks "
             "still find it); CSET its visible to 1, or to 0 to say it is meant");
  }

  // Literal coordinates beyond the literal size of the Keplet.
  void CheckPlacement(const Item& item) {
    if (item.info->op != Op::Cset && item.info->op != Op::Csetv) return;
    const auto& ops = item.operands;
    const auto property = FindControlProperty(ops[2].bytes);
    if (!property || *property > ControlProperty::Height) return;
    const std::string control = LowerCase(ops[1].bytes);
    if (IsTimer(control)) return;
    const std::string key = KepletKey(ops[0].bytes) + "\n" + control;
    Placement& place = placements_[key];
    std::optional<std::int32_t>* field[] = {&place.x, &place.y, &place.width, &place.height};
    std::optional<std::int32_t>& target = *field[std::size_t(*property)];
    if (item.info->op == Op::Csetv) {
      target.reset();
      return;
    }
    target = ReadControlInteger(ops[3].bytes);
    const auto size = kepletSizes_.find(KepletKey(ops[0].bytes));
    if (size == kepletSizes_.end() || !size->second || !place.x || !place.y || !place.width ||
        !place.height || reportedPlacements_.contains(key))
      return;
    // Controls stand from the client origin: (1, 12) under a caption bar, (1, 1) without.
    const std::int64_t left = 1 + std::int64_t(*place.x);
    const std::int64_t top = (size->second->caption ? 12 : 1) + std::int64_t(*place.y);
    const std::int64_t right = left + *place.width;
    const std::int64_t bottom = top + *place.height;
    if (left >= 0 && top >= 0 && right < size->second->width && bottom < size->second->height)
      return;
    reportedPlacements_.insert(key);
    Warn("control-outside", item.line, ops[3].column,
         "the control " + ShowWord(ops[1].bytes) + " reaches from (" + std::to_string(left) + ", " +
             std::to_string(top) + ") to (" + std::to_string(right) + ", " +
             std::to_string(bottom) + ") of its Keplet's image, which is " +
             std::to_string(size->second->width) + " x " + std::to_string(size->second->height) +
             " pixels: what falls outside is not drawn (though clicks still find it)");
  }

  Report report_;
  // Known after the first feeding.
  std::vector<std::uint64_t> defined_;  // NameHash of each DIMINT and DIMSTR, sorted
  std::set<std::string> labels_;
  std::map<std::string, Values> values_;
  std::map<std::string, std::set<std::uint8_t>> controlKinds_;
  std::set<std::string> callbacks_;
  std::vector<std::pair<bool, std::string>> callbackSettings_;  // CSETV?, value
  std::set<std::string> visibleControls_;
  std::vector<std::string> kopenNames_;
  std::set<std::string> kopenVariables_;
  std::map<std::string, OpenedKeplet> keplets_;  // by the key KepletKey gives
  bool kepletsKnown_ = true;
  // Followed through the second feeding, in source order.
  std::string handler_;  // the handler label the items stand under
  std::optional<Op> lastOp_;
  std::map<std::string, std::optional<std::string>> literals_;
  std::set<std::string> fullNames_;
  std::map<std::string, std::optional<KepletSize>> kepletSizes_;
  std::map<std::string, Placement> placements_;
  std::set<std::string> intervalsSet_;
  std::set<std::string> reportedInvisible_;
  std::set<std::string> reportedPlacements_;
  std::set<std::string> reportedControls_;
  std::set<std::string> reportedKeplets_;
  std::set<std::string> reportedVariables_;
};

ProgramChecker::ProgramChecker(Report report)
    : state_(std::make_unique<State>(std::move(report))) {}
ProgramChecker::~ProgramChecker() = default;
void ProgramChecker::Collect(const SourceItem& item) { state_->Collect(item); }
void ProgramChecker::Prepare() { state_->Prepare(); }
void ProgramChecker::Check(const SourceItem& item) { state_->Check(item); }
void ProgramChecker::Finish() { state_->Finish(); }
bool ProgramChecker::InHandler() const { return state_->InHandler(); }

std::vector<Diagnostic> CheckProgram(const std::vector<SourceItem>& items) {
  std::vector<Diagnostic> warnings;
  const SourceItem* previous = nullptr;
  const SourceItem* current = nullptr;
  ProgramChecker checker([&](Diagnostic warning, bool aboutPrevious) {
    const SourceItem* item = aboutPrevious ? previous : current;
    if (item != nullptr && warning.line == 0 && aboutPrevious) {
      warning.line = item->line;
      warning.column = item->column;
    }
    warnings.push_back(std::move(warning));
  });
  for (const auto& item : items) checker.Collect(item);
  checker.Prepare();
  for (const auto& item : items) {
    current = &item;
    checker.Check(item);
    if (item.kind == SourceItem::Kind::Instruction) previous = &item;
  }
  checker.Finish();
  return warnings;
}

}  // namespace keplets::kps
