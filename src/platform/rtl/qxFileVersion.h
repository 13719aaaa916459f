// A binary's file version, read from the file without loading or running it: each
// program and library carries a marked version string (QX_DEFINE_FILE_VERSION in
// qxBuildVersion.h). Thread-safe; reads the file each call.
#pragma once
#include <array>
#include <optional>
#include <string>

namespace qx {

using FileVersionNumbers = std::array<int, 4>;  // major, minor, release, build

// The four numbers of the version string in the ELF file's ".qxversion" section;
// nothing when the file is missing, unreadable, no ELF file or has no such
// section. Text elsewhere in the file is never read as a version.
std::optional<FileVersionNumbers> ReadFileVersion(const std::string& path);
// Parses "a.b.c.d" (fewer parts are padded with 0); nothing on bad text.
std::optional<FileVersionNumbers> ParseVersion(const std::string& text);
// Compares version texts number by number ("5.0.0.10" > "5.0.0.9"); texts that
// are not versions compare as text.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace qx
