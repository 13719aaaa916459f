// A small reader of INI text (UTF-8): "[section]" lines, "key=value" lines,
// comments starting with ";" or "#", blank lines. Section and key names compare
// without regard to ASCII case; values are trimmed. Reading never throws: what
// makes the text unsound is kept in Problem(), and what could be read stays
// readable.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx {

class TqxIniFile {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;

    TqxIniFile() = default;
    static TqxIniFile Parse(std::string_view text);
    // A missing or unreadable file gives an empty object whose Problem() says so.
    static TqxIniFile Load(const std::filesystem::path& file);

    // Empty when the text is sound: UTF-8, no NUL, every line a section, a key or a comment.
    const std::string& Problem() const { return problem_; }
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // The keys of a section in file order (keys of repeated sections follow each other).
    Entries Section(std::string_view section) const;
    bool HasSection(std::string_view section) const;

private:
    struct Sec {
        std::string name;
        Entries entries;
    };
    std::vector<Sec> sections_;
    std::string problem_;
};

bool SameAsciiText(std::string_view a, std::string_view b);
std::string TrimText(std::string_view s);

}  // namespace qx
