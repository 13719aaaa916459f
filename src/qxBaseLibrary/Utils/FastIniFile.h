// TFastIniFile: an INI file held in memory as its list of lines. Every line keeps
// its place (comments, blank lines, unknown lines, duplicates), so a file read and
// written back changes only where values were written. Sections are found through
// 256 hash chains and a cache of the last section; in large files (or with
// SetHashAll) the keys of a section through a per-section index of 256 buckets.
// Names compare without regard to case (ASCII letters) unless CaseSensitive.
// Texts are bytes as the file holds them. Writes refuse CR, LF and NUL in values,
// names and comments, and "=" or a leading ";" or "[" in key names (EIniFileError,
// nothing changed). A file holding a NUL byte is refused and left untouched.
// Flushing writes a temporary file beside the file and renames it over it.
// The simple password texts are obfuscation, not encryption.
// One object belongs to one thread; the module keeps no process-wide state.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Streams.h"
#include "qxDateTime.h"
#include "qxException.h"
#include "qxSet.h"
#include "qxStringList.h"
#include "qxUtils.h"

namespace qx {

// A refused write or an unreadable file.
class EIniFileError : public Exception {
public:
    using Exception::Exception;
};

// A line number outside the line store.
class EStringListError : public Exception {
public:
    using Exception::Exception;
};

enum TIniKeyType : uint8_t { ikIdent, ikEmptyIdent, ikRawIdent, ikSection, ikComment, ikBlank };

struct TIniItem {
    TIniKeyType Kind = ikBlank;
    uint32_t Hash = 0;  // of Name, for ikIdent
    std::string Name;   // the key of an ikIdent line, the whole text of any other
    std::string Value;  // the value of an ikIdent line
};
using TIniItemList = std::vector<TIniItem>;

enum class TNameCompare { CaseSensitive, AnsiUpper, AsciiUpper };

struct TSectionItem {
    std::unique_ptr<TSectionItem> Next;  // same hash chain
    // Line numbers of the section's ikIdent lines by the low byte of their hash;
    // none until the first indexed lookup.
    std::unique_ptr<std::array<std::vector<int>, 256>> IdentBuckets;
    int Index = 0;  // the line after the header
    std::string Name;
};

class TSectionItems {
public:
    TSectionItems() = default;
    TSectionItems(const TSectionItems&) = delete;
    TSectionItems& operator=(const TSectionItems&) = delete;

    TSectionItem* Add(const std::string& name, int index);
    TSectionItem* Find(std::string_view name) const;
    // Forgets the entry of that name whose header stands right before line index.
    void Delete(std::string_view name, int index);
    void Clear();
    // Every entry whose Index is greater than line moves by delta.
    void UpdateIndexes(int line, int delta);
    void AddIniItem(TSectionItem& section, int line, uint32_t hash);
    void ClearIdentBuckets(TSectionItem& section);
    void FreeAndNilIdentBuckets(TSectionItem& section) { section.IdentBuckets.reset(); }
    void FreeAndNilAllIdentBuckets();
    template <class F> void ForEach(F f) const {
        for (const auto& head : chains_)
            for (TSectionItem* s = head.get(); s; s = s->Next.get()) f(*s);
    }

    TNameCompare Compare = TNameCompare::AnsiUpper;
    bool HashAll = false;

    uint32_t HashOf(std::string_view name) const;
    bool Same(std::string_view a, std::string_view b) const;

private:
    std::array<std::unique_ptr<TSectionItem>, 256> chains_;
};

struct TStatistics {
    int BlankLines = 0, CommentLines = 0, IdentLines = 0, SectionLines = 0;
    void Clear() { *this = TStatistics(); }
};

// The lines of an INI text.
class TIniItems {
public:
    TIniItems() = default;
    virtual ~TIniItems() = default;
    TIniItems(const TIniItems&) = delete;
    TIniItems& operator=(const TIniItems&) = delete;

    // Replaces the text of line n (classified anew).
    virtual void Put(int n, const std::string& text);
    // Throws EStreamError when the file cannot be read, EIniFileError when it holds a NUL.
    virtual void LoadFromFile(const std::string& path);
    // From the stream's position to its end.
    virtual void LoadFromStream(TStream& stream);
    // Creates or overwrites the file (through a temporary file and a rename).
    virtual void SaveToFile(const std::string& path);
    virtual void SaveToStream(TStream& stream);

    int Add(const std::string& text);
    void Insert(int n, const std::string& text);
    void Delete(int n);
    void Delete(int n, int count);
    std::string Get(int n) const;   // the line as written
    const TIniItem& GetItem(int n);  // examined first when raw
    std::string GetName(int n);
    std::string GetValue(int n);
    void SetValue(int n, const std::string& value);
    // Every line followed by CR LF; a key line as Name=Value.
    std::string GetTextStr() const;
    // Lines end at CR LF, CR or LF. Throws EIniFileError (content kept) for a NUL byte.
    void SetTextStr(std::string_view text);
    int Count() const { return static_cast<int>(items_.size()); }
    int Capacity() const { return static_cast<int>(items_.capacity()); }
    void SetCapacity(int capacity);
    void Grow();
    void Clear();

    int IndexOfSection(std::string_view name, bool create);
    // Scans the section for the first key of that name.
    int IndexOfIdent(std::string_view section, std::string_view name, bool create);
    TSectionItem* FindSectionItem(std::string_view name, bool create);
    // Through the section's key index: the last key of that name.
    int FindIniItem(std::string_view section, std::string_view name, bool create);
    TSectionItem* AppendSection(std::string_view name);
    int AppendIdent(std::string_view section, std::string_view name);
    void EraseSection(std::string_view name, bool withComments);
    void HashIdents(TSectionItem& section);
    // Splits a raw text into name and value; false when it holds no usable "=".
    static bool SplitStrings(std::string_view text, std::string& name, std::string& value);

    void SetCompareFunc(TNameCompare compare);
    void SetHashAll(bool on);
    bool HashAll() const { return sections_.HashAll; }
    TNameCompare CompareFunc() const { return sections_.Compare; }
    // The line that ends the section's lines (its next header or Count).
    int SectionEnd(const TSectionItem& section) const;

    const TSectionItems& Sections() const { return sections_; }
    const TStatistics& Statistics() const { return statistics_; }
    TSectionItem* LastSection() const { return lastSection_; }

private:
    void CheckIndex(int n, int limit) const;
    TIniItem Classify(const std::string& text) const;
    void Tally(const TIniItem& item, int delta);
    void Examine(int n);
    // A line was inserted at n: sections after it move, key indexes that may refer
    // to moved lines are dropped (except keep's).
    void LinesMoved(int n, const TSectionItem* keep);
    void InsertItem(int n, TIniItem item, const TSectionItem* keep);
    int AppendIdentTo(TSectionItem& section, std::string_view name);

    TIniItemList items_;
    TSectionItems sections_;
    TStatistics statistics_;
    TSectionItem* lastSection_ = nullptr;
};

// The class library's abstract INI file: typed accessors over ReadString and WriteString.
class TCustomIniFile {
public:
    explicit TCustomIniFile(std::string fileName) : fileName_(std::move(fileName)) {}
    virtual ~TCustomIniFile() = default;
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const std::string& FileName() const { return fileName_; }

    virtual std::string ReadString(std::string_view section, std::string_view ident, const std::string& def) = 0;
    virtual void WriteString(std::string_view section, std::string_view ident, const std::string& value) = 0;
    virtual void ReadSection(std::string_view section, TStringList& list) = 0;
    virtual void ReadSections(TStringList& list) = 0;
    virtual void ReadSectionValues(std::string_view section, TStringList& list) = 0;
    virtual void EraseSection(std::string_view section) = 0;
    virtual void DeleteKey(std::string_view section, std::string_view ident) = 0;
    virtual void UpdateFile() = 0;
    virtual bool SectionExists(std::string_view section);
    virtual bool ValueExists(std::string_view section, std::string_view ident);

    // Decimal or "$"/"0x" hexadecimal; the default when the text is none.
    int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t def);
    void WriteInteger(std::string_view section, std::string_view ident, int32_t value);
    // "0" false, another integer true; the default when the text is none.
    bool ReadBool(std::string_view section, std::string_view ident, bool def);
    void WriteBool(std::string_view section, std::string_view ident, bool value);
    double ReadFloat(std::string_view section, std::string_view ident, double def);
    void WriteFloat(std::string_view section, std::string_view ident, double value);
    // The short date and long time formats ("yyyy-mm-dd", "hh:nn:ss").
    TDateTime ReadDate(std::string_view section, std::string_view ident, TDateTime def);
    void WriteDate(std::string_view section, std::string_view ident, TDateTime value);
    TDateTime ReadTime(std::string_view section, std::string_view ident, TDateTime def);
    void WriteTime(std::string_view section, std::string_view ident, TDateTime value);
    TDateTime ReadDateTime(std::string_view section, std::string_view ident, TDateTime def);
    void WriteDateTime(std::string_view section, std::string_view ident, TDateTime value);

protected:
    std::string fileName_;
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };

// A font as a plain value.
struct TFont {
    std::string Name = "宋体";
    int32_t Size = 9;
    TFontStyles Style;
    TColor Color = static_cast<TColor>(0xFF000008);  // clWindowText
    TFontPitch Pitch = fpDefault;
    int32_t Charset = 1;  // DEFAULT_CHARSET
    bool operator==(const TFont&) const = default;
};

enum TInsertPosition { ipAppend, ipBeforeSection, ipAfterSection, ipBeforeIdent, ipAfterIdent };
enum TInsertMode { imCanCreateKey, imOverwriteExisting };
using TInsertModes = TSet<TInsertMode>;

class TFastIniFile : public TCustomIniFile {
public:
    // Nothing is read until the first access.
    explicit TFastIniFile(const std::string& fileName);
    // Flushes; a failure is logged, never thrown.
    ~TFastIniFile() override;

    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool on);
    bool UseAnsiCompare() const { return useAnsiCompare_; }
    void SetUseAnsiCompare(bool on);
    bool GetHashAll() const { return items_->HashAll(); }
    void SetHashAll(bool on) { items_->SetHashAll(on); }
    bool Loaded() const { return loaded_; }
    bool Modified() const { return modified_; }
    TIniItems& Items() { return *items_; }

    bool StripInlineComments = true;
    // Start and step of the key byte of the simple password texts.
    uint8_t PasswordKey = 0xA7;
    uint8_t PasswordStep = 0x1D;

    // Forgets the content without writing it.
    virtual void Clear();
    virtual int CompareStrings(const TStringList& a, const TStringList& b);
    // Writes the lines when modified. Throws EStreamError when the file cannot be written.
    virtual void FlushBuffers();
    // Reads the file (empty content when there is none). Throws EStreamError when it
    // cannot be read, EIniFileError when it holds a NUL byte.
    virtual void LoadValues();
    void Release();
    void Rename(const std::string& fileName, bool reload);
    void GetStrings(TStringList& list);
    void SetStrings(const TStringList& list, bool force);

    std::string ReadString(std::string_view section, std::string_view ident, const std::string& def) override;
    void WriteString(std::string_view section, std::string_view ident, const std::string& value) override;
    void ReadSection(std::string_view section, TStringList& list) override;
    void ReadSections(TStringList& list) override;
    void ReadSectionValues(std::string_view section, TStringList& list) override;
    void EraseSection(std::string_view section) override;
    void EraseSection(std::string_view section, bool withComments);
    void DeleteKey(std::string_view section, std::string_view ident) override;
    void UpdateFile() override { FlushBuffers(); }
    bool SectionExists(std::string_view section) override;
    bool ValueExists(std::string_view section, std::string_view ident) override;
    bool ValueExist(std::string_view section, std::string_view ident) { return ValueExists(section, ident); }

    bool InsertComment(std::string_view section, std::string_view ident, std::string_view comment,
                       TInsertPosition position, TInsertModes modes);
    bool InlineComment(std::string_view section, std::string_view ident, std::string_view comment, int column,
                       TInsertModes modes);
    std::string ReadInlineComment(std::string_view section, std::string_view ident, const std::string& def);

    bool ReadBoolean(std::string_view section, std::string_view ident, bool def) { return ReadBool(section, ident, def); }
    void WriteBoolean(std::string_view section, std::string_view ident, bool value) { WriteBool(section, ident, value); }
    TFont ReadFont(std::string_view section, std::string_view ident, const TFont& def);
    void WriteFont(std::string_view section, std::string_view ident, const TFont& font);
    void WriteIntHex2(std::string_view section, std::string_view ident, int32_t value);
    void WriteIntHex3(std::string_view section, std::string_view ident, int32_t value);
    void WriteIntHex4(std::string_view section, std::string_view ident, int32_t value);
    void WriteIntHex8(std::string_view section, std::string_view ident, int32_t value);
    // Reals are written with 9 significant digits and "." as decimal separator.
    double ReadReal(std::string_view section, std::string_view ident, double def);
    void WriteReal(std::string_view section, std::string_view ident, double value);
    void WriteRealF(std::string_view section, std::string_view ident, double value, int digits);
    TPoint ReadPoint(std::string_view section, std::string_view ident, const TPoint& def);
    void WritePoint(std::string_view section, std::string_view ident, const TPoint& value);
    TRect ReadRect(std::string_view section, std::string_view ident, const TRect& def);
    void WriteRect(std::string_view section, std::string_view ident, const TRect& value);
    std::string ReadSimplePassword(std::string_view section, std::string_view ident, const std::string& def);
    void WriteSimplePassword(std::string_view section, std::string_view ident, const std::string& value);
    // Prefix + "Count" and the keys prefix + 0, 1, ...; a count above the section's
    // lines reads the keys there are.
    void ReadStrings(std::string_view section, std::string_view prefix, TStringList& list);
    void WriteStrings(std::string_view section, std::string_view prefix, const TStringList& list);
    // "dd-mm-yyyy", "hh:nn:ss", "dd-mm-yyyy hh:nn:ss".
    TDateTime ReadFixedDate(std::string_view section, std::string_view ident, TDateTime def);
    void WriteFixedDate(std::string_view section, std::string_view ident, TDateTime value);
    TDateTime ReadFixedTime(std::string_view section, std::string_view ident, TDateTime def);
    void WriteFixedTime(std::string_view section, std::string_view ident, TDateTime value);
    TDateTime ReadFixedDateTime(std::string_view section, std::string_view ident, TDateTime def);
    void WriteFixedDateTime(std::string_view section, std::string_view ident, TDateTime value);

protected:
    void EnsureLoaded() {
        if (!loaded_) LoadValues();
    }
    int FindKey(std::string_view section, std::string_view ident, bool create);

    bool loaded_ = false;
    bool modified_ = false;

private:
    void SelectCompare();

    std::unique_ptr<TIniItems> items_;
    bool caseSensitive_ = false;
    bool useAnsiCompare_ = true;
};

// The same on a stream (not owned): read whole from position 0, written back whole.
class TFastIniStream : public TFastIniFile {
public:
    explicit TFastIniStream(TStream* stream);
    ~TFastIniStream() override;
    TStream* Stream() const { return stream_; }
    void FlushBuffers() override;
    void LoadValues() override;

private:
    TStream* stream_;
};

std::string PointToStr(const TPoint& p);
TPoint StrToPoint(std::string_view text, const TPoint& def);
std::string RectToStr(const TRect& r);
TRect StrToRect(std::string_view text, const TRect& def);
std::string StyleToStr(TFontStyles style);
TFontStyles StrToStyle(std::string_view text);
std::string FontToStr(const TFont& font);
void StrToFont(std::string_view text, TFont& font);
// "clRed" and the other colour names, else "$" and eight hexadecimal digits.
std::string ColorToString(TColor color);
bool IdentToColor(std::string_view text, TColor& color);
// Date "dd-mm-yyyy" and time "hh:nn:ss"; the default when the text is no such value.
TDateTime StrToDateDef(std::string_view text, TDateTime def);
TDateTime StrToTimeDef(std::string_view text, TDateTime def);

}  // namespace qx
