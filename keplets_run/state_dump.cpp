#include "keplets_run/state_dump.h"

#include <cstdio>

#include "base/json.h"
#include "kernel/system.h"

namespace keplets {

namespace {

// Keeps an entry on one line with its fields apart. The backslash is doubled as well, so that a
// real tab, written \t, can be told from a backslash followed by the letter t, written \\t. Other
// bytes pass unchanged.
std::string EscapeField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Seventeen significant digits are enough for a double to read back as the same value: 0.1 is
// written as 0.10000000000000001. The longest such text has 24 characters, so it fits the buffer.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

// The fields are index, name, type and value, with values of every type written as text. An empty
// store gives an empty string.
std::string DumpVariables(const System& system) {
  std::string out;
  const auto& entries = system.variables.Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out += std::to_string(i) + "\t" + EscapeField(entries[i].name) + "\t" +
           EscapeField(entries[i].type) + "\t" + EscapeField(entries[i].value.Text()) + "\n";
  }
  return out;
}

std::string DumpState(const System& system) {
  std::vector<std::string> programs;
  for (std::size_t i = 0; i < system.programs.entries.size(); ++i) {
    const Program& p = system.programs.entries[i];
    programs.push_back(JsonObject()
                           .Int("index", i)
                           .Text("file", p.fileName)
                           .Int("number", p.number)
                           .Int("pc", p.pc)
                           .Int("wait", p.wait)
                           .Int("colour", p.colour)
                           .Done());
  }
  std::vector<std::string> labels;
  for (const Label& label : system.labels.Entries())
    labels.push_back(
        JsonObject().Text("name", label.qualifiedName).Int("address", label.address).Done());

  std::vector<std::string> keplets;
  for (std::size_t i = 0; i < system.keplets.Entries().size(); ++i) {
    const Keplet& k = system.keplets.Entries()[i];
    keplets.push_back(JsonObject()
                          .Int("index", i)
                          .Text("name", k.name)
                          .Int("x1", k.x1)
                          .Int("y1", k.y1)
                          .Int("x2", k.x2)
                          .Int("y2", k.y2)
                          .Int("visible", k.visible)
                          .Text("title", k.title)
                          .Int("hasCaption", k.hasCaption)
                          .Text("keyBuffer", k.keyBuffer)
                          .Int("width", k.image ? k.image->width : 0)
                          .Int("height", k.image ? k.image->height : 0)
                          .Done());
  }
  std::vector<std::string> zOrder;
  for (const std::int32_t index : system.keplets.ZOrder()) zOrder.push_back(std::to_string(index));

  std::vector<std::string> controls;
  for (std::uint32_t n = 1; n <= system.controls.Count(); ++n) {
    const Control& c = system.controls.Number(n);
    controls.push_back(JsonObject()
                           .Int("number", n)
                           .Int("keplet", c.keplet)
                           .Int("program", c.program)
                           .Text("name", c.name)
                           .Int("type", c.type)
                           .Int("x", c.x)
                           .Int("y", c.y)
                           .Int("width", c.width)
                           .Int("height", c.height)
                           .Int("visible", c.visible)
                           .Int("enabled", c.enabled)
                           .Int("value", c.value)
                           .Text("text", c.text)
                           .Int("textLength", c.textLength)
                           .Done());
  }
  std::vector<std::string> timers;
  for (std::size_t i = 0; i < system.timers.entries.size(); ++i) {
    const Timer& t = system.timers.entries[i];
    timers.push_back(JsonObject()
                         .Int("slot", i + 1)
                         .Text("name", t.name)
                         .Int("enabled", t.enabled)
                         .Int("program", t.program)
                         .Int("interval", t.interval)
                         .Field("due", Number(t.due))
                         .Text("callback", t.callback)
                         .Done());
  }
  const DragState& d = system.drag;
  return JsonObject()
             .Field("programs", JsonArray(programs))
             .Field("labels", JsonArray(labels))
             .Int("cycleCounter", system.kernel.cycleCounter)
             .Field("keplets", JsonArray(keplets))
             .Field("zOrder", JsonArray(zOrder))
             .Field("controls", JsonArray(controls))
             .Field("timers", JsonArray(timers))
             .Field("drag", JsonObject()
                                .Int("dragging", d.dragging)
                                .Int("draggedKeplet", d.draggedKeplet)
                                .Int("grabOffsetX", d.grabOffsetX)
                                .Int("grabOffsetY", d.grabOffsetY)
                                .Done())
             .Int("redraw", system.kernel.redraw)
             .Done() +
         "\n";
}

}  // namespace keplets
