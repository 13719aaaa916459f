/*
 * Finds a version text inside an ELF binary and turns dotted version texts into four comparable
 * numbers. ReadFileVersion checks the identification bytes, picks the 32-bit or 64-bit header
 * types and lets ElfSection fetch one small section. It then hands the text behind each marker in
 * that section to ParseVersion until one parses. A file that doesn't fit at some step gives an
 * empty optional.
 */
#include "qxFileVersion.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <cstdint>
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
        // Nine digits at most keep the value inside an int for atoi. The empty part after a
        // trailing dot, as in "5.0.", is refused here too.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        n[i] = std::atoi(part.c_str());
        // The text ended with this part, so "5.1" returns {5, 1, 0, 0}.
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

namespace {

// The bytes of the named section of an ELF file; nothing when the file is no
// ELF file of this machine's byte order or has no such section.
template <class Ehdr, class Shdr>
std::optional<std::string> ElfSection(std::ifstream& f, std::uint64_t fileSize, const char* wanted) {
    constexpr std::uint64_t kMaxSection = 4096;  // the version section holds one short text
    auto readAt = [&](std::uint64_t pos, void* into, std::uint64_t n) {
        // The length is tested by subtraction because pos + n could wrap around for a huge n.
        if (pos > fileSize || n > fileSize - pos) return false;
        // A short read leaves the stream in a failed state, in which later seeks and reads would
        // fail too.
        f.clear();
        f.seekg(static_cast<std::streamoff>(pos));
        f.read(static_cast<char*>(into), static_cast<std::streamsize>(n));
        return static_cast<std::uint64_t>(f.gcount()) == n;
    };
    Ehdr eh{};
    // The section table is stepped through by sizeof(Shdr), so the file's own entry size must be
    // the same.
    if (!readAt(0, &eh, sizeof eh) || eh.e_shentsize != sizeof(Shdr) || eh.e_shoff == 0) return std::nullopt;
    auto header = [&](std::uint64_t i, Shdr& sh) { return readAt(eh.e_shoff + i * sizeof(Shdr), &sh, sizeof sh); };
    Shdr first{};
    if (!header(0, first)) return std::nullopt;
    std::uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : first.sh_size;  // many sections: count in section 0
    // A name table index too large for its header field is kept in section 0's sh_link.
    std::uint64_t names = eh.e_shstrndx != SHN_XINDEX ? eh.e_shstrndx : first.sh_link;
    if (count == 0 || count > fileSize / sizeof(Shdr) || names >= count) return std::nullopt;
    Shdr strtab{};
    if (!header(names, strtab)) return std::nullopt;
    // The closing NUL is compared as well, so a longer name that merely begins with the wanted one
    // doesn't match.
    const std::size_t wlen = std::strlen(wanted) + 1;
    std::vector<char> name(wlen);
    for (std::uint64_t i = 1; i < count; ++i) {
        Shdr sh{};
        if (!header(i, sh)) return std::nullopt;
        // A SHT_NOBITS section occupies no bytes in the file, so there is nothing to read.
        if (sh.sh_type == SHT_NOBITS || sh.sh_name >= strtab.sh_size) continue;
        std::uint64_t room = std::min<std::uint64_t>(wlen, strtab.sh_size - sh.sh_name);
        if (room != wlen || !readAt(strtab.sh_offset + sh.sh_name, name.data(), wlen)) continue;
        if (std::memcmp(name.data(), wanted, wlen) != 0) continue;
        if (sh.sh_size > kMaxSection) return std::nullopt;
        std::string bytes(static_cast<std::size_t>(sh.sh_size), '\0');
        if (!readAt(sh.sh_offset, bytes.data(), bytes.size())) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

}  // namespace

std::optional<FileVersionNumbers> ReadFileVersion(const std::string& path) {
    // Opened at the end so that tellg gives the file size.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return std::nullopt;
    const auto end = f.tellg();
    if (end < 0) return std::nullopt;
    const auto fileSize = static_cast<std::uint64_t>(end);
    unsigned char ident[EI_NIDENT] = {};
    f.seekg(0);
    if (!f.read(reinterpret_cast<char*>(ident), EI_NIDENT) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    // The headers are read straight into structs without byte swapping, so the file's byte order
    // must be the machine's.
    const unsigned char ownOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != ownOrder) return std::nullopt;
    std::optional<std::string> section;
    if (ident[EI_CLASS] == ELFCLASS64) section = ElfSection<Elf64_Ehdr, Elf64_Shdr>(f, fileSize, ".qxversion");
    else if (ident[EI_CLASS] == ELFCLASS32) section = ElfSection<Elf32_Ehdr, Elf32_Shdr>(f, fileSize, ".qxversion");
    if (!section) return std::nullopt;
    static const char marker[] = QX_FILE_VERSION_MARKER;
    const std::size_t mlen = sizeof marker - 1;
    // A marker followed by text that is no version is passed over, and the search resumes one byte
    // further on.
    for (std::size_t at = section->find(marker, 0, mlen); at != std::string::npos;
         at = section->find(marker, at + 1, mlen)) {
        std::size_t stop = section->find('\0', at + mlen);
        if (stop == std::string::npos) stop = section->size();
        if (auto v = ParseVersion(section->substr(at + mlen, stop - at - mlen))) return v;
    }
    return std::nullopt;
}

}  // namespace qx
