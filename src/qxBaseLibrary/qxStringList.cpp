/*
 * Stores each line together with its attached object in one vector, so both move together on
 * insert, delete and sort. Compare decides equality and order for searching, sorting and names
 * alike. While the list is sorted, additions find their place by binary search, and Put and Insert
 * are refused because they could break that order. The text, delimited and file readers clear the
 * list and then call Add, so sorting and the duplicate mode apply to what they read.
 */
#include "qxStringList.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "qxException.h"
#include "qxText.h"

namespace qx {

namespace {
// Without the cast, bytes of UTF-8 characters would be negative where char is signed and count as
// blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

TStringList::TStringList(std::initializer_list<std::string> lines) {
    for (auto& s : lines) Add(s);
}

const std::string& TStringList::operator[](size_t i) const {
    // The index is unsigned, so a negative number passed by a caller turns huge and is refused
    // here too.
    if (i >= items_.size()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    return items_[i].text;
}

void TStringList::Put(size_t i, std::string s) {
    if (i >= items_.size()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    if (sorted_) throw Exception("Operation not allowed on sorted list");
    items_[i].text = std::move(s);
}

int TStringList::Compare(std::string_view a, std::string_view b) const {
    if (caseSensitive_) return a < b ? -1 : (a == b ? 0 : 1);
    return text::CompareText(a, b);
}

// Sets index to the first line not less than s even when the answer is false; AddObject uses it
// then as the insertion point.
bool TStringList::FindSorted(std::string_view s, size_t& index) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), s,
                               [&](const Item& it, std::string_view v) { return Compare(it.text, v) < 0; });
    index = static_cast<size_t>(it - items_.begin());
    return it != items_.end() && Compare(it->text, s) == 0;
}

size_t TStringList::Add(std::string s) { return AddObject(std::move(s), nullptr); }

size_t TStringList::AddObject(std::string s, std::shared_ptr<void> object) {
    if (!sorted_) {
        items_.push_back({std::move(s), std::move(object)});
        return items_.size() - 1;
    }
    size_t index = 0;
    if (FindSorted(s, index)) {
        // The object passed in is not attached in this case; the existing line keeps its own.
        if (DuplicatesMode == Duplicates::Ignore) return index;
        if (DuplicatesMode == Duplicates::Error) throw Exception("String list does not allow duplicates");
        while (index < items_.size() && Compare(items_[index].text, s) == 0) ++index;
    }
    // With Accept, index has moved past the equal lines, so duplicates stay in the order they were
    // added.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), {std::move(s), std::move(object)});
    return index;
}

void TStringList::Insert(size_t i, std::string s) {
    if (sorted_) throw Exception("Operation not allowed on sorted list");
    // An index equal to the count is allowed and appends.
    if (i > items_.size()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), {std::move(s), nullptr});
}

void TStringList::Delete(size_t i) {
    if (i >= items_.size()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
}

void TStringList::Clear() { items_.clear(); }

// The objects become shared by both lists, not copied.
void TStringList::AddStrings(const TStringList& other) {
    for (auto& it : other.items_) AddObject(it.text, it.object);
}

const std::shared_ptr<void>& TStringList::Objects(size_t i) const {
    if (i >= items_.size()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    return items_[i].object;
}

void TStringList::SetObject(size_t i, std::shared_ptr<void> object) {
    if (i >= items_.size()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    items_[i].object = std::move(object);
}

int TStringList::IndexOf(std::string_view s) const {
    if (sorted_) {
        size_t index = 0;
        return FindSorted(s, index) ? static_cast<int>(index) : -1;
    }
    for (size_t i = 0; i < items_.size(); ++i)
        if (Compare(items_[i].text, s) == 0) return static_cast<int>(i);
    return -1;
}

std::string TStringList::Names(size_t i) const {
    const std::string& s = (*this)[i];
    // Splits at the first separator, as ValueFromIndex does: "a=b=c" has the name "a" and the
    // value "b=c". A line without one has neither.
    auto p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(size_t i) const {
    const std::string& s = (*this)[i];
    auto p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// Scans even a sorted list, and skips lines without a separator, so an empty name matches only a
// line that starts with one.
int TStringList::IndexOfName(std::string_view name) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        auto p = items_[i].text.find(NameValueSeparator);
        if (p != std::string::npos && Compare(std::string_view(items_[i].text).substr(0, p), name) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// An absent name and a line "name=" both give an empty string; IndexOfName tells them apart.
std::string TStringList::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(static_cast<size_t>(i));
}

void TStringList::SetValues(std::string_view name, const std::string& value) {
    int i = IndexOfName(name);
    // Built from the caller's name, so its letter case replaces that of the stored line.
    std::string line = std::string(name) + NameValueSeparator + value;
    if (value.empty()) {
        if (i >= 0) Delete(static_cast<size_t>(i));
    } else if (i < 0) {
        Add(std::move(line));
    } else if (sorted_) {
        // A new value can change the line's place, so it is removed and added again, without its
        // attached object. The unsorted branch below changes only the text.
        Delete(static_cast<size_t>(i));
        Add(std::move(line));
    } else {
        items_[static_cast<size_t>(i)].text = std::move(line);
    }
}

std::string TStringList::DelimitedText() const {
    // Tells a list of one empty line from an empty list, which gives an empty string.
    if (items_.size() == 1 && items_[0].text.empty()) return std::string(2, QuoteChar);
    std::string r;
    for (size_t i = 0; i < items_.size(); ++i) {
        const std::string& s = items_[i].text;
        if (i) r += Delimiter;
        bool quote = std::any_of(s.begin(), s.end(), [&](char c) {
            return IsBlankOrControl(c) || c == QuoteChar || c == Delimiter;
        });
        if (!quote) {
            r += s;
            continue;
        }
        r += QuoteChar;
        for (char c : s) {
            // With the default quote, a"b is written as "a""b".
            if (c == QuoteChar) r += QuoteChar;
            r += c;
        }
        r += QuoteChar;
    }
    return r;
}

// Each round reads one item, then at most one delimiter. Blanks separate items as well, so "a b,c"
// gives a, b and c, while "a,,b" gives a, an empty line and b.
void TStringList::SetDelimitedText(std::string_view text) {
    Clear();
    size_t p = 0, n = text.size();
    auto skipBlanks = [&] {
        while (p < n && IsBlankOrControl(text[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string s;
        if (text[p] == QuoteChar) {
            ++p;
            // If the closing quote is absent, the item runs to the end of the text.
            while (p < n) {
                if (text[p] == QuoteChar) {
                    if (p + 1 < n && text[p + 1] == QuoteChar) {
                        s += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += text[p++];
            }
        } else {
            // A quote character inside an unquoted item is kept as an ordinary character.
            size_t start = p;
            while (p < n && !IsBlankOrControl(text[p]) && text[p] != Delimiter) ++p;
            s.assign(text.substr(start, p - start));
        }
        Add(std::move(s));
        skipBlanks();
        if (p < n && text[p] == Delimiter) {
            // The loop ends after a final delimiter, so the empty item behind it is added here:
            // "a," gives two lines.
            if (p + 1 == n) Add(std::string());
            ++p;
            skipBlanks();
        }
    }
}

std::string TStringList::CommaText() const {
    // DelimitedText reads its separators from the list, and this method is const, so they are set
    // on a copy.
    TStringList copy(*this);
    copy.Delimiter = ',';
    copy.QuoteChar = '"';
    return copy.DelimitedText();
}

void TStringList::SetCommaText(std::string_view text) {
    char d = Delimiter, q = QuoteChar;
    Delimiter = ',';
    QuoteChar = '"';
    SetDelimitedText(text);
    Delimiter = d;
    QuoteChar = q;
}

// The last line gets a break too, so an empty list gives an empty string and one empty line gives
// a single break.
std::string TStringList::Text() const {
    std::string r;
    for (auto& it : items_) {
        r += it.text;
        r += '\n';
    }
    return r;
}

void TStringList::SetText(std::string_view text) {
    Clear();
    size_t p = 0, n = text.size();
    while (p < n) {
        size_t start = p;
        while (p < n && text[p] != '\r' && text[p] != '\n') ++p;
        Add(std::string(text.substr(start, p - start)));
        // Testing CR before LF takes CR LF as one break. "a\r\n\r\nb" gives a, an empty line and
        // b, and a break at the very end adds no line.
        if (p < n && text[p] == '\r') ++p;
        if (p < n && text[p] == '\n') ++p;
    }
}

void TStringList::Sort() {
    // Stable, so lines that compare equal, such as those differing only in letter case, keep their
    // order.
    std::stable_sort(items_.begin(), items_.end(),
                     [&](const Item& a, const Item& b) { return Compare(a.text, b.text) < 0; });
}

void TStringList::SetSorted(bool v) {
    // FindSorted needs ordered lines, so they are sorted when the flag goes on; switching it off
    // leaves the order as it is.
    if (v && !sorted_) Sort();
    sorted_ = v;
}

void TStringList::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("不能打开文件：" + path);
    std::ostringstream buf;
    buf << in.rdbuf();
    // Clearing happens only here, so a file that cannot be opened leaves the lines as they were.
    // An empty file empties the list.
    SetText(buf.str());
}

void TStringList::SaveToFile(const std::string& path) const {
    // Binary mode writes the line breaks of Text unchanged on every platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw Exception("不能创建文件：" + path);
    out << Text();
    // Flushing here makes a late write error visible; the stream's destructor would drop it.
    if (!out.flush()) throw Exception("不能写入文件：" + path);
}

std::vector<std::string> TStringList::ToVector() const {
    std::vector<std::string> r;
    r.reserve(items_.size());
    for (auto& it : items_) r.push_back(it.text);
    return r;
}

void TqxObjectStringList::ClearObjects() {
    // Gives up the list's share; an object is freed now only if nobody else holds it.
    for (size_t i = 0; i < Count(); ++i) SetObject(i, nullptr);
}

// SetText and SetDelimitedText call Clear virtually, so replacing the text releases the objects as
// well.
void TqxObjectStringList::Clear() {
    ClearObjects();
    TStringList::Clear();
}

std::shared_ptr<void> TqxObjectStringList::Extract(size_t i) {
    // The copy holds the object while the line lets go of it; otherwise the next step could free
    // it.
    std::shared_ptr<void> o = Objects(i);
    SetObject(i, nullptr);
    return o;
}

}  // namespace qx
