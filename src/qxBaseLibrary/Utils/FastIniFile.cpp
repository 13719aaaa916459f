/*
 * Keeps INI text in memory as a list of lines and reads and writes typed values in it, so
 * comments, blank lines and the order of lines survive a save. A line is classified when it comes
 * in and split into key and value when first examined. A hash table holds for each section the
 * number of the line after its header, and a section may carry an index of its keys, so inserting
 * or deleting lines must correct or drop these numbers. Typed access goes through ReadString and
 * WriteString; changes set modified_, and FlushBuffers writes them to a file or a stream.
 */
#include "FastIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "qxFormat.h"
#include "qxText.h"

namespace qx {

namespace {

// Folds a to z only. Bytes above 127 pass unchanged, so other UTF-8 characters are compared byte
// for byte.
unsigned char MapUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// Control characters and tabs count as blanks too. The cast keeps bytes above 127 from turning
// negative and being trimmed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) < '!'; }

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Position of the first ";" outside double quotes, or npos.
size_t CommentPos(std::string_view value) {
    // In "a;b" ;c, quotes included, the semicolon at 2 is quoted and the result is 6. A quote that
    // is not closed hides the semicolons after it.
    bool quoted = false;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '"') quoted = !quoted;
        else if (value[i] == ';' && !quoted) return i;
    }
    return std::string_view::npos;
}

// Gives a comment its leading semicolon: "note" becomes ";note", ";note" stays, and an empty text
// becomes a lone ";".
std::string CommentText(std::string_view comment) {
    if (comment.empty() || comment.front() != ';') return ";" + std::string(comment);
    return std::string(comment);
}

// The explicit length of 3 is needed because the set contains a NUL, at which a plain literal
// would end.
bool HasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// A line break would split the header in two when the text is loaded again. A "]" is allowed,
// since Classify looks at the first and the last character.
void CheckSectionName(std::string_view section) {
    if (HasLineBreak(section)) throw EIniFileError("INI 文件的节名不能含有回车、换行或 NUL 字符");
}

// A key "a=b" would read back as key "a", because lines are split at the first "=". An empty name
// passes: WriteString gives it a meaning of its own.
void CheckKeyName(std::string_view ident) {
    if (HasLineBreak(ident) || ident.find('=') != std::string_view::npos)
        throw EIniFileError("INI 文件的键名不能含有回车、换行、NUL 或等号：" + std::string(ident));
    // Tested without the outer blanks because AppendIdentTo stores the trimmed name: " ;x" would
    // be saved as ";x" and read back as a comment.
    std::string_view t = TrimView(ident);
    if (!t.empty() && (t.front() == ';' || t.front() == '['))
        throw EIniFileError("INI 文件的键名不能以分号或方括号开头：" + std::string(ident));
}

void CheckValue(std::string_view value) {
    if (HasLineBreak(value)) throw EIniFileError("INI 文件的值不能含有回车、换行或 NUL 字符");
}

}  // namespace

// ---------------- TSectionItems ----------------

uint32_t TSectionItems::HashOf(std::string_view name) const {
    // Rotates the hash left by two bits and mixes in the next byte. Without case sensitivity "ab"
    // and "AB" both give (65 << 2) ^ 66 = 326, which is chain 70. Names that Same holds equal must
    // hash alike, or lookups miss them.
    uint32_t h = 0;
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (Compare != TNameCompare::CaseSensitive) c = MapUpper(c);
        h = ((h << 2) | (h >> 30)) ^ c;
    }
    return h;
}

// AsciiUpper and AnsiUpper take the same path here. In both, an empty name equals nothing, not
// even another empty one.
bool TSectionItems::Same(std::string_view a, std::string_view b) const {
    if (Compare == TNameCompare::CaseSensitive) return a == b;
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (MapUpper(static_cast<unsigned char>(a[i])) != MapUpper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Puts the entry at the front of its chain, so of equal names the one registered last is found
// first. Entries stay where they are on the heap, so the returned pointer holds until the entry is
// deleted or the table cleared.
TSectionItem* TSectionItems::Add(const std::string& name, int index) {
    auto item = std::make_unique<TSectionItem>();
    item->Name = name;
    item->Index = index;
    auto& head = chains_[HashOf(name) & 0xFF];
    item->Next = std::move(head);
    head = std::move(item);
    return head.get();
}

TSectionItem* TSectionItems::Find(std::string_view name) const {
    for (TSectionItem* s = chains_[HashOf(name) & 0xFF].get(); s; s = s->Next.get())
        if (Same(s->Name, name)) return s;
    return nullptr;
}

// Asks for name and index together, so that of two sections with the same name the right entry
// goes.
void TSectionItems::Delete(std::string_view name, int index) {
    // Registered names are found byte-wise: the entry may be unreachable by Same (empty names).
    for (auto& head : chains_)
        for (std::unique_ptr<TSectionItem>* p = &head; *p; p = &(*p)->Next)
            if ((*p)->Index == index && (*p)->Name == name) {
                *p = std::move((*p)->Next);
                return;
            }
}

void TSectionItems::Clear() {
    for (auto& head : chains_) {
        // Unlink iteratively: long chains must not recurse in destructors.
        while (head) head = std::move(head->Next);
    }
}

void TSectionItems::UpdateIndexes(int line, int delta) {
    ForEach([&](TSectionItem& s) {
        if (s.Index > line) s.Index += delta;
    });
}

// Does nothing while the section has no key index; HashIdents finds the line when it builds one.
void TSectionItems::AddIniItem(TSectionItem& section, int line, uint32_t hash) {
    if (section.IdentBuckets) (*section.IdentBuckets)[hash & 0xFF].push_back(line);
}

void TSectionItems::ClearIdentBuckets(TSectionItem& section) {
    if (section.IdentBuckets)
        for (auto& b : *section.IdentBuckets) b.clear();
}

void TSectionItems::FreeAndNilAllIdentBuckets() {
    ForEach([](TSectionItem& s) { s.IdentBuckets.reset(); });
}

// ---------------- TIniItems ----------------

void TIniItems::CheckIndex(int n, int limit) const {
    // The limit is included: inserting passes Count(), access passes Count() - 1. For an empty
    // list the latter is -1, so every index throws.
    if (n < 0 || n > limit) throw EStringListError("List index out of bounds (" + std::to_string(n) + ")");
}

// Judges by the first and last character without trimming, so " ;x" and "[a] " count as possible
// keys. Name keeps the whole line, brackets included, which lets GetTextStr write it back as it
// was. Looking for "=" is put off until Examine.
TIniItem TIniItems::Classify(const std::string& text) const {
    TIniItem item;
    item.Name = text;
    if (text.empty()) item.Kind = ikBlank;
    else if (text.front() == ';') item.Kind = ikComment;
    else if (text.front() == '[' && text.back() == ']' && text.size() >= 2) item.Kind = ikSection;
    else item.Kind = ikRawIdent;
    return item;
}

// Unsplit lines, keys and lines without "=" share one counter, so Examine can change the kind
// without correcting the statistics.
void TIniItems::Tally(const TIniItem& item, int delta) {
    switch (item.Kind) {
        case ikBlank: statistics_.BlankLines += delta; break;
        case ikComment: statistics_.CommentLines += delta; break;
        case ikSection: statistics_.SectionLines += delta; break;
        default: statistics_.IdentLines += delta; break;
    }
}

// Gives the line of the next header, or Count() for the last section; the section's lines are
// those from Index up to, but not including, this one.
int TIniItems::SectionEnd(const TSectionItem& section) const {
    int n = section.Index;
    while (n < Count() && items_[static_cast<size_t>(n)].Kind != ikSection) ++n;
    return n;
}

void TIniItems::LinesMoved(int n, const TSectionItem* keep) {
    // One line was inserted at n. The section that holds it (the greatest Index
    // not above n) and every section after it lose their key indexes.
    TSectionItem* holder = nullptr;
    sections_.ForEach([&](TSectionItem& s) {
        if (s.Index > n) s.IdentBuckets.reset();
        else if (!holder || s.Index > holder->Index) holder = &s;
    });
    // The holder's later keys have moved, or belong to a new section if the line is a header. The
    // section in keep is spared because its caller looks after the index itself.
    if (holder && holder != keep) holder->IdentBuckets.reset();
    sections_.UpdateIndexes(n, 1);
}

void TIniItems::InsertItem(int n, TIniItem item, const TSectionItem* keep) {
    if (items_.size() == items_.capacity()) Grow();
    // Appending moves no other line, so the stored line numbers stay right.
    bool last = n == Count();
    Tally(item, 1);
    TIniKeyType kind = item.Kind;
    // Taken before the item is moved into the list, which leaves its Name unspecified.
    std::string name = kind == ikSection ? item.Name.substr(1, item.Name.size() - 2) : std::string();
    items_.insert(items_.begin() + n, std::move(item));
    if (!last) LinesMoved(n, keep);
    // Registered after LinesMoved: an entry holding n + 1 at that point would be shifted to n + 2.
    if (kind == ikSection) sections_.Add(name, n + 1);
}

int TIniItems::Add(const std::string& text) {
    InsertItem(Count(), Classify(text), nullptr);
    return Count() - 1;
}

void TIniItems::Insert(int n, const std::string& text) {
    CheckIndex(n, Count());
    InsertItem(n, Classify(text), nullptr);
}

void TIniItems::Delete(int n) { Delete(n, 1); }

// Deletes count lines from n on; a count of 0 or less does nothing. Removing a header alone leaves
// its keys to the section above it.
void TIniItems::Delete(int n, int count) {
    if (count <= 0) return;
    if (n < 0 || n + count > Count()) throw EStringListError("List index out of bounds (" + std::to_string(n) + ")");
    // Headers are unregistered before the lines go, while k + 1 still matches their stored index.
    for (int k = n; k < n + count; ++k) {
        const TIniItem& item = items_[static_cast<size_t>(k)];
        Tally(item, -1);
        if (item.Kind == ikSection) {
            TSectionItem* s = nullptr;
            std::string name = item.Name.substr(1, item.Name.size() - 2);
            sections_.ForEach([&](TSectionItem& e) {
                if (e.Index == k + 1 && e.Name == name) s = &e;
            });
            // The remembered section is about to be freed, so the pointer to it must go first.
            if (s && s == lastSection_) lastSection_ = nullptr;
            if (s) sections_.Delete(name, k + 1);
        }
    }
    items_.erase(items_.begin() + n, items_.begin() + n + count);
    // Sections after the range move up; key indexes that may refer to moved lines go.
    TSectionItem* holder = nullptr;
    sections_.ForEach([&](TSectionItem& s) {
        if (s.Index <= n && (!holder || s.Index > holder->Index)) holder = &s;
        if (s.Index > n) s.IdentBuckets.reset();
    });
    if (holder) holder->IdentBuckets.reset();
    sections_.UpdateIndexes(n + count, -count);
}

void TIniItems::Put(int n, const std::string& text) {
    CheckIndex(n, Count() - 1);
    TIniItem item = Classify(text);
    TIniItem& old = items_[static_cast<size_t>(n)];
    // Replaced in place when neither line is a header and the old one is not a split key. Headers
    // are registered and split keys may be indexed, so those go through Delete and InsertItem,
    // which keep both tables right.
    if (item.Kind != ikSection && old.Kind != ikSection && old.Kind != ikIdent) {
        Tally(old, -1);
        Tally(item, 1);
        old = std::move(item);
        return;
    }
    Delete(n);
    InsertItem(n, std::move(item), nullptr);
}

// Does the split that Classify put off, once per line. "Width = 100" becomes the name "Width" and
// the value "100" with the name's hash; the blanks around "=" are not kept, so it is saved as
// "Width=100".
void TIniItems::Examine(int n) {
    TIniItem& item = items_[static_cast<size_t>(n)];
    if (item.Kind != ikRawIdent) return;
    // Separate strings, because the text being split is item.Name itself.
    std::string name, value;
    if (SplitStrings(item.Name, name, value)) {
        item.Kind = ikIdent;
        item.Name = std::move(name);
        item.Value = std::move(value);
        item.Hash = sections_.HashOf(item.Name);
    } else {
        // Kept as it stands: without its leading blanks " [x]" or " ;x" would
        // read back as a header or a comment.
        item.Kind = ikEmptyIdent;
    }
}

// Splits at the first "=", so "a=b=c" gives "a" and "b=c"; the value may be empty. On false the
// two outputs are left untouched.
bool TIniItems::SplitStrings(std::string_view text, std::string& name, std::string& value) {
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view n = TrimView(text.substr(0, eq));
    if (n.empty()) return false;  // a line that starts with "=" keeps its whole text
    name.assign(n);
    value.assign(TrimView(text.substr(eq + 1)));
    return true;
}

// Puts a split key together again. A line not examined yet is returned as it was read, blanks
// around "=" included.
std::string TIniItems::Get(int n) const {
    CheckIndex(n, Count() - 1);
    const TIniItem& item = items_[static_cast<size_t>(n)];
    return item.Kind == ikIdent ? item.Name + "=" + item.Value : item.Name;
}

// Splits the line first, so callers do not meet ikRawIdent. The reference holds until lines are
// inserted or removed.
const TIniItem& TIniItems::GetItem(int n) {
    CheckIndex(n, Count() - 1);
    Examine(n);
    return items_[static_cast<size_t>(n)];
}

std::string TIniItems::GetName(int n) { return GetItem(n).Name; }
std::string TIniItems::GetValue(int n) { return GetItem(n).Value; }

// A line that is not a key is left alone without an error.
void TIniItems::SetValue(int n, const std::string& value) {
    CheckIndex(n, Count() - 1);
    Examine(n);
    TIniItem& item = items_[static_cast<size_t>(n)];
    if (item.Kind == ikIdent) item.Value = value;
}

std::string TIniItems::GetTextStr() const {
    size_t size = 0;
    // The 3 covers "=" and the line end, so the reserved size is enough for every kind of line.
    for (const TIniItem& i : items_) size += i.Name.size() + i.Value.size() + 3;
    std::string r;
    r.reserve(size);
    for (const TIniItem& i : items_) {
        r += i.Name;
        if (i.Kind == ikIdent) {
            r += '=';
            r += i.Value;
        }
        // Lines end in CR LF, the last one included, whatever ends the text had when it was
        // loaded.
        r += "\r\n";
    }
    return r;
}

// Replaces the content. The NUL test comes before Clear, so a refused text leaves the old lines in
// place.
void TIniItems::SetTextStr(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        throw EIniFileError("INI 文本含有 NUL 字节，不能读取");
    Clear();
    items_.reserve(text.size() / 16);
    size_t i = 0;
    while (i < text.size()) {
        // Takes CR LF, a lone CR or a lone LF as one line end. A break at the very end of the text
        // adds no empty line.
        size_t e = text.find_first_of("\r\n", i);
        if (e == std::string_view::npos) e = text.size();
        TIniItem item = Classify(std::string(text.substr(i, e - i)));
        Tally(item, 1);
        // The header is not in the list yet: it will stand on line Count(), so the line after it
        // is Count() + 1.
        if (item.Kind == ikSection) sections_.Add(item.Name.substr(1, item.Name.size() - 2), Count() + 1);
        items_.push_back(std::move(item));
        i = e;
        if (i < text.size()) i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    }
    items_.shrink_to_fit();
    // Turns the key index on for long sections: 500 keys in 2 sections give 250 and pass, 400 give
    // 200 and do not. Below the limit the setting stays as it was.
    if (statistics_.SectionLines > 0 && statistics_.IdentLines / statistics_.SectionLines > 249) SetHashAll(true);
}

// A request below the current capacity gives back spare space rather than setting that exact
// figure; one below Count() throws.
void TIniItems::SetCapacity(int capacity) {
    if (capacity < Count()) throw EStringListError("List capacity out of bounds (" + std::to_string(capacity) + ")");
    if (capacity > Capacity()) items_.reserve(static_cast<size_t>(capacity));
    else items_.shrink_to_fit();
}

// Grows in steps that follow the size: 256 becomes 384, 1024 becomes 1536 and 2000 becomes 2500.
void TIniItems::Grow() {
    int cap = Capacity();
    int delta = cap <= 256 ? 128 : cap <= 1024 ? 512 : cap / 4;
    items_.reserve(static_cast<size_t>(cap + delta));
}

// lastSection_ points into the section table, so it has to be reset together with it.
void TIniItems::Clear() {
    items_.clear();
    sections_.Clear();
    statistics_.Clear();
    lastSection_ = nullptr;
}

void TIniItems::LoadFromStream(TStream& stream) {
    // Reads from the current position to the end; a position beyond the end counts as no data.
    int64_t left = stream.Size() - stream.Position();
    SetTextStr(StringFromStream(stream, static_cast<int>(std::max<int64_t>(left, 0))));
}

void TIniItems::LoadFromFile(const std::string& path) {
    TFileStream f(path, TFileStream::Mode::OpenRead);
    std::string data = StringFromStream(f, static_cast<int>(f.Size()));
    // SetTextStr makes the same test; it is made here first so that the message can name the file.
    if (data.find('\0') != std::string::npos) throw EIniFileError("INI 文件含有 NUL 字节，不能读取：" + path);
    SetTextStr(data);
}

void TIniItems::SaveToStream(TStream& stream) { StringToStream(stream, GetTextStr()); }

// Writes a temporary file and renames it over the target, so a reader finds the old content or the
// new one, not half of it. On failure the temporary file is removed, the target keeps its content
// and EStreamError is thrown.
void TIniItems::SaveToFile(const std::string& path) {
    std::string data = GetTextStr();
    std::filesystem::path target(path);
    // The temporary file lies in the target's own directory because rename does not work across
    // file systems.
    std::string tmpl = (target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path()).string() +
                       "/." + target.filename().string() + ".XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) throw EStreamError("不能创建文件：" + path + " (" + std::strerror(errno) + ")");
    struct stat st {};
    // mkostemp creates the file for its owner alone, so the mode of the existing target is carried
    // over, or 0644 is set for a new file.
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < data.size()) {
        // write may take less than asked for; the loop goes on from done, and a call broken off by
        // a signal is repeated.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // Saved before close, which may overwrite errno.
    int err = errno;
    // close stands first in the expression so that the descriptor is released after a failed write
    // too.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmpl.c_str());
        throw EStreamError("不能写入文件：" + path + " (" + std::strerror(err) + ")");
    }
}

// Tries the section found last before the hash table, which saves the search when one section is
// read key by key. With create, a missing section is appended, so the result is then not null.
TSectionItem* TIniItems::FindSectionItem(std::string_view name, bool create) {
    TSectionItem* s = nullptr;
    if (!name.empty() && lastSection_ && sections_.Same(lastSection_->Name, name)) s = lastSection_;
    if (!s) s = sections_.Find(name);
    if (!s && create) s = AppendSection(name);
    if (s) lastSection_ = s;
    return s;
}

// The number returned is that of the first line after the header; for an empty section at the end
// it equals Count().
int TIniItems::IndexOfSection(std::string_view name, bool create) {
    TSectionItem* s = FindSectionItem(name, create);
    return s ? s->Index : -1;
}

TSectionItem* TIniItems::AppendSection(std::string_view name) {
    // Sets the new section apart with a blank line, unless the list is empty or already ends in
    // one.
    if (Count() > 0 && items_.back().Kind != ikBlank) Add("");
    Add("[" + std::string(name) + "]");
    // The header just added is the newest entry of its chain.
    TSectionItem* found = nullptr;
    // Looks for the header's index, which equals Count() for the last line, and compares the name
    // byte by byte, because Find does not match an empty name without case sensitivity.
    sections_.ForEach([&](TSectionItem& s) {
        if (s.Index == Count() && s.Name == name) found = &s;
    });
    return found;
}

// Walks the section's lines and returns the first key of that name, splitting lines on the way.
// Without a match it returns -1, or the line of a new empty key with create.
int TIniItems::IndexOfIdent(std::string_view section, std::string_view name, bool create) {
    TSectionItem* s = FindSectionItem(section, create);
    if (s) {
        uint32_t hash = sections_.HashOf(name);
        for (int n = s->Index; n < Count(); ++n) {
            TIniItem& item = items_[static_cast<size_t>(n)];
            if (item.Kind == ikSection) break;
            if (item.Kind == ikRawIdent) Examine(n);
            if (item.Kind == ikIdent && item.Hash == hash && sections_.Same(item.Name, name)) return n;
        }
    }
    return create && s ? AppendIdentTo(*s, name) : -1;
}

// Sorts the section's keys into 256 buckets by the low byte of their hash. Lines are taken from
// top to bottom, so the numbers in a bucket ascend.
void TIniItems::HashIdents(TSectionItem& section) {
    section.IdentBuckets = std::make_unique<std::array<std::vector<int>, 256>>();
    for (int n = section.Index; n < Count(); ++n) {
        TIniItem& item = items_[static_cast<size_t>(n)];
        if (item.Kind == ikSection) break;
        if (item.Kind == ikRawIdent) Examine(n);
        if (item.Kind == ikIdent) (*section.IdentBuckets)[item.Hash & 0xFF].push_back(n);
    }
}

int TIniItems::FindIniItem(std::string_view section, std::string_view name, bool create) {
    TSectionItem* s = FindSectionItem(section, create);
    if (!s) return -1;
    // Built at the first lookup, and again after a change to the lines has dropped it.
    if (!s->IdentBuckets) HashIdents(*s);
    uint32_t hash = sections_.HashOf(name);
    const auto& bucket = (*s->IdentBuckets)[hash & 0xFF];
    // Goes backwards, so of several keys with the same name the lowest one in the section is
    // found. The full hash is compared before the names, since a bucket shares only the low byte.
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
        const TIniItem& item = items_[static_cast<size_t>(*it)];
        if (item.Hash == hash && sections_.Same(item.Name, name)) return *it;
    }
    return create ? AppendIdentTo(*s, name) : -1;
}

// Does not look for an existing key of that name; a missing section is created first.
int TIniItems::AppendIdent(std::string_view section, std::string_view name) {
    return AppendIdentTo(*FindSectionItem(section, true), name);
}

int TIniItems::AppendIdentTo(TSectionItem& s, std::string_view name) {
    int end = SectionEnd(s);
    int at = s.Index;
    for (int n = s.Index; n < end; ++n) {
        if (items_[static_cast<size_t>(n)].Kind == ikRawIdent) Examine(n);
        TIniKeyType k = items_[static_cast<size_t>(n)].Kind;
        if (k == ikIdent || k == ikEmptyIdent) at = n + 1;
    }
    TIniItem item;
    item.Kind = ikIdent;
    // Stored trimmed, as a reload would read it.
    item.Name = std::string(TrimView(name));
    item.Hash = sections_.HashOf(item.Name);
    uint32_t hash = item.Hash;
    // The lines pushed down inside this section are blanks and comments only, so its key index
    // stays right and is kept; the new line is added to it below.
    InsertItem(at, std::move(item), &s);
    if (sections_.HashAll) sections_.AddIniItem(s, at, hash);
    return at;
}

// Deletes the header and the lines down to the last one counted below. For "[a]", "x=1", a blank,
// ";note" and "[b]" the first three go, and ";note" stays above "[b]". Comments between the
// section's keys go with them.
void TIniItems::EraseSection(std::string_view name, bool withComments) {
    TSectionItem* s = FindSectionItem(name, false);
    if (!s) return;
    int header = s->Index - 1;
    int end = SectionEnd(*s);
    int last = header;
    for (int n = s->Index; n < end; ++n) {
        TIniKeyType k = items_[static_cast<size_t>(n)].Kind;
        // A blank directly after a comment does not count, so a trailing comment block keeps the
        // blanks below it.
        if (k == ikIdent || k == ikEmptyIdent || k == ikRawIdent) last = n;
        else if (k == ikBlank && items_[static_cast<size_t>(n - 1)].Kind != ikComment) last = n;
    }
    int first = header;
    if (withComments)
        while (first > 0 && items_[static_cast<size_t>(first - 1)].Kind == ikComment) --first;
    Delete(first, last - first + 1);
}

void TIniItems::SetCompareFunc(TNameCompare compare) {
    sections_.Compare = compare;
    // Hashes of names and of registered sections depend on the comparison.
    // Registered again in line order, so that of two equal names the later one stays in front.
    std::vector<std::pair<int, std::string>> registered;
    sections_.ForEach([&](TSectionItem& s) { registered.emplace_back(s.Index, s.Name); });
    std::sort(registered.begin(), registered.end());
    // The key indexes go along with the entries, as they are sorted by the old hashes; the
    // remembered section would point to a freed one.
    sections_.Clear();
    lastSection_ = nullptr;
    for (auto& [index, name] : registered) sections_.Add(name, index);
    // Lines not split yet have no hash; Examine works it out later with the new comparison.
    for (TIniItem& item : items_)
        if (item.Kind == ikIdent) item.Hash = sections_.HashOf(item.Name);
}

// Turning it on builds nothing by itself: FindIniItem makes each section's index when it is first
// needed.
void TIniItems::SetHashAll(bool on) {
    sections_.HashAll = on;
    if (!on) sections_.FreeAndNilAllIdentBuckets();
}

// ---------------- TCustomIniFile ----------------

bool TCustomIniFile::SectionExists(std::string_view section) {
    TStringList list;
    // A section counts here only if it holds a key; TFastIniFile has its own version, for which a
    // header is enough.
    ReadSection(section, list);
    return list.Count() > 0;
}

bool TCustomIniFile::ValueExists(std::string_view section, std::string_view ident) {
    TStringList list;
    ReadSection(section, list);
    return list.IndexOf(ident) >= 0;
}

namespace {
// Reads a whole number with an optional sign, in decimal or in hexadecimal after "$" or "0x": "
// -$10 " gives -16 and "0x1F" gives 31. The whole text has to be used up, so "12a", "$" and an
// empty text give nothing. A second minus is refused, as from_chars reads no sign into an unsigned
// number.
std::optional<int64_t> ParseInteger(std::string_view t) {
    t = TrimView(t);
    bool negative = !t.empty() && t.front() == '-';
    if (negative || (!t.empty() && t.front() == '+')) t.remove_prefix(1);
    int base = 10;
    if (!t.empty() && t.front() == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    uint64_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, base);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}
}  // namespace

int32_t TCustomIniFile::ReadInteger(std::string_view section, std::string_view ident, int32_t def) {
    auto v = ParseInteger(ReadString(section, ident, ""));
    if (!v) return def;
    // Hexadecimal texts take 32 bits ("$FFFFFFFF" is -1).
    if (*v >= INT32_MIN && *v <= static_cast<int64_t>(UINT32_MAX)) return static_cast<int32_t>(static_cast<uint32_t>(*v));
    return def;
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value) {
    WriteString(section, ident, std::to_string(value));
}

// A number other than 0 is true. A word such as "true" is not a number and gives the default.
bool TCustomIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(std::string_view section, std::string_view ident, double def) {
    std::string t = ReadString(section, ident, "");
    return t.empty() ? def : StrToFloatDef(t, def);
}

void TCustomIniFile::WriteFloat(std::string_view section, std::string_view ident, double value) {
    WriteString(section, ident, FloatToStr(value));
}

TDateTime TCustomIniFile::ReadDate(std::string_view section, std::string_view ident, TDateTime def) {
    auto v = TryStrToDateTime(ReadString(section, ident, ""));
    // The whole part of the value is the day, so trunc drops the time of day.
    return v ? TDateTime(std::trunc(v->value)) : def;
}

void TCustomIniFile::WriteDate(std::string_view section, std::string_view ident, TDateTime value) {
    WriteString(section, ident, DateToStr(value));
}

TDateTime TCustomIniFile::ReadTime(std::string_view section, std::string_view ident, TDateTime def) {
    auto v = TryStrToDateTime(ReadString(section, ident, ""));
    return v ? *v : def;
}

void TCustomIniFile::WriteTime(std::string_view section, std::string_view ident, TDateTime value) {
    WriteString(section, ident, TimeToStr(value));
}

TDateTime TCustomIniFile::ReadDateTime(std::string_view section, std::string_view ident, TDateTime def) {
    auto v = TryStrToDateTime(ReadString(section, ident, ""));
    return v ? *v : def;
}

void TCustomIniFile::WriteDateTime(std::string_view section, std::string_view ident, TDateTime value) {
    WriteString(section, ident, DateTimeToStr(value));
}

// ---------------- TFastIniFile ----------------

TFastIniFile::TFastIniFile(const std::string& fileName)
    : TCustomIniFile(fileName), items_(std::make_unique<TIniItems>()) {
    // Gives the list its comparison before lines are added; the file itself is not read here.
    SelectCompare();
}

// An exception leaving a destructor would end the process, so a failed save is reported on the
// error stream and the changes are lost. Call FlushBuffers beforehand to be able to react.
TFastIniFile::~TFastIniFile() {
    try {
        FlushBuffers();
    } catch (const std::exception& e) {
        std::cerr << "INI 文件没有保存：" << fileName_ << "：" << e.what() << std::endl;
    }
}

// caseSensitive_ takes precedence over useAnsiCompare_. Lines already loaded are hashed again by
// SetCompareFunc.
void TFastIniFile::SelectCompare() {
    items_->SetCompareFunc(caseSensitive_    ? TNameCompare::CaseSensitive
                           : useAnsiCompare_ ? TNameCompare::AnsiUpper
                                             : TNameCompare::AsciiUpper);
}

void TFastIniFile::SetCaseSensitive(bool on) {
    caseSensitive_ = on;
    SelectCompare();
}

void TFastIniFile::SetUseAnsiCompare(bool on) {
    useAnsiCompare_ = on;
    SelectCompare();
}

// Drops the lines together with unsaved changes and does not touch the file; Release is the form
// that saves first.
void TFastIniFile::Clear() {
    items_->Clear();
    loaded_ = false;
    modified_ = false;
}

// The number of lines decides first, so three lines rank above two whatever they hold; lists of
// equal length are ordered by their first differing line.
int TFastIniFile::CompareStrings(const TStringList& a, const TStringList& b) {
    if (a.Count() != b.Count()) return a.Count() > b.Count() ? 1 : -1;
    for (size_t i = 0; i < a.Count(); ++i)
        if (int c = a[i].compare(b[i])) return c > 0 ? 1 : -1;
    return 0;
}

// modified_ is cleared after the save, so if SaveToFile throws the changes still count as unsaved
// and a later call tries again.
void TFastIniFile::FlushBuffers() {
    if (!modified_) return;
    if (fileName_.empty()) throw EStreamError("不能创建文件：INI 文件没有文件名");
    items_->SaveToFile(fileName_);
    modified_ = false;
}

// Replaces the content, unsaved changes included. A missing file or an empty file name gives an
// empty list, not an error.
void TFastIniFile::LoadValues() {
    std::error_code ec;
    if (!fileName_.empty() && std::filesystem::exists(fileName_, ec)) {
        items_->LoadFromFile(fileName_);
    } else {
        items_->Clear();
    }
    modified_ = false;
    loaded_ = true;
}

void TFastIniFile::Release() {
    // Written before the content is cleared: if the save throws, the lines are still in memory.
    FlushBuffers();
    Clear();
}

// Without reload the lines in memory stay and the next flush with changes writes them under the
// new name. With reload, unsaved changes are dropped for the new file's content.
void TFastIniFile::Rename(const std::string& fileName, bool reload) {
    fileName_ = fileName;
    if (reload) LoadValues();
}

// Adds to the list without clearing it first.
void TFastIniFile::GetStrings(TStringList& list) {
    EnsureLoaded();
    for (int n = 0; n < items_->Count(); ++n) list.Add(items_->Get(n));
}

void TFastIniFile::SetStrings(const TStringList& list, bool force) {
    EnsureLoaded();
    // Text equal to the current lines is not taken over, which avoids a needless save. With force
    // or with changes pending the comparison is skipped.
    if (!force && !modified_) {
        TStringList current;
        GetStrings(current);
        if (CompareStrings(list, current) == 0) return;
    }
    items_->SetTextStr(list.Text());
    modified_ = true;
    loaded_ = true;
}

// Uses the sections' key indexes when they are switched on, else the line by line search.
int TFastIniFile::FindKey(std::string_view section, std::string_view ident, bool create) {
    return items_->HashAll() ? items_->FindIniItem(section, ident, create)
                             : items_->IndexOfIdent(section, ident, create);
}

// Returns the default when the key is missing; a key with an empty value gives an empty text.
std::string TFastIniFile::ReadString(std::string_view section, std::string_view ident, const std::string& def) {
    EnsureLoaded();
    int n = FindKey(section, ident, false);
    if (n < 0) return def;
    std::string_view v = items_->GetItem(n).Value;
    // The comment goes before the quotes, because the closing quote has to be the last character
    // for the next step. With stripping on, a stored "a;b" ;x gives a;b.
    if (StripInlineComments) {
        size_t p = CommentPos(v);
        if (p != std::string_view::npos) v = TrimView(v.substr(0, p));
    }
    // Removes one pair of equal quotes, double or single; a lone quote character is kept by the
    // size test.
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// Names and value are checked before anything is loaded or changed. With stripping on, an inline
// comment of the old value is kept, and the comparison is made without it.
void TFastIniFile::WriteString(std::string_view section, std::string_view ident, const std::string& value) {
    CheckSectionName(section);
    CheckKeyName(ident);
    CheckValue(value);
    EnsureLoaded();
    // An empty key name is a command: with an empty value it erases the section or, without a
    // section name, saves the file. With a value it does nothing.
    if (ident.empty()) {
        if (!value.empty()) return;
        if (!section.empty()) EraseSection(section, false);
        else FlushBuffers();
        return;
    }
    int n = FindKey(section, ident, true);
    std::string old = items_->GetItem(n).Value;
    std::string comment;
    size_t p = StripInlineComments ? CommentPos(old) : std::string::npos;
    if (p != std::string::npos) {
        comment = old.substr(p, 255);
        old = std::string(TrimView(std::string_view(old).substr(0, p)));
    }
    if (old == value) return;
    std::string stored = value;
    // Keeps the comment in its column where the value leaves room: with 100, three blanks and
    // ;width the comment is at 6, so a new value 5 gets five blanks. A longer value is followed by
    // one blank.
    if (!comment.empty()) {
        if (value.size() < p) stored.append(p - value.size(), ' ');
        else stored += ' ';
        stored += comment;
    }
    items_->SetValue(n, stored);
    modified_ = true;
}

// Lists the key names in line order; comments, blanks and lines without "=" are left out. An
// unknown section gives an empty list.
void TFastIniFile::ReadSection(std::string_view section, TStringList& list) {
    EnsureLoaded();
    list.Clear();
    TSectionItem* s = items_->FindSectionItem(section, false);
    if (!s) return;
    int end = items_->SectionEnd(*s);
    for (int n = s->Index; n < end; ++n) {
        const TIniItem& item = items_->GetItem(n);
        if (item.Kind == ikIdent) list.Add(item.Name);
    }
}

// Goes through the lines rather than the section table, whose chains are in hash order, so the
// names come in file order without their brackets.
void TFastIniFile::ReadSections(TStringList& list) {
    EnsureLoaded();
    list.Clear();
    for (int n = 0; n < items_->Count(); ++n) {
        const TIniItem& item = items_->GetItem(n);
        if (item.Kind == ikSection) list.Add(item.Name.substr(1, item.Name.size() - 2));
    }
}

void TFastIniFile::ReadSectionValues(std::string_view section, TStringList& list) {
    TStringList names;
    ReadSection(section, names);
    list.Clear();
    // Values come through ReadString, so quotes and, with stripping on, inline comments are
    // removed.
    for (size_t i = 0; i < names.Count(); ++i) list.Add(names[i] + "=" + ReadString(section, names[i], ""));
}

void TFastIniFile::EraseSection(std::string_view section) { EraseSection(section, false); }

void TFastIniFile::EraseSection(std::string_view section, bool withComments) {
    EnsureLoaded();
    items_->EraseSection(section, withComments);
    modified_ = true;
}

void TFastIniFile::DeleteKey(std::string_view section, std::string_view ident) {
    EnsureLoaded();
    // Searches line by line: a key index built for the lookup would be dropped by the Delete that
    // follows.
    int n = items_->IndexOfIdent(section, ident, false);
    if (n < 0) return;
    items_->Delete(n);
    modified_ = true;
}

bool TFastIniFile::SectionExists(std::string_view section) {
    EnsureLoaded();
    return items_->FindSectionItem(section, false) != nullptr;
}

bool TFastIniFile::ValueExists(std::string_view section, std::string_view ident) {
    EnsureLoaded();
    return FindKey(section, ident, false) >= 0;
}

bool TFastIniFile::InsertComment(std::string_view section, std::string_view ident, std::string_view comment,
                                 TInsertPosition position, TInsertModes modes) {
    CheckSectionName(section);
    CheckValue(comment);
    if (modes.Contains(imCanCreateKey)) CheckKeyName(ident);
    EnsureLoaded();
    std::string text = CommentText(comment);
    bool create = modes.Contains(imCanCreateKey), overwrite = modes.Contains(imOverwriteExisting);
    TIniItems& items = *items_;
    // The bounds test lets place be given a neighbour that does not exist, such as -1 above the
    // first line.
    auto isComment = [&](int n) { return n >= 0 && n < items.Count() && items.GetItem(n).Kind == ikComment; };
    // Overwrites the neighbouring comment if that is allowed and there is one, else inserts a new
    // line at the given place.
    auto place = [&](int at, int existing) {
        if (overwrite && isComment(existing)) items.Put(existing, text);
        else items.Insert(at, text);
    };
    switch (position) {
        case ipBeforeSection:
        case ipAfterSection: {
            TSectionItem* s = items.FindSectionItem(section, create);
            if (!s) return false;
            int header = s->Index - 1;
            if (position == ipBeforeSection) place(header, header - 1);
            else place(header + 1, header + 1);
            break;
        }
        case ipBeforeIdent:
        case ipAfterIdent: {
            int n = items.IndexOfIdent(section, ident, create);
            if (n < 0) return false;
            // Same pattern for a key: the line above it or the line below it is the candidate for
            // overwriting.
            if (position == ipBeforeIdent) place(n, n - 1);
            else place(n + 1, n + 1);
            break;
        }
        default: items.Add(text); break;
    }
    modified_ = true;
    return true;
}

bool TFastIniFile::InlineComment(std::string_view section, std::string_view ident, std::string_view comment,
                                 int column, TInsertModes modes) {
    CheckSectionName(section);
    CheckValue(comment);
    if (modes.Contains(imCanCreateKey)) CheckKeyName(ident);
    EnsureLoaded();
    int n = items_->IndexOfIdent(section, ident, modes.Contains(imCanCreateKey));
    if (n < 0) return false;
    const TIniItem& item = items_->GetItem(n);
    std::string value = item.Value;
    size_t p = CommentPos(value);
    if (p != std::string::npos) {
        // An existing comment is given up only with imOverwriteExisting; otherwise the value stays
        // as it is.
        if (!modes.Contains(imOverwriteExisting)) return false;
        value.resize(p);
    }
    value = std::string(TrimView(value));
    // The column counts from 1. "Width=100" takes 9 characters, so used is 10; for column 20 ten
    // blanks are added and the semicolon is the 20th character. If the text already reaches the
    // column, one blank separates them.
    int used = static_cast<int>(item.Name.size() + value.size()) + 2;
    if (used < column) value.append(static_cast<size_t>(column - used), ' ');
    else value += ' ';
    value += CommentText(comment);
    items_->SetValue(n, value);
    modified_ = true;
    return true;
}

// Works whether or not StripInlineComments is on. The semicolon is left out and at most 255
// characters are returned; a value without a comment gives the default.
std::string TFastIniFile::ReadInlineComment(std::string_view section, std::string_view ident, const std::string& def) {
    EnsureLoaded();
    int n = FindKey(section, ident, false);
    if (n < 0) return def;
    std::string_view v = items_->GetItem(n).Value;
    size_t p = CommentPos(v);
    return p == std::string_view::npos ? def : std::string(v.substr(p + 1, 255));
}

TFont TFastIniFile::ReadFont(std::string_view section, std::string_view ident, const TFont& def) {
    // StrToFont changes only the parts it can read, so starting from the default fills in missing
    // or unreadable ones.
    TFont f = def;
    StrToFont(ReadString(section, ident, FontToStr(def)), f);
    return f;
}

void TFastIniFile::WriteFont(std::string_view section, std::string_view ident, const TFont& font) {
    WriteString(section, ident, FontToStr(font));
}

namespace {
// The longest result here is "$" with eight digits, which fits the buffer with its closing NUL.
std::string Hex(const char* format, uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}
}  // namespace

// Keeps the low 16 bits, so -1 is stored as $FFFF. The format sets a least width, not a limit: 5
// gives $05 and 0x1234 gives $1234.
void TFastIniFile::WriteIntHex2(std::string_view s, std::string_view i, int32_t v) {
    WriteString(s, i, Hex("$%.2X", static_cast<uint32_t>(v) & 0xFFFF));
}
void TFastIniFile::WriteIntHex3(std::string_view s, std::string_view i, int32_t v) {
    WriteString(s, i, Hex("$%.3X", static_cast<uint32_t>(v) & 0xFFFF));
}
void TFastIniFile::WriteIntHex4(std::string_view s, std::string_view i, int32_t v) {
    WriteString(s, i, Hex("$%.4X", static_cast<uint32_t>(v) & 0xFFFF));
}
// Stores all 32 bits: -1 becomes $FFFFFFFF, which ReadInteger turns back into -1.
void TFastIniFile::WriteIntHex8(std::string_view s, std::string_view i, int32_t v) {
    WriteString(s, i, Hex("$%.8X", static_cast<uint32_t>(v)));
}

double TFastIniFile::ReadReal(std::string_view section, std::string_view ident, double def) {
    // "?" marks a missing key, so a stored "?" gives the default as well.
    std::string t = ReadString(section, ident, "?");
    if (t == "?") return def;
    auto v = TryStrToFloat(t);
    return v ? *v : def;
}

void TFastIniFile::WriteReal(std::string_view section, std::string_view ident, double value) {
    WriteString(section, ident, FloatToStrF(value, ffGeneral, 9, 0));
}

// Fills up the decimals with zeros but does not cut any: with 3 digits 2.5 becomes 2.500, and with
// 2 digits 2 becomes 2.00. With 0 or fewer the text is left alone.
void TFastIniFile::WriteRealF(std::string_view section, std::string_view ident, double value, int digits) {
    std::string t = FloatToStrF(value, ffGeneral, 9, 0);
    if (digits > 0) {
        size_t dot = t.find('.');
        if (dot == std::string::npos) {
            t += '.';
            dot = t.size() - 1;
        }
        while (static_cast<int>(t.size() - dot - 1) < digits) t += '0';
    }
    WriteString(section, ident, t);
}

TPoint TFastIniFile::ReadPoint(std::string_view section, std::string_view ident, const TPoint& def) {
    return StrToPoint(ReadString(section, ident, PointToStr(def)), def);
}
void TFastIniFile::WritePoint(std::string_view section, std::string_view ident, const TPoint& value) {
    WriteString(section, ident, PointToStr(value));
}
TRect TFastIniFile::ReadRect(std::string_view section, std::string_view ident, const TRect& def) {
    return StrToRect(ReadString(section, ident, RectToStr(def)), def);
}
void TFastIniFile::WriteRect(std::string_view section, std::string_view ident, const TRect& value) {
    WriteString(section, ident, RectToStr(value));
}

namespace {
constexpr unsigned char kNibbleBase = 0x40;  // '@' .. 'O'
}

// Reverses WriteSimplePassword with the same starting key and step; with other values the text
// does not come back. The default passes through the same decoding, so it has to be given in
// encoded form. Fewer than two characters give an empty text.
std::string TFastIniFile::ReadSimplePassword(std::string_view section, std::string_view ident, const std::string& def) {
    std::string t = ReadString(section, ident, def);
    if (t.size() <= 1) return {};
    std::string r;
    uint8_t key = PasswordKey;
    for (size_t i = 0; i < t.size(); i += 2) {
        unsigned lo = (static_cast<unsigned char>(t[i]) - kNibbleBase) & 15;
        // At an odd length the last character has no partner, and its high half counts as 0.
        unsigned hi = i + 1 < t.size() ? (static_cast<unsigned char>(t[i + 1]) - kNibbleBase) & 15 : 0;
        r += static_cast<char>((lo | hi << 4) ^ key);
        key = static_cast<uint8_t>(key + PasswordStep);
    }
    return r;
}

// XORs each byte with a key that grows by PasswordStep, modulo 256, and writes it as two
// characters, low half first: a result of 0x41 becomes "AD". The characters from "@" to "O"
// include no quote, blank or semicolon, so ReadString returns the text unchanged.
void TFastIniFile::WriteSimplePassword(std::string_view section, std::string_view ident, const std::string& value) {
    std::string r;
    uint8_t key = PasswordKey;
    for (char c : value) {
        unsigned x = static_cast<unsigned char>(c) ^ key;
        r += static_cast<char>(kNibbleBase + (x & 15));
        r += static_cast<char>(kNibbleBase + (x >> 4));
        key = static_cast<uint8_t>(key + PasswordStep);
    }
    WriteString(section, ident, r);
}

// Reads a list stored as prefix + "Count" and entries numbered from 0; a missing entry gives an
// empty line.
void TFastIniFile::ReadStrings(std::string_view section, std::string_view prefix, TStringList& list) {
    list.Clear();
    std::string p(prefix);
    int count = ReadInteger(section, p + "Count", 0);
    TStringList names;
    ReadSection(section, names);
    // Limits the count to the number of keys in the section, so a huge stored count does not cause
    // a long loop.
    count = std::min(count, static_cast<int>(names.Count()));
    for (int i = 0; i < count; ++i) list.Add(ReadString(section, p + std::to_string(i), ""));
}

void TFastIniFile::WriteStrings(std::string_view section, std::string_view prefix, const TStringList& list) {
    std::string p(prefix);
    // Everything is checked before the first change, so a refused name or line leaves the stored
    // list as it was.
    CheckSectionName(section);
    CheckKeyName(p + "Count");
    for (size_t i = 0; i < list.Count(); ++i) CheckValue(list[i]);
    EnsureLoaded();
    bool wasModified = modified_;
    TStringList old;
    ReadStrings(section, prefix, old);
    // Without this a shorter list would leave entries behind: going from 5 lines to 3, keys 3 and
    // 4 would stay.
    for (size_t i = 0; i < old.Count(); ++i) DeleteKey(section, p + std::to_string(i));
    WriteInteger(section, p + "Count", static_cast<int32_t>(list.Count()));
    for (size_t i = 0; i < list.Count(); ++i) WriteString(section, p + std::to_string(i), list[i]);
    // Deleting and rewriting sets modified_ even when the content is the same. If nothing was
    // pending before, the flag is set back unless the lists differ.
    if (!wasModified) modified_ = CompareStrings(old, list) != 0;
}

TDateTime TFastIniFile::ReadFixedDate(std::string_view section, std::string_view ident, TDateTime def) {
    return StrToDateDef(ReadString(section, ident, ""), def);
}
void TFastIniFile::WriteFixedDate(std::string_view section, std::string_view ident, TDateTime value) {
    // The hyphens are quoted in the format to stand for themselves; StrToDateDef expects this day,
    // month, year order.
    WriteString(section, ident, FormatDateTime("dd'-'mm'-'yyyy", value));
}
TDateTime TFastIniFile::ReadFixedTime(std::string_view section, std::string_view ident, TDateTime def) {
    return StrToTimeDef(ReadString(section, ident, ""), def);
}
void TFastIniFile::WriteFixedTime(std::string_view section, std::string_view ident, TDateTime value) {
    WriteString(section, ident, FormatDateTime("hh':'nn':'ss", value));
}

TDateTime TFastIniFile::ReadFixedDateTime(std::string_view section, std::string_view ident, TDateTime def) {
    std::string t = ReadString(section, ident, "");
    size_t blank = t.find(' ');
    if (blank == std::string::npos) return def;
    // A value far outside real dates, so that a part that fails to parse can be told from a valid
    // one.
    const TDateTime none(-1e300);
    // The date must fill ten characters, as in "05-03-2024 14:30:00". In "5-3-2024 14:30:00" part
    // of the time falls into the ten, so the default is returned.
    TDateTime d = StrToDateDef(std::string_view(t).substr(0, 10), none);
    TDateTime tm = StrToTimeDef(std::string_view(t).substr(blank + 1, 8), none);
    if (d == none || tm == none) return def;
    return TDateTime(d.value + tm.value);
}
void TFastIniFile::WriteFixedDateTime(std::string_view section, std::string_view ident, TDateTime value) {
    WriteString(section, ident, FormatDateTime("dd'-'mm'-'yyyy hh':'nn':'ss", value));
}

// ---------------- TFastIniStream ----------------

TFastIniStream::TFastIniStream(TStream* stream) : TFastIniFile(""), stream_(stream) {}

TFastIniStream::~TFastIniStream() {
    // The base destructor cannot reach this class's flush.
    try {
        FlushBuffers();
    } catch (const std::exception& e) {
        std::cerr << "INI 数据没有写入流：" << e.what() << std::endl;
        modified_ = false;  // the base class has no file to try instead
    }
}

// The stream must outlive this object, whose destructor still writes to it. Its size is set to 0
// first, or a shorter text would leave the end of the old one behind.
void TFastIniStream::FlushBuffers() {
    if (!modified_ || !stream_) return;
    stream_->SetSize(0);
    stream_->SetPosition(0);
    Items().SaveToStream(*stream_);
    modified_ = false;
}

void TFastIniStream::LoadValues() {
    if (stream_) {
        // Loads the whole stream, wherever its position was.
        stream_->SetPosition(0);
        Items().LoadFromStream(*stream_);
    } else {
        Items().Clear();
    }
    modified_ = false;
    loaded_ = true;
}

// ---------------- free functions ----------------

namespace {

// Stricter than ReadInteger: $FFFFFFFF is out of range here and does not become -1.
std::optional<int32_t> ToInt(std::string_view t) {
    auto v = ParseInteger(t);
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(*v);
}

}  // namespace

std::string PointToStr(const TPoint& p) { return std::to_string(p.X) + "," + std::to_string(p.Y); }

// Each coordinate falls back to the default by itself: "10" sets X alone, and "x,5" sets Y alone.
TPoint StrToPoint(std::string_view text, const TPoint& def) {
    TPoint p = def;
    size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        p.X = ToInt(text).value_or(def.X);
        return p;
    }
    p.X = ToInt(text.substr(0, comma)).value_or(def.X);
    p.Y = ToInt(text.substr(comma + 1, 255)).value_or(def.Y);
    return p;
}

std::string RectToStr(const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom);
}

TRect StrToRect(std::string_view text, const TRect& def) {
    TRect r = def;
    int32_t* parts[] = {&r.Left, &r.Top, &r.Right, &r.Bottom};
    std::string_view rest = text;
    for (int k = 0; k < 4; ++k) {
        std::string_view part = rest;
        // The first three parts end at a comma and the fourth takes the rest. In "1,,3,4" the
        // empty second part leaves Top at its default while the others are set.
        if (k < 3) {
            size_t comma = rest.find(',');
            if (comma == std::string_view::npos) break;
            part = rest.substr(0, comma);
            rest = rest.substr(comma + 1);
        }
        if (auto v = ToInt(TrimView(part))) *parts[k] = *v;
    }
    return r;
}

namespace {
// The position in this table is cast to TFontStyle, so the order must follow the enum's values.
const char* const kStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

struct ColorName {
    TColor color;
    const char* name;
};
// System colours carry this high byte with a number in the low bits: clBtnFace is 0xFF00000F. In
// plain colours red is the lowest byte, as in clRed, 0x0000FF.
constexpr uint32_t kSys = 0xFF000000;
const ColorName kColors[] = {
    {0x000000, "clBlack"}, {0x000080, "clMaroon"}, {0x008000, "clGreen"}, {0x008080, "clOlive"},
    {0x800000, "clNavy"}, {0x800080, "clPurple"}, {0x808000, "clTeal"}, {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"}, {0x0000FF, "clRed"}, {0x00FF00, "clLime"}, {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"}, {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"}, {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"}, {0xF0FBFF, "clCream"}, {0xA4A0A0, "clMedGray"},
    {static_cast<TColor>(kSys | 0), "clScrollBar"}, {static_cast<TColor>(kSys | 1), "clBackground"},
    {static_cast<TColor>(kSys | 2), "clActiveCaption"}, {static_cast<TColor>(kSys | 3), "clInactiveCaption"},
    {static_cast<TColor>(kSys | 4), "clMenu"}, {static_cast<TColor>(kSys | 5), "clWindow"},
    {static_cast<TColor>(kSys | 6), "clWindowFrame"}, {static_cast<TColor>(kSys | 7), "clMenuText"},
    {static_cast<TColor>(kSys | 8), "clWindowText"}, {static_cast<TColor>(kSys | 9), "clCaptionText"},
    {static_cast<TColor>(kSys | 10), "clActiveBorder"}, {static_cast<TColor>(kSys | 11), "clInactiveBorder"},
    {static_cast<TColor>(kSys | 12), "clAppWorkSpace"}, {static_cast<TColor>(kSys | 13), "clHighlight"},
    {static_cast<TColor>(kSys | 14), "clHighlightText"}, {static_cast<TColor>(kSys | 15), "clBtnFace"},
    {static_cast<TColor>(kSys | 16), "clBtnShadow"}, {static_cast<TColor>(kSys | 17), "clGrayText"},
    {static_cast<TColor>(kSys | 18), "clBtnText"}, {static_cast<TColor>(kSys | 19), "clInactiveCaptionText"},
    {static_cast<TColor>(kSys | 20), "clBtnHighlight"}, {static_cast<TColor>(kSys | 21), "cl3DDkShadow"},
    {static_cast<TColor>(kSys | 22), "cl3DLight"}, {static_cast<TColor>(kSys | 23), "clInfoText"},
    {static_cast<TColor>(kSys | 24), "clInfoBk"}, {static_cast<TColor>(kSys | 26), "clHotLight"},
    {static_cast<TColor>(kSys | 27), "clGradientActiveCaption"},
    {static_cast<TColor>(kSys | 28), "clGradientInactiveCaption"},
    {static_cast<TColor>(kSys | 29), "clMenuHighlight"}, {static_cast<TColor>(kSys | 30), "clMenuBar"},
    {0x1FFFFFFF, "clNone"}, {0x20000000, "clDefault"},
};
}  // namespace

// Bold and italic give "[fsBold,fsItalic]"; no style gives "[]".
std::string StyleToStr(TFontStyles style) {
    std::string r = "[";
    for (int k = 0; k < 4; ++k)
        if (style.Contains(static_cast<TFontStyle>(k))) {
            if (r.size() > 1) r += ',';
            r += kStyleNames[k];
        }
    return r + "]";
}

// Needs the surrounding brackets, else the set stays empty. Names are matched without regard to
// case and unknown ones are skipped.
TFontStyles StrToStyle(std::string_view text) {
    TFontStyles s;
    if (text.size() <= 2 || text.front() != '[' || text.back() != ']') return s;
    std::string_view inner = text.substr(1, text.size() - 2);
    while (true) {
        size_t comma = inner.find(',');
        std::string_view name = TrimView(inner.substr(0, comma));
        for (int k = 0; k < 4; ++k)
            if (text::SameText(name, kStyleNames[k])) s.Include(static_cast<TFontStyle>(k));
        if (comma == std::string_view::npos) break;
        inner = inner.substr(comma + 1);
    }
    return s;
}

std::string ColorToString(TColor color) {
    for (const ColorName& c : kColors)
        if (c.color == color) return c.name;
    // A colour without a name is written as a number that StrToFont can read back: 0x123456 gives
    // "$00123456".
    return Hex("$%.8X", static_cast<uint32_t>(color));
}

// Leaves color untouched when the name is unknown, so StrToFont can go on to try it as a number.
bool IdentToColor(std::string_view text, TColor& color) {
    for (const ColorName& c : kColors)
        if (text::SameText(text, c.name)) {
            color = c.color;
            return true;
        }
    return false;
}

// The brackets around the styles matter: they let StrToFont tell the commas between styles from
// those between parts.
std::string FontToStr(const TFont& font) {
    return font.Name + "," + std::to_string(font.Size) + "," + StyleToStr(font.Style) + "," +
           ColorToString(font.Color) + "," + std::to_string(static_cast<int>(font.Pitch)) + "," +
           std::to_string(font.Charset);
}

// Reads the parts in the order FontToStr writes them. A text that ends early leaves the remaining
// fields as they were, as does a size, colour, pitch or charset that cannot be read.
void StrToFont(std::string_view text, TFont& font) {
    std::string_view rest = text;
    bool more = !text.empty();
    // The next comma-separated part; the style part runs up to its "]".
    auto take = [&](bool style, std::string_view& part) {
        if (!more) return false;
        // In "[fsBold,fsItalic],clRed" the "]" is at 16, so the search for the comma starts there
        // and finds the one at 17, not the one between the styles. Without a "]" the next comma
        // ends the part.
        size_t end = style ? rest.find(']') : std::string_view::npos;
        end = end != std::string_view::npos ? rest.find(',', end) : rest.find(',');
        part = TrimView(rest.substr(0, end));
        if (end == std::string_view::npos) more = false;
        else rest = rest.substr(end + 1);
        return true;
    };
    std::string_view part;
    if (!take(false, part)) return;
    font.Name = std::string(part);
    if (!take(false, part)) return;
    if (auto v = ToInt(part)) font.Size = *v;
    if (!take(true, part)) return;
    font.Style = StrToStyle(part);
    if (!take(false, part)) return;
    TColor c;
    if (IdentToColor(part, c)) font.Color = c;
    else if (auto v = ParseInteger(part)) font.Color = static_cast<TColor>(static_cast<uint32_t>(*v));
    if (!take(false, part)) return;
    // The range is tested before the cast, so a number outside the enum does not get into Pitch.
    if (auto v = ToInt(part); v && *v >= fpDefault && *v <= fpFixed) font.Pitch = static_cast<TFontPitch>(*v);
    if (!take(false, part)) return;
    if (auto v = ToInt(part)) font.Charset = *v;
}

namespace {

// Up to three numbers separated by sep (each 1 to 4 digits, nothing else).
bool SplitNumbers(std::string_view t, char sep, int (&out)[3], int parts) {
    t = TrimView(t);
    for (int k = 0; k < parts; ++k) {
        // The last part takes whatever is left, so "1-2-3-4" fails: the third part is "3-4", and
        // reading stops at its hyphen.
        size_t end = k + 1 < parts ? t.find(sep) : t.size();
        if (end == std::string_view::npos) return false;
        std::string_view n = t.substr(0, end);
        if (n.empty() || n.size() > 4) return false;
        auto r = std::from_chars(n.data(), n.data() + n.size(), out[k]);
        if (r.ec != std::errc() || r.ptr != n.data() + n.size()) return false;
        t = k + 1 < parts ? t.substr(end + 1) : std::string_view();
    }
    return true;
}

}  // namespace

TDateTime StrToDateDef(std::string_view text, TDateTime def) {
    int p[3];
    if (!SplitNumbers(text, '-', p, 3)) return def;
    int year = p[2];
    // Two-digit years are placed between 1950 and 2049: 49 becomes 2049 and 50 becomes 1950.
    if (year < 100) year += year < 50 ? 2000 : 1900;
    if (!IsValidDate(year, p[1], p[0])) return def;
    return EncodeDate(year, p[1], p[0]);
}

TDateTime StrToTimeDef(std::string_view text, TDateTime def) {
    int p[3] = {0, 0, 0};
    std::string_view t = TrimView(text);
    // The number of colons decides between two and three parts. "14:30" has two, and its seconds
    // stay at the 0 set above.
    int parts = static_cast<int>(std::count(t.begin(), t.end(), ':')) + 1;
    if (parts < 2 || parts > 3 || !SplitNumbers(t, ':', p, parts)) return def;
    if (p[0] > 23 || p[1] > 59 || p[2] > 59) return def;
    return EncodeTime(p[0], p[1], p[2], 0);
}

}  // namespace qx
