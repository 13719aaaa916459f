#include "qxFileVersion.h"

#include <algorithm>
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
    constexpr std::size_t kMaxText = 64;  // a version text is shorter than this
    std::vector<char> buf(1 << 20);
    std::string window;  // bytes where a marker may still start
    bool eof = false;
    while (!eof) {
        f.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        std::size_t got = static_cast<std::size_t>(f.gcount());
        eof = got < buf.size();
        window.append(buf.data(), got);
        // The marker text itself is in every binary that reads versions too:
        // only a hit followed by a version counts.
        std::size_t at = window.find(marker, 0, mlen), pending = std::string::npos;
        for (; at != std::string::npos; at = window.find(marker, at + 1, mlen)) {
            std::size_t end = window.find('\0', at + mlen);
            if (end == std::string::npos) {
                if (!eof && window.size() - at < mlen + kMaxText) {
                    pending = at;  // the text runs on into the next block
                    break;
                }
                end = window.size();
            }
            if (auto v = ParseVersion(window.substr(at + mlen, end - at - mlen))) return v;
        }
        std::size_t keepFrom = pending != std::string::npos ? pending
                               : window.size() >= mlen  ? window.size() - (mlen - 1)
                                                        : 0;
        window.erase(0, keepFrom);
    }
    return std::nullopt;
}

}  // namespace qx
