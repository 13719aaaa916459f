// TStringList: an ordered list of UTF-8 lines, each with an optional attached
// object (shared ownership), following the class library's string-list rules:
// delimited text (Delimiter, QuoteChar), Name=Value lines, and case-insensitive
// search and sorting (ASCII letters). A value type; not locked.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

class TStringList {
public:
    enum class Duplicates { Ignore, Accept, Error };

    TStringList() = default;
    TStringList(std::initializer_list<std::string> lines);
    virtual ~TStringList() = default;
    TStringList(const TStringList&) = default;
    TStringList& operator=(const TStringList&) = default;
    TStringList(TStringList&&) = default;
    TStringList& operator=(TStringList&&) = default;

    size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    const std::string& operator[](size_t i) const;
    const std::string& Strings(size_t i) const { return (*this)[i]; }
    void Put(size_t i, std::string s);

    // Appends (or inserts in order when Sorted); answers the index. With Sorted
    // and a duplicate: Ignore answers the existing index, Error throws.
    size_t Add(std::string s);
    size_t AddObject(std::string s, std::shared_ptr<void> object);
    void Insert(size_t i, std::string s);
    void Delete(size_t i);
    virtual void Clear();
    void Assign(const TStringList& other) { *this = other; }
    void AddStrings(const TStringList& other);

    const std::shared_ptr<void>& Objects(size_t i) const;
    void SetObject(size_t i, std::shared_ptr<void> object);
    template <class T> T* ObjectAs(size_t i) const { return static_cast<T*>(Objects(i).get()); }

    // Index of the line equal to s (letter case ignored unless CaseSensitive); -1 when none.
    int IndexOf(std::string_view s) const;
    // Index of the first "Name=..." line with this name; -1 when none.
    int IndexOfName(std::string_view name) const;
    std::string Names(size_t i) const;
    std::string ValueFromIndex(size_t i) const;
    // The value of the first line named name; empty when none.
    std::string Values(std::string_view name) const;
    // Sets the value of name; an empty value removes the line.
    void SetValues(std::string_view name, const std::string& value);

    // Items joined by Delimiter; an item holding a blank, a control character,
    // QuoteChar or Delimiter is quoted (inner quotes doubled); one empty item gives "".
    std::string DelimitedText() const;
    // Replaces the lines: items end at Delimiter, blanks and control characters;
    // a quoted item is taken whole (doubled quotes inside become one).
    void SetDelimitedText(std::string_view text);
    std::string CommaText() const;
    void SetCommaText(std::string_view text);
    // Lines each followed by a line break; setting splits at CR LF, LF or CR.
    std::string Text() const;
    void SetText(std::string_view text);

    void Sort();
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool v) { caseSensitive_ = v; }

    char Delimiter = ',';
    char QuoteChar = '"';
    char NameValueSeparator = '=';
    Duplicates DuplicatesMode = Duplicates::Accept;

    // Raw bytes of the file, one line per line break; throws qx::Exception on I/O failure.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;

    std::vector<std::string> ToVector() const;

private:
    struct Item {
        std::string text;
        std::shared_ptr<void> object;
    };
    int Compare(std::string_view a, std::string_view b) const;
    bool FindSorted(std::string_view s, size_t& index) const;
    std::vector<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
};

// A string list whose attached objects belong to it: they are freed when their
// line is deleted, by ClearObjects and Clear, and with the list. Extract hands a
// line's object to the caller instead.
class TqxObjectStringList : public TStringList {
public:
    using TStringList::TStringList;
    // Frees every attached object and keeps the lines.
    void ClearObjects();
    void Clear() override;
    template <class T> size_t AddOwned(std::string s, std::unique_ptr<T> object) {
        return AddObject(std::move(s), std::shared_ptr<void>(std::move(object)));
    }
    std::shared_ptr<void> Extract(size_t i);
};

}  // namespace qx
