/*
 * Implements largely independent helpers for numbers, dates, files, addresses, table rows and ids.
 * The state kept between calls is small: two strings behind one mutex, two atomics, a random
 * generator per thread and the cached program version. The public address lookup runs as a chain:
 * it reads the configured page address, fetches the page, converts it to UTF-8 when needed and
 * hands it to the parser. Id functions reseed the generator before they draw.
 */
#include "qxUtils.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>

#include "qxException.h"
#include "qxDataTable.h"
#include "qxFileVersion.h"
#include "qxFormat.h"
#include "qxText.h"

namespace qx {

// Each value is atomic by itself, but the two are not updated as a pair; a reader may see the new
// flag with the old cursor.
std::atomic<bool> IsWaiting{false};
std::atomic<int> ASavedCursor{0};

namespace {

// Guards both strings below. The getters return copies made under the lock, so a caller never
// holds a reference that a setter could change.
std::mutex g_globalsLock;
std::string g_publicIP;
std::string g_lookupUrl;

// MJD of 1899-12-30, the day 0 of TDateTime.
constexpr double kFbDayOffset = 15018.0;

// A default-constructed engine starts from a fixed seed and would give the same sequence in every
// thread, so a function that draws from it must call Reseed first. Being thread_local, it needs no
// lock.
std::mt19937_64& Random() {
    thread_local std::mt19937_64 gen;
    return gen;
}

void Reseed() {
    std::random_device rd;
    auto clock = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::seed_seq seq{rd(), rd(), static_cast<unsigned>(clock), static_cast<unsigned>(clock >> 32)};
    Random().seed(seq);
}

// Default RGB of the system colours (index = low byte of 0xFF0000nn).
constexpr uint32_t kSystemRgb[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
    0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969,
    0xE3E3E3, 0x000000, 0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

// Swaps red and blue when a system colour is looked up, because the table holds 0xRRGGBB: index 2
// is 0x99B4D1 and comes back as 0x00D1B499. An index beyond the table gives 0, black. For other
// colours the top byte is simply cleared.
uint32_t ToRgbColor(TColor c) {  // answers 0x00BBGGRR
    uint32_t u = static_cast<uint32_t>(c);
    if ((u & 0xFF000000u) == 0xFF000000u) {
        uint32_t index = u & 0xFF;
        uint32_t rgb = index < std::size(kSystemRgb) ? kSystemRgb[index] : 0;
        return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    }
    return u & 0x00FFFFFF;
}

std::string VersionText(const char* fmt, const FileVersionNumbers& v) {
    // Four numbers of at most 11 characters, three dots and the terminator need 48 bytes, so the
    // text is not cut.
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v[0], v[1], v[2], v[3]);
    return buf;
}

bool ContainsNoCase(std::string_view hay, std::string_view needle) {
    return text::LowerAscii(hay).find(text::LowerAscii(needle)) != std::string::npos;
}

}  // namespace

std::string GlobPublicIP() {
    std::lock_guard lock(g_globalsLock);
    return g_publicIP;
}

void SetGlobPublicIP(const std::string& ip) {
    std::lock_guard lock(g_globalsLock);
    g_publicIP = ip;
}

std::string PublicIPLookupUrl() {
    std::lock_guard lock(g_globalsLock);
    return g_lookupUrl;
}

void SetPublicIPLookupUrl(const std::string& url) {
    std::lock_guard lock(g_globalsLock);
    g_lookupUrl = url;
}

// Compares instead of subtracting, since the difference of two distant 64-bit values can overflow.
int TqxUtils::CompareInt64(int64_t a, int64_t b) { return a > b ? 1 : (a < b ? -1 : 0); }

int TqxUtils::CompareInt64(const Variant& a, const Variant& b) {
    // Looks at the type actually stored, so text such as "5" is refused instead of being
    // converted.
    auto isInt = [](const Variant& v) { return v.Get<int64_t>() || v.Get<int32_t>(); };
    if (!isInt(a) || !isInt(b)) throw EConvertError("比较的值不是整数");
    return CompareInt64(a.AsInt64(), b.AsInt64());
}

std::string TqxUtils::EmptyDateTimeStr() { return FormatDateTime("ddddd", EmptyDateTime()); }

void TqxUtils::SetPropertyValue(TObject& instance, std::string_view propName, const Variant& value) {
    SetProp(instance, propName, value);
}

Variant TqxUtils::GetPropertyValue(const TObject& instance, std::string_view propName) {
    // Looks the name up first so that an unknown property gives Null before GetProp is reached.
    if (!instance.Properties().Find(propName)) return Variant::Null();
    return GetProp(instance, propName);
}

std::string TqxUtils::GetStrPropertyValue(const TObject& instance, std::string_view propName) {
    const PropInfo* p = instance.Properties().Find(propName);
    // Unknown, non-string and write-only properties all give an empty string, so the caller cannot
    // tell them from an empty value.
    if (!p || p->kind != PropKind::String || !p->get) return {};
    return p->get(instance).AsString();
}

void TqxUtils::SetStrPropertyValue(TObject& instance, std::string_view propName, const std::string& value) {
    const PropInfo* p = instance.Properties().Find(propName);
    if (p && p->kind == PropKind::String && p->set) p->set(instance, Variant(value));
}

bool TqxUtils::StringInList(std::string_view value, const std::vector<std::string>& list) {
    for (auto& s : list)
        if (text::SameText(s, value)) return true;
    return false;
}

// System colours are resolved first, as their raw low byte is an index and not a channel. Alpha
// 255 gives c1 and alpha 0 gives c2; with alpha 128, channels 255 and 0 blend to 128. The top byte
// of the result is always 0.
TColor TqxUtils::BlendColors(TColor c1, TColor c2, uint8_t alpha) {
    uint32_t a1 = ToRgbColor(c1), a2 = ToRgbColor(c2);
    float a = static_cast<float>(alpha) / 255.0f;
    uint32_t r = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        float v = a * static_cast<float>((a1 >> shift) & 0xFF) + (1.0f - a) * static_cast<float>((a2 >> shift) & 0xFF);
        r |= (static_cast<uint32_t>(std::nearbyint(v)) & 0xFF) << shift;
    }
    return static_cast<TColor>(r);
}

int64_t TqxUtils::FileSize(const std::string& fileName) {
    glob_t g{};
    int64_t size = -1;
    // glob sorts its matches, so with wildcards the size is that of the first name in sort order,
    // not of the newest or largest file.
    if (::glob(fileName.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
        struct stat st {};
        if (::stat(g.gl_pathv[0], &st) == 0) size = st.st_size;
    }
    ::globfree(&g);
    return size;
}

std::string TqxUtils::FileVersion(const std::string& fileName) {
    auto v = ReadFileVersion(fileName);
    // The first three parts are hexadecimal and the last is decimal: 1, 16, 10, 10 becomes
    // "1.10.a.10", where ProductVersion gives "1.10.a.a".
    return v ? VersionText("%x.%x.%x.%d", *v) : std::string();
}

std::string TqxUtils::ProductVersion(const std::string& fileName) {
    auto v = ReadFileVersion(fileName);
    return v ? VersionText("%x.%x.%x.%x", *v) : std::string();
}

TDateTime TqxUtils::GetFileCreateTime(const std::string& fileName) {
    struct statx stx {};
    if (::statx(AT_FDCWD, fileName.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) != 0) return TDateTime(0);
    // Opened only to find out whether the file can be read; the times already came from statx,
    // whose failure returned 0 above.
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Exception("不能打开文件：" + fileName);
    ::close(fd);
    // Not every file system records a birth time. The returned mask tells whether it was filled
    // in; otherwise the modification time stands in.
    time_t t = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime.tv_sec : stx.stx_mtime.tv_sec;
    struct tm lt {};
    ::localtime_r(&t, &lt);
    // tm_year counts from 1900 and tm_mon from 0. Seconds are capped at 59 because localtime_r may
    // report 60 for a leap second.
    return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                          std::min(lt.tm_sec, 59), 0);
}

std::string TqxUtils::GetLocalIP() {
    char host[256] = {};
    // One byte is held back so that the zeroed buffer stays terminated even if the host name is
    // cut.
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &res) != 0) return {};
    std::string r;
    for (addrinfo* p = res; p; p = p->ai_next) {
        char buf[INET_ADDRSTRLEN] = {};
        auto* sin = reinterpret_cast<sockaddr_in*>(p->ai_addr);
        if (!::inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf)) continue;
        if (!r.empty()) r += ',';
        r += buf;
    }
    ::freeaddrinfo(res);
    return r;
}

// Works on an excerpt that starts at the first mark, collects each stretch from a mark to the
// closing tag, drops the blanks written as entities, and returns what lies between the first
// full-width colon and the first hyphen. "查询结果：A - B" gives "A". A missing colon or hyphen, or a
// hyphen before the colon, gives an empty string.
std::string TqxUtils::ParsePublicIPPage(const std::string& page) {
    static const std::string kMark = "查询结果", kEnd = "</span>";
    auto start = page.find(kMark);
    if (page.empty() || start == std::string::npos) return {};
    // Cut by code points rather than bytes, so the limit of 254 cannot split a Chinese character.
    std::u32string cps = text::Utf8ToUtf32(std::string_view(page).substr(start));
    if (cps.size() > 254) cps.resize(254);
    std::string excerpt = text::Utf32ToUtf8(cps), parts;
    for (auto q = excerpt.find(kMark); q != std::string::npos; q = excerpt.find(kMark)) {
        auto e = excerpt.find(kEnd, q);
        if (e == std::string::npos) {
            // No closing tag is left, perhaps because the excerpt was cut; the rest is taken whole
            // and the loop ends.
            parts += excerpt.substr(q) + "\n";
            break;
        }
        parts += excerpt.substr(q, e - q) + "\n";
        excerpt.erase(0, e + kEnd.size());
    }
    // Searches a lower-cased copy but erases from the original, which relies on ASCII lower-casing
    // keeping byte positions unchanged.
    for (auto p = text::LowerAscii(parts).find("&nbsp;"); p != std::string::npos;
         p = text::LowerAscii(parts).find("&nbsp;"))
        parts.erase(p, 6);
    auto colon = parts.find("："), hyphen = parts.find('-');
    if (colon == std::string::npos || hyphen == std::string::npos || hyphen < colon) return {};
    // The full-width colon takes several bytes in UTF-8, so its whole length is skipped.
    colon += std::string("：").size();
    return text::Trim(parts.substr(colon, hyphen - colon));
}

std::string TqxUtils::GetPublicIP() {
    try {
        std::string url = PublicIPLookupUrl();
        auto schemeEnd = url.find("://");
        if (url.empty() || schemeEnd == std::string::npos) return {};
        // Starts after the "://" so that its slashes are not taken for the path. Without a later
        // slash the whole text is the base and the path is "/".
        auto pathStart = url.find('/', schemeEnd + 3);
        std::string base = url.substr(0, pathStart), path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
        httplib::Client client(base);
        client.set_connection_timeout(3, 0);
        client.set_read_timeout(5, 0);
        client.set_follow_location(true);
        auto res = client.Get(path);
        if (!res || res->status != 200 || res->body.empty()) return {};
        std::string body = res->body;
        std::string contentType = res->get_header_value("Content-Type");
        std::string head = body.substr(0, 2048);
        // The header or the first 2048 bytes may announce a GB charset. Conversion must come
        // before parsing, because the marks searched for are UTF-8.
        if (ContainsNoCase(contentType, "gb") || ContainsNoCase(head, "charset=gb") ||
            ContainsNoCase(head, "charset=\"gb"))
            body = text::GbkToUtf8(body);
        return ParsePublicIPPage(body);
    } catch (...) {
        return {};
    }
}

bool TqxUtils::IsPortUsed(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    // Any bind failure counts as used, including a port the process has no right to bind. The
    // answer holds only for this moment, as the probe socket is closed at once.
    bool used = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0;
    ::close(fd);
    return used;
}

void TqxUtils::CopyFile(const std::string& source, const std::string& dest) {
    std::error_code ec;
    std::filesystem::copy_file(source, dest, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) throw Exception("不能复制文件：" + source + " -> " + dest + " (" + ec.message() + ")");
}

// Noon on 1899-12-30 is day 15018 plus 432000000 / 864000000, giving 15018.5. Going through the
// decoded parts avoids the sign rule of TDateTime, where the time of day is not simply added for
// dates before day 0.
double TqxUtils::DateTimeToFBDouble(TDateTime dt) {
    DateParts p = DecodeDateTime(dt);
    double day = EncodeDate(p.year, p.month, p.day).value + kFbDayOffset;
    double time = (p.hour * 3600.0 + p.minute * 60.0 + p.second) * 10000.0;
    return day + time / static_cast<double>(msec_in_day);
}

TDateTime TqxUtils::FBDoubleToDateTime(double v) {
    double day = std::trunc(v);
    // Rounding to whole units first absorbs floating-point error; cutting straight to seconds
    // could lose one when the fraction lies just below it.
    double t = std::nearbyint((v - day) * static_cast<double>(msec_in_day));
    if (t >= static_cast<double>(msec_in_day)) {  // rounds up into the next day
        t -= static_cast<double>(msec_in_day);
        day += 1;
    }
    int64_t seconds = static_cast<int64_t>(t) / 10000;
    TDateTime time = EncodeTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                                static_cast<int>(seconds % 60), 0);
    double date = day - kFbDayOffset;
    // Before day 0 the fraction still counts forward in time but is stored away from zero: 15017.5
    // gives date -1 and time 0.5, hence -1.5 and not -0.5.
    return TDateTime(date < 0 ? date - time.value : date + time.value);
}

double TqxUtils::VarToFloatDef(const Variant& v, double def) {
    if (v.IsNull()) return def;
    try {
        return v.AsDouble();
    } catch (const EConvertError&) {
        return def;  // text that is no number, as a grid's empty cell gives
    }
}

int32_t TqxUtils::VarToIntegerDef(const Variant& v, int32_t def) { return v.IsNull() ? def : v.AsInt(); }

// Rounds through decimal text with 15 significant digits, which hides binary noise in the value.
// For positive digits it scales down first: 1250 with digits 2 becomes 12.5, then 13, then 1300.
double TqxUtils::qxRound(double value, int digits) {
    if (digits <= 0) return StrToFloat(FloatToStrF(value, ffFixed, 15, -digits));
    double scale = std::pow(10.0, digits);
    return StrToFloat(FloatToStrF(value / scale, ffFixed, 15, 0)) * scale;
}

std::string TqxSysUtils::GetApplicationVersion() {
    static const std::string version = [] {
        auto v = ReadFileVersion("/proc/self/exe");
        return v ? VersionText("%d.%d.%d.%d", *v) : std::string("0.0.0.0");
    }();
    return version;
}

// Post runs before the controls are disabled, so if it throws there is nothing to undo. After
// that, both the normal and the failing path enable them exactly once.
void TqxDBUtils::ClearRows(data::DataTable& table) {
    if (table.InEdit()) table.Post();
    table.DisableControls();
    try {
        while (table.RecordCount() >= 1) {
            table.First();
            table.Delete();
        }
    } catch (...) {
        table.EnableControls();
        throw;
    }
    table.EnableControls();
}

void TqxDBUtils::ClearRows(const Tables& tables) {
    // Pointers must not be null. If one table throws, those after it keep their rows.
    for (auto* t : tables) ClearRows(*t);
}

void TqxDBUtils::BatchDisableControls(const Tables& tables) {
    for (auto* t : tables) t->DisableControls();
}

void TqxDBUtils::BatchEnableControls(const Tables& tables) {
    for (auto* t : tables) t->EnableControls();
}

void TqxDBUtils::CloseDataSets(const Tables& tables) {
    for (auto* t : tables) t->Close();
}

bool TqxDBUtils::IsEmpty(const data::DataTable& table) {
    if (table.RecordCount() == 0) return true;
    if (table.RecordCount() > 1) return false;
    const auto& row = table.RowValues(0);
    // A single row of blank values counts as empty too.
    return std::all_of(row.begin(), row.end(), [](const Variant& v) { return v.IsEmptyOrNull(); });
}

void TqxDBUtils::SetDatasetFieldValues(data::DataTable& table, const std::vector<std::string>& fieldNames,
                                       const std::vector<Variant>& values) {
    if (fieldNames.size() != values.size()) throw Exception("字段和字段值数量不匹配！");
    if (!table.Active() || table.IsEmpty()) return;
    // The table is left in edit mode; posting is up to the caller.
    if (!table.InEdit()) table.Edit();
    for (size_t i = 0; i < fieldNames.size(); ++i) table.SetValue(fieldNames[i], values[i]);
}

void TqxDBUtils::SetDataTableFieldValue(data::DataTable& table, const std::vector<Variant>& nameValues) {
    if (nameValues.size() % 2 != 0) throw Exception("字段和字段值数量不匹配！");
    for (size_t i = 0; i < nameValues.size(); i += 2) table.SetValue(nameValues[i].AsString(), nameValues[i + 1]);
}

void TqxIDArray::Add(int64_t id, bool unique) {
    // Checks only the id being added, by a linear search; duplicates added earlier without the
    // flag remain.
    if (unique && std::find(ids_.begin(), ids_.end(), id) != ids_.end()) return;
    ids_.push_back(id);
}

void TqxIDArray::FromStringArray(const std::vector<std::string>& array) {
    // Parsed into a separate vector, so a bad text throws while the old ids are still intact.
    std::vector<int64_t> ids;
    ids.reserve(array.size());
    for (auto& s : array) ids.push_back(StrToInt64(s));
    ids_ = std::move(ids);
}

void TqxIDArray::ToStringArray(std::vector<std::string>& array) const {
    array.clear();
    for (int64_t id : ids_) array.push_back(std::to_string(id));
}

int32_t GetIntId() {
    Reseed();
    // Both bounds are inclusive, hence 2147483646 for a result below 2147483647.
    return std::uniform_int_distribution<int32_t>(0, 2147483646)(Random());
}

int64_t GetUniqueId() {
    Reseed();
    uint64_t hi = 0, lo = 0;
    for (int i = 0; i < 50; ++i) {  // a version-4 GUID; the last of 50 counts
        hi = (Random()() & ~0xF000ull) | 0x4000ull;
        lo = (Random()() & ~(3ull << 62)) | (2ull << 62);
    }
    // Splits the 128 bits into four signed 32-bit groups, two of which form the id.
    int32_t groups[4] = {static_cast<int32_t>(hi >> 32), static_cast<int32_t>(hi), static_cast<int32_t>(lo >> 32),
                         static_cast<int32_t>(lo)};
    // 20000 is a multiple of 4, so the remainder picks each group equally often; the second draw
    // repeats until it differs from the first.
    std::uniform_int_distribution<int> draw(0, 19999);
    int i = draw(Random()) % 4, j = i;
    while (j == i) j = draw(Random()) % 4;
    // Widened to 64 bits before abs, since the magnitude of -2^31 does not fit in 32 bits.
    auto magnitude = [](int32_t g) { return static_cast<uint64_t>(std::abs(static_cast<int64_t>(g))); };
    // The top bit is dropped so the id stays non-negative even for a group of -2^31.
    return static_cast<int64_t>(((magnitude(groups[i]) << 32) | magnitude(groups[j])) & 0x7FFFFFFFFFFFFFFFull);
}

std::unique_ptr<TStringList> CreateStringListFromString(std::string_view text, char delimiter) {
    auto list = std::make_unique<TStringList>();
    // Must be set before the text is assigned, because parsing splits by it.
    list->Delimiter = delimiter;
    list->SetDelimitedText(text);
    return list;
}

bool StringInList(std::string_view value, const std::vector<std::string>& list) {
    return TqxUtils::StringInList(value, list);
}

}  // namespace qx
