#include "assembly/assemble_file.h"

#include <filesystem>
#include <ostream>

#include "base/files.h"

namespace keplets::kps {

namespace fs = std::filesystem;

IncludeResolver FileIncludes(std::vector<std::string> folders) {
  return [folders = std::move(folders)](std::string_view includingFile, std::string_view requested,
                                        std::string& failure) -> std::optional<IncludedFile> {
    const fs::path wanted(requested);
    std::vector<fs::path> candidates;
    if (wanted.is_absolute()) {
      candidates.push_back(wanted);
    } else {
      candidates.push_back(fs::path(includingFile).parent_path() / wanted);
      for (const auto& folder : folders) candidates.push_back(fs::path(folder) / wanted);
    }
    std::string reasons;
    for (const auto& candidate : candidates) {
      const std::string name = candidate.lexically_normal().string();
      std::error_code error;
      if (!fs::exists(candidate, error)) continue;
      std::string why;
      if (auto text = ReadWholeFile(name, why)) return IncludedFile{name, std::move(*text)};
      failure = "cannot read " + name + ": " + why;
      return std::nullopt;
    }
    failure = "no such file beside " +
              (includingFile.empty() ? std::string("the source") : std::string(includingFile));
    for (const auto& folder : folders) failure += ", nor in " + folder;
    return std::nullopt;
  };
}

std::string FormatListingLine(const ListingLine& line) {
  // ADDRESS  BYTES (eight a row)  FILE:LINE  the text, indented by its depth.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  const std::string where =
      (line.file.empty() ? std::string("-") : fs::path(line.file).filename().string()) + ":" +
      std::to_string(line.line);
  std::size_t shown = 0;
  do {
    std::string address = line.code.empty() ? "" : std::to_string(line.address + shown);
    std::string row =
        std::string(6 - std::min<std::size_t>(6, address.size()), ' ') + address + "  ";
    for (std::size_t i = 0; i < 8; ++i) {
      if (shown + i < line.code.size()) {
        const auto byte = std::uint8_t(line.code[shown + i]);
        row += kHex[byte >> 4];
        row += kHex[byte & 0x0F];
        row += ' ';
      } else {
        row += "   ";
      }
    }
    if (shown == 0) {
      row += ' ' + where + std::string(where.size() < 18 ? 18 - where.size() : 1, ' ') +
             std::string(std::size_t(line.depth) * 2, ' ') + (line.expanded ? "+ " : "") +
             std::string(line.text);
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    text += row + '\n';
    shown += 8;
  } while (shown < line.code.size());
  return text;
}

int AssembleFile(const std::string& sourcePath, const std::string& outputPath,
                 std::ostream& messages, AssembleOptions options,
                 const std::vector<std::string>& folders, std::ostream* listing) {
  std::string failure;
  std::optional<std::string> source = ReadWholeFile(sourcePath, failure);
  if (!source) {
    messages << "kpsasm: cannot read " << sourcePath << ": " << failure << '\n';
    return 1;
  }
  options.fileName = fs::path(sourcePath).lexically_normal().string();
  if (!options.includes) options.includes = FileIncludes(folders);
  if (listing != nullptr)
    options.listing = [listing](const ListingLine& line) { *listing << FormatListingLine(line); };
  auto bytes = AssembleSource(*source, options, [&](const Diagnostic& diagnostic) {
    messages << FormatDiagnostic(sourcePath, diagnostic) << '\n';
  });
  source.reset();  // the program's bytes need the room now
  if (!bytes) return 1;
  std::error_code unused;
  if (fs::equivalent(sourcePath, outputPath, unused)) {
    messages << "kpsasm: " << outputPath << " is the source file; name another output\n";
    return 1;
  }
  if (!WriteWholeFile(outputPath, *bytes, failure)) {
    messages << "kpsasm: cannot write " << outputPath << ": " << failure << '\n';
    return 1;
  }
  return 0;
}

}  // namespace keplets::kps
