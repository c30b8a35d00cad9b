#include "kernel/version.h"

#include <string>

#include "kernel/system.h"

namespace keplets {

namespace {

std::string Get(System& system, const char* name) {
  std::string text = name;
  return system.variables.GetVariable(text);
}

}  // namespace

std::string VersionCaption(System& system) {
  return "DOS Keplets (Version: " +
         VersionText(Get(system, "System.OS.Version.Major"), Get(system, "System.OS.Version.Minor"),
                     Get(system, "System.OS.Version.Build")) +
         ")";
}

}  // namespace keplets
