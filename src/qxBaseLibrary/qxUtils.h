// Stateless utilities of every deliverable: ids, signed 64-bit comparison, the
// empty date, property access by name, file and version information, the
// database timestamp encoding, local and public addresses, pinyin initials and
// amounts in Chinese capitals. Class operations are thread-safe; the few
// process-wide values below say how they are shared.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qxDateTime.h"
#include "qxStringList.h"
#include "qxTypeInfo.h"
#include "qxVariant.h"

namespace qx {

namespace data {
class DataTable;
}

// A colour as 0x00BBGGRR; 0xFF0000nn is system colour nn.
using TColor = int32_t;

// Ten-thousandths of a second in a day (the database's time unit).
inline constexpr int64_t msec_in_day = 864000000;

// The machine's public address as last found; written by one thread, read by any.
std::string GlobPublicIP();
void SetGlobPublicIP(const std::string& ip);
// Busy flag and the cursor shape saved when it was raised (progress window).
extern std::atomic<bool> IsWaiting;
extern std::atomic<int> ASavedCursor;

// The page GetPublicIP fetches over HTTP (a setting; empty means no lookup).
std::string PublicIPLookupUrl();
void SetPublicIPLookupUrl(const std::string& url);

class TqxUtils {
public:
    // 1, -1 or 0 comparing signed values.
    static int CompareInt64(int64_t a, int64_t b);
    // Both values must hold integers; throws EConvertError otherwise.
    static int CompareInt64(const Variant& a, const Variant& b);
    static TDateTime EmptyDateTime() { return EmptyDate(); }
    // The empty date as the short date format writes it ("1900-01-01").
    static std::string EmptyDateTimeStr();
    static int BoolToInt(bool v) { return v ? 1 : 0; }

    // Published properties by name: nothing happens / Null comes back when the
    // object has no such property.
    static void SetPropertyValue(TObject& instance, std::string_view propName, const Variant& value);
    static Variant GetPropertyValue(const TObject& instance, std::string_view propName);
    static std::string GetStrPropertyValue(const TObject& instance, std::string_view propName);
    static void SetStrPropertyValue(TObject& instance, std::string_view propName, const std::string& value);

    static bool StringInList(std::string_view value, const std::vector<std::string>& list);
    // Per channel round(a*c1 + (1-a)*c2), a = alpha/255, ties to even.
    static TColor BlendColors(TColor c1, TColor c2, uint8_t alpha);

    // Size of the first file matching the name (wildcards allowed); -1 when none.
    static int64_t FileSize(const std::string& fileName);
    // "%x.%x.%x.%d" of the file's version marker; empty when it has none.
    static std::string FileVersion(const std::string& fileName);
    // "%x.%x.%x.%x"; empty when none.
    static std::string ProductVersion(const std::string& fileName);
    // Creation time (local); 0 when the file does not exist; throws
    // "不能打开文件：<name>" when it exists but cannot be read.
    static TDateTime GetFileCreateTime(const std::string& fileName);
    // IPv4 addresses of the host name joined by ","; empty when it does not resolve.
    static std::string GetLocalIP();
    // The public address from the lookup page; empty on any failure.
    static std::string GetPublicIP();
    // The address in a lookup page: after "查询结果" and "：", up to "-".
    static std::string ParsePublicIPPage(const std::string& page);
    // True when a TCP socket cannot be bound to port on all local addresses.
    static bool IsPortUsed(uint16_t port);
    // Replaces dest by a copy of source; throws qx::Exception on file errors.
    static void CopyFile(const std::string& source, const std::string& dest);

    // Days since 1858-11-17 plus ten-thousandths of a second / 864000000;
    // milliseconds are dropped both ways.
    static double DateTimeToFBDouble(TDateTime dt);
    static TDateTime FBDoubleToDateTime(double v);

    // def when v is Null or cannot be read as a number.
    static double VarToFloatDef(const Variant& v, double def);
    static int32_t VarToIntegerDef(const Variant& v, int32_t def);
    // Rounds to a multiple of 10^digits (-2: two decimals), halves away from zero.
    static double qxRound(double value, int digits);

    // Pinyin search code of a UTF-8 text: blanks removed, full-width signs made
    // ASCII, letters upper-cased, each Chinese character its initial ("[" for
    // strokes, "*" when unknown).
    static std::string GetPYCode(std::string_view text);
    // The initial of one character given in its GBK form (one or two bytes).
    static std::string PYindex(std::string_view gbkChar);
    // The amount in Chinese capitals (壹仟贰佰叁拾肆元伍角陆分); below 10^13 yuan.
    static std::string MoneyToChinese(double amount);
};

class TqxSysUtils {
public:
    // "%d.%d.%d.%d" of the running program's version marker ("0.0.0.0" when it
    // has none); read once and kept.
    static std::string GetApplicationVersion();
    static void DisableWinErrorReporting(const std::string&) {}
    static bool IsWindowsXP() { return false; }
    static bool IsVista() { return false; }
};

// Operations on the data tables of the client.
class TqxDBUtils {
public:
    using Tables = std::vector<data::DataTable*>;
    // Posts a pending edit, then deletes every visible row with the controls
    // disabled; they are enabled again also when a deletion fails.
    static void ClearRows(data::DataTable& table);
    static void ClearRows(const Tables& tables);
    static void BatchDisableControls(const Tables& tables);
    static void BatchEnableControls(const Tables& tables);
    static void CloseDataSets(const Tables& tables);
    // True when the table has no row, or one row whose values are all Null.
    static bool IsEmpty(const data::DataTable& table);
    // On an open, non-empty table: enters Edit unless already editing or
    // inserting, then assigns values[i] to fieldNames[i] in order. Nothing on a
    // closed or empty table. Lists of different lengths fail before any change.
    static void SetDatasetFieldValues(data::DataTable& table, const std::vector<std::string>& fieldNames,
                                      const std::vector<Variant>& values);
    // Name, value, name, value ...: each field gets its value; no edit mode is
    // entered. An odd count fails with "字段和字段值数量不匹配！" before any change.
    static void SetDataTableFieldValue(data::DataTable& table, const std::vector<Variant>& nameValues);
};

// A list of ids in insertion order.
class TqxIDArray {
public:
    void Add(int64_t id, bool unique = false);
    size_t GetSize() const { return ids_.size(); }
    int64_t operator[](size_t i) const { return ids_.at(i); }
    const std::vector<int64_t>& Items() const { return ids_; }
    void Clear() { ids_.clear(); }
    // Replaces the content by the decimal ids; throws EConvertError on other text.
    void FromStringArray(const std::vector<std::string>& array);
    void ToStringArray(std::vector<std::string>& array) const;

private:
    std::vector<int64_t> ids_;
};

// Keeps objects alive until the last reference to it goes.
class TqxAutoFree {
public:
    void Hold(std::shared_ptr<void> object) { objects_.push_back(std::move(object)); }
    size_t Count() const { return objects_.size(); }

private:
    std::vector<std::shared_ptr<void>> objects_;
};

template <class... T> std::shared_ptr<TqxAutoFree> AutoFree(std::unique_ptr<T>... objects) {
    auto holder = std::make_shared<TqxAutoFree>();
    (holder->Hold(std::shared_ptr<void>(std::move(objects))), ...);
    return holder;
}

// A random integer 0 <= n < 2147483647.
int32_t GetIntId();
// A non-negative 64-bit id from two different 32-bit groups of a fresh GUID.
int64_t GetUniqueId();
// Lines of text by the delimited-text rule (items end at delimiter and blanks).
std::unique_ptr<TStringList> CreateStringListFromString(std::string_view text, char delimiter);
bool StringInList(std::string_view value, const std::vector<std::string>& list);

}  // namespace qx
