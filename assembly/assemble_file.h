// The assembler on files, as kpsasm runs it: the source and its includes
// read from disk, the messages written as they come, the program written
// only when everything succeeded.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "assembly/assembler.h"

namespace keplets::kps {

// Finds an included file: a path given whole as it stands; any other first in
// the folder of the file that includes it, then in each of `folders` in turn.
IncludeResolver FileIncludes(std::vector<std::string> folders);

// Assembles the source file into the output file and writes the diagnostics,
// one a line, to `messages`, and the listing to `listing` when it is not
// null. The output is written only when everything succeeded, and never half
// (WriteWholeFile); it is never the source file itself. Returns the exit
// status: 0 on success, 1 on failure. `options.fileName` and, when empty,
// `options.includes` are filled in from the path and `folders`.
int AssembleFile(const std::string& sourcePath, const std::string& outputPath,
                 std::ostream& messages, AssembleOptions options = {},
                 const std::vector<std::string>& folders = {}, std::ostream* listing = nullptr);

// One line of the listing as kpsasm prints it.
std::string FormatListingLine(const ListingLine& line);

}  // namespace keplets::kps
