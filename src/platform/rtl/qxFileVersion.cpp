#include "qxFileVersion.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "qxBuildVersion.h"

namespace qx {

std::optional<FileVersionNumbers> ParseVersion(const std::string& text) {
    FileVersionNumbers n{0, 0, 0, 0};
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t dot = text.find('.', pos);
        std::string part = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        n[i] = std::atoi(part.c_str());
        if (dot == std::string::npos) return n;
        pos = dot + 1;
    }
    return std::nullopt;  // more than four parts
}

int CompareVersions(const std::string& a, const std::string& b) {
    auto x = ParseVersion(a), y = ParseVersion(b);
    if (!x || !y) return a < b ? -1 : (a == b ? 0 : 1);
    for (int i = 0; i < 4; ++i)
        if ((*x)[i] != (*y)[i]) return (*x)[i] < (*y)[i] ? -1 : 1;
    return 0;
}

std::optional<FileVersionNumbers> ReadFileVersion(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    static const char marker[] = QX_FILE_VERSION_MARKER;
    const std::size_t mlen = std::strlen(marker);
    std::vector<char> buf(1 << 20);
    std::string carry;
    while (f) {
        f.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        std::size_t got = static_cast<std::size_t>(f.gcount());
        if (got == 0) break;
        std::string chunk = carry + std::string(buf.data(), got);
        // The marker text also sits, bare, in every binary that links this reader:
        // skip occurrences that are not followed by a version.
        for (std::size_t at = chunk.find(marker, 0, mlen); at != std::string::npos;
             at = chunk.find(marker, at + 1, mlen)) {
            std::size_t end = chunk.find('\0', at + mlen);
            if (end == std::string::npos) {  // the string runs into the next block
                std::string rest(64, '\0');
                f.read(rest.data(), 64);
                chunk += rest.substr(0, static_cast<std::size_t>(f.gcount()));
                end = chunk.find('\0', at + mlen);
                if (end == std::string::npos) end = chunk.size();
            }
            if (auto v = ParseVersion(chunk.substr(at + mlen, end - at - mlen))) return v;
        }
        carry = chunk.size() > mlen ? chunk.substr(chunk.size() - mlen) : chunk;
    }
    return std::nullopt;
}

}  // namespace qx
