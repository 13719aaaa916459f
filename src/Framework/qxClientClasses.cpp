/*
 * Keeps the client's settings and its clock offset to the server. Local settings move between the
 * members of one shared TqxClientConfig and an XML file by way of doc_, which holds the last
 * document read, so that a save changes that document rather than starting afresh. Account-set
 * settings travel as XML text through the system interface; loading them needs a login, and their
 * number formats are then pushed into the framework's edit styles, as the grid colours are. The
 * client object logs in, takes the server's time and fills the lookups.
 */
#include "qxClientClasses.h"

#include "qxBaseInfoSelector.h"

#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "AES.h"
#include "qxBars.h"
#include "qxClientLog.h"
#include "qxClientModuleManager.h"
#include "qxClientPaths.h"
#include "qxClientUtils.h"
#include "qxDataTable.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxText.h"
#include "qxUtils.h"
#include "qxXml.h"

namespace qx {

namespace fs = std::filesystem;

namespace {

// Value of the Key attribute that marks a password encrypted with this user's own key.
// LoadXMLConfig takes an element with another value, or without the attribute, as text under
// menuKey.
constexpr const char* kUserKey = "User";

std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string r;
    // Unsigned, because a byte from 0x80 up in a signed char would shift to a negative index. Byte
    // 0x1F picks d[1] and d[15] and gives "1F".
    for (unsigned char c : bytes) {
        r += d[c >> 4];
        r += d[c & 15];
    }
    return r;
}

// Reverses Hex and takes lower-case digits as well: "1f" gives 1 * 16 + 15 = 31. An odd length or
// a foreign character throws, and empty text gives no bytes.
std::string Unhex(const std::string& hex) {
    if (hex.size() % 2) throw EConvertError("密文长度不正确");
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw EConvertError("密文不是十六进制文本");
    };
    std::string r;
    for (size_t i = 0; i < hex.size(); i += 2) r += static_cast<char>(val(hex[i]) * 16 + val(hex[i + 1]));
    return r;
}

// Matches without regard to case, so an element keeps the spelling it has in the file: saving
// "UserId" reuses an element "UserID" instead of adding a second one.
pugi::xml_node Child(pugi::xml_node parent, const char* name) {
    pugi::xml_node n = xml::ChildNoCase(parent, name);
    if (!n) n = parent.append_child(name);
    return n;
}

// Old content goes first, so that text split over several nodes leaves nothing behind. An empty
// value leaves an empty element, which still counts as present when it is read.
void Put(pugi::xml_node parent, const char* name, const std::string& value) {
    pugi::xml_node n = Child(parent, name);
    while (n.first_child()) n.remove_child(n.first_child());
    if (!value.empty()) n.text() = value.c_str();
}

std::string BoolText(bool v) { return v ? "True" : "False"; }
// Gives the form that Reader::Color reads back: 16771297 becomes "$00FFE8E1".
std::string ColorText(uint32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "$%08X", c);
    return b;
}

// Typed reads of one element of a parent, each with its default.
struct Reader {
    pugi::xml_node parent;
    bool Has(const char* n) const { return static_cast<bool>(xml::ChildNoCase(parent, n)); }
    // The default is for a missing element only; one that is there but empty gives its own text.
    std::string Text(const char* n, const std::string& def) const {
        pugi::xml_node c = xml::ChildNoCase(parent, n);
        return c ? xml::TextOf(c) : def;
    }
    // Takes the words BoolText writes, in any case, and also 1 and 0. Other text counts as
    // missing: "yes" gives def, not true.
    bool Bool(const char* n, bool def) const {
        if (!Has(n)) return def;
        std::string t = text::Trim(Text(n, ""));
        if (text::SameText(t, "True") || t == "1") return true;
        if (text::SameText(t, "False") || t == "0") return false;
        return def;
    }
    // Text that does not convert gives def, so one bad number does not stop the load of the
    // others.
    int64_t Int(const char* n, int64_t def) const {
        if (!Has(n)) return def;
        try {
            return StrToInt64(text::Trim(Text(n, "")));
        } catch (const std::exception&) {
            return def;
        }
    }
    double Float(const char* n, double def) const {
        if (!Has(n)) return def;
        return StrToFloatDef(text::Trim(Text(n, "")), def);
    }
    uint32_t Color(const char* n, uint32_t def) const {
        if (!Has(n)) return def;
        std::string t = text::Trim(Text(n, ""));
        // std::stoul with base 0 chooses the base by prefix and knows "0x" but not "$". So
        // "$00800000" is turned into "0x00800000", while a plain "16771297" is read as decimal.
        if (!t.empty() && t[0] == '$') t = "0x" + t.substr(1);
        try {
            return static_cast<uint32_t>(std::stoul(t, nullptr, 0));
        } catch (const std::exception&) {
            return def;
        }
    }
    // A missing element gives def and an empty one the zero date. Other text is read as a number,
    // with 0 when it is none, and then converted.
    TDateTime Date(const char* n, TDateTime def) const {
        if (!Has(n)) return def;
        const std::string t = text::Trim(Text(n, ""));
        if (t.empty()) return TDateTime(0.0);
        return TqxUtils::FBDoubleToDateTime(StrToFloatDef(t, 0));
    }
};

}  // namespace

TqxClientConfig::TqxClientConfig() = default;

std::string TqxClientConfig::GetConfigFileName() const { return ConfigFolder() + "qxClient.xml"; }

std::string TqxClientConfig::PasswordKeyFileName() { return UserConfigFolder() + "qxClient.key"; }

// Returns the key for the remembered password and makes it on first use. A file with fewer than 32
// characters is replaced by a new key; a password encrypted with the former key can then no longer
// be decrypted.
std::string TqxClientConfig::PasswordKey() {
    const std::string file = PasswordKeyFileName();
    std::error_code ec;
    if (fs::exists(file, ec)) {
        ::chmod(file.c_str(), 0600);
        std::string k = text::Trim(ReadFileBytes(file));
        if (k.size() >= 32) return k;
    }
    std::random_device rd;
    std::string raw;
    // Each draw gives one byte from its low eight bits. The 16 bytes become 32 hex characters,
    // just the length the check above asks for.
    for (int i = 0; i < 16; ++i) raw += static_cast<char>(rd() & 0xFF);
    const std::string key = Hex(raw);
    // Mode 0600 lets the owner alone read and write the file, as the chmod above does for an
    // existing one.
    WriteFileAtomic(file, key, 0600);
    return key;
}

// A missing or unreadable file sets only Server and Port and leaves the other members as they are;
// a document without CommonConfig sets none of them. Once the section is found, a missing element
// in general resets its member to the default given with the read.
void TqxClientConfig::LoadXMLConfig(bool clearFirst) {
    const std::string file = GetConfigFileName();
    // Remembers the path logged last, so repeated loads write the line again only when the path
    // has changed.
    static std::string told;
    if (told != file) {
        ClientLog("客户端配置文件：" + file);
        told = file;
    }
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        Port = 7798;
        Server = "127.0.0.1";
        return;
    }
    // Parsed into a local document first: a failure leaves doc_ with what it held before.
    pugi::xml_document loaded;
    try {
        xml::Load(loaded, ReadFileBytes(file));
    } catch (const std::exception& e) {
        // Kept aside for the user to look at; the defaults stay.
        const std::string aside = file + ".bad-" + FormatDateTime("yyyymmddhhnnss", qx::Now());
        fs::rename(file, aside, ec);
        ClientLog(std::string("客户端配置文件不能读取，已另存为") + aside + "：" + e.what());
        Port = 7798;
        Server = "127.0.0.1";
        return;
    }
    // The file replaces the document (clearFirst: nodes of other parts included).
    (void)clearFirst;
    doc_.reset(loaded);
    pugi::xml_node common = xml::ChildNoCase(doc_.document_element(), "CommonConfig");
    if (!common) return;
    Reader r{common};
    UserId = r.Int("UserID", -1);
    StorePassword = r.Bool("StorePassword", false);
    UserName = r.Text("UserName", "");
    LastUserName = r.Text("LastUserName", "");
    Server = r.Text("Server", "");
    Port = static_cast<int32_t>(r.Int("Port", 7798));
    AssistPort = static_cast<int32_t>(r.Int("AssistPort", 7796));
    ServerHistory = r.Text("ServerHistory", "127.0.0.1");
    ServerType = static_cast<int32_t>(r.Int("ServerType", 0));
    ProfileName = r.Text("ProfileName", "");
    ThemeName = r.Text("ThemeName", "Whidbey");
    ExchangePassword = r.Text("ExchangePassword", "{5F2C7E19-B3D6-4A81-8E07-C29B4F6E31A5}");
    // Taken only from 1 to 1048576 KB (1 GB), and checked as 64 bits before the cast can cut it.
    // Outside that range the member keeps its former value; 5120 stands in only for a missing or
    // non-numeric element.
    if (const int64_t kb = r.Int("MaxPrintStyleKB", 5120); kb > 0 && kb <= 1024 * 1024) MaxPrintStyleKB = static_cast<int32_t>(kb);
    LookAndFeel = static_cast<int32_t>(r.Int("LookAndFeel", 2));
    // Between one second and one hour; anything else is the default.
    auto wait = [&r](const char* key) {
        // Checked before narrowing to 32 bits: 30000 stays, 500 becomes 100000 and is not raised
        // to 1000.
        const int64_t ms = r.Int(key, 100000);
        return static_cast<int32_t>(ms >= 1000 && ms <= 3600000 ? ms : 100000);
    };
    ConnectionWaitTimeout = wait("ConnectionWaitTimeout");
    AckWaitTimeout = wait("AckWaitTimeout");
    DesignMode = r.Bool("DesignMode", false);
    FocusedEditColor = r.Color("FocusedEditColor", 16771297);
    GridEvenColor = r.Color("GridEvenColor", 0x00FFFFFF);
    GridOddColor = r.Color("GridOddColor", 0x00FFFFFF);
    GridSelectedColor = r.Color("GridSelectedColor", 0x00800000);
    GridRowHeight = static_cast<int32_t>(r.Int("GridRowHeight", 17));
    PromptWhenPrinting = r.Bool("PromptWhenPrinting", false);
    CanShowLineNumber = r.Bool("CanShowLineNumber", true);
    ShowTipPannel = r.Bool("ShowTipPannel", true);
    ShowTipGroup = r.Bool("ShowTipGroup", true);
    ShowChartGroup = r.Bool("ShowChartGroup", true);
    TipInOutBill = r.Bool("TipInOutBill", true);
    TipAccount = r.Bool("TipAccount", true);
    ShowWarnGroup = r.Bool("ShowWarnGroup", false);
    ShowYesterdayGroup = r.Bool("ShowYesterdayGroup", false);
    VIPBirthPrompt = r.Bool("VIPBirthPrompt", false);
    CanStockWarn = r.Bool("CanStockWarn", false);
    CanOverLimitDayWarn = r.Bool("CanOverLimitDayWarn", false);
    CanPartnerAccountWarn = r.Bool("CanPartnerAccountWarn", false);
    CanCompanyAccountWarn = r.Bool("CanCompanyAccountWarn", false);
    CanCompleteLimitWarn = r.Bool("CanCompleteLimitWarn", false);
    CanGoodsOverDateWarn = r.Bool("CanGoodsOverDateWarn", false);

    // Cleared first, so that a file without a password does not leave the one from an earlier load
    // in place.
    Password.clear();
    bool rewrite = false;
    if (pugi::xml_node pw = xml::ChildNoCase(common, "Password")) {
        const std::string cipher = text::Trim(xml::TextOf(pw));
        if (!cipher.empty()) {
            try {
                // The mark decides the key: the user's own here, menuKey in the other branch.
                // Whatever goes wrong in decoding or decrypting ends in the catch below, which
                // drops the password and lets the load go on.
                if (text::SameText(pw.attribute("Key").value(), kUserKey)) {
                    Password = DecryptBytes(Unhex(cipher), PasswordKey(), kb256);
                } else {
                    // Text under menuKey is read and then noted for rewriting; the save below
                    // stores it under the user's key with the mark, so the next load takes the
                    // first branch.
                    Password = DecryptString(cipher, CipherKeys().menuKey);
                    rewrite = true;
                }
            } catch (const std::exception&) {
                Password.clear();
                ClientLog("记住的密码不能读取，已忽略。");
            }
        }
    }
    // Waits until the fields above are loaded, because SaveXMLConfig writes them all and would
    // otherwise put old member values into the file. A failed write is only logged; the loaded
    // settings stay in use.
    if (rewrite) {
        try {
            SaveXMLConfig();
        } catch (const std::exception& e) {
            ClientLog(std::string("客户端配置文件不能写入：") + e.what());
        }
    }
    // The members hold these values already. The setters are called for their second effect, which
    // is to carry the colours into the grid styles.
    if (TqxFramework::HasInstance()) {
        try {
            SetGridEvenColor(GridEvenColor);
            SetGridOddColor(GridOddColor);
            SetGridSelectedColor(GridSelectedColor);
        } catch (const std::exception&) {
            // No system module yet: its styles take the colours later.
        }
    }
}

// Updates doc_ in place instead of building a new document. Elements not named below, such as a
// MaxPrintStyleKB from the file, and sections beside CommonConfig therefore survive a save. When
// nothing was loaded, the root and the section are created here.
void TqxClientConfig::SaveXMLConfig() {
    pugi::xml_node root = doc_.document_element();
    if (!root) root = doc_.append_child("qxClient");
    pugi::xml_node c = Child(root, "CommonConfig");
    Put(c, "UserId", std::to_string(UserId));
    {
        pugi::xml_node pw = Child(c, "Password");
        while (pw.first_child()) pw.remove_child(pw.first_child());
        // append_attribute would add a second Key beside an old one, so the old one goes first.
        // With an empty password the element stays bare, and loading skips it.
        pw.remove_attribute("Key");
        if (!Password.empty()) {
            pw.append_attribute("Key") = kUserKey;
            // The cipher is raw bytes, which XML text cannot carry, hence the hex form that Unhex
            // reverses on loading.
            pw.text() = Hex(EncryptBytes(Password, PasswordKey(), kb256)).c_str();
        }
    }
    Put(c, "StorePassword", BoolText(StorePassword));
    Put(c, "UserName", UserName);
    Put(c, "LastUserName", LastUserName);
    Put(c, "Server", Server);
    Put(c, "Port", std::to_string(Port));
    Put(c, "AssistPort", std::to_string(AssistPort));
    Put(c, "ServerHistory", ServerHistory);
    Put(c, "ServerType", std::to_string(ServerType));
    Put(c, "ProfileName", ProfileName);
    Put(c, "ThemeName", ThemeName);
    Put(c, "LookAndFeel", std::to_string(LookAndFeel));
    Put(c, "ConnectionWaitTimeout", std::to_string(ConnectionWaitTimeout));
    Put(c, "AckWaitTimeout", std::to_string(AckWaitTimeout));
    Put(c, "DesignMode", BoolText(DesignMode));
    Put(c, "FocusedEditColor", ColorText(FocusedEditColor));
    Put(c, "GridEvenColor", ColorText(GridEvenColor));
    Put(c, "GridOddColor", ColorText(GridOddColor));
    Put(c, "GridSelectedColor", ColorText(GridSelectedColor));
    Put(c, "GridRowHeight", std::to_string(GridRowHeight));
    Put(c, "PromptWhenPrinting", BoolText(PromptWhenPrinting));
    Put(c, "CanShowLineNumber", BoolText(CanShowLineNumber));
    Put(c, "ShowTipPannel", BoolText(ShowTipPannel));
    Put(c, "ShowTipGroup", BoolText(ShowTipGroup));
    Put(c, "ShowChartGroup", BoolText(ShowChartGroup));
    Put(c, "TipInOutBill", BoolText(TipInOutBill));
    Put(c, "TipAccount", BoolText(TipAccount));
    Put(c, "ShowWarnGroup", BoolText(ShowWarnGroup));
    Put(c, "ShowYesterdayGroup", BoolText(ShowYesterdayGroup));
    Put(c, "VIPBirthPrompt", BoolText(VIPBirthPrompt));
    Put(c, "CanStockWarn", BoolText(CanStockWarn));
    Put(c, "CanOverLimitDayWarn", BoolText(CanOverLimitDayWarn));
    Put(c, "CanPartnerAccountWarn", BoolText(CanPartnerAccountWarn));
    Put(c, "CanCompanyAccountWarn", BoolText(CanCompanyAccountWarn));
    Put(c, "CanCompleteLimitWarn", BoolText(CanCompleteLimitWarn));
    Put(c, "CanGoodsOverDateWarn", BoolText(CanGoodsOverDateWarn));
    WriteFileAtomic(GetConfigFileName(), xml::Save(doc_), 0600);
}

// ---- account-set settings ----

void TqxClientConfig::ReadDBConfigText(const std::string& xmlText) {
    // Parsing comes first, so text that cannot be parsed throws before a setting has changed.
    // After that a missing element sets its member to the default given here rather than keeping
    // the present value.
    pugi::xml_document d;
    xml::Load(d, xmlText);
    Reader r{d.document_element()};
    BusinessOpened = r.Bool("BusinessOpened", true);
    CanMultiInfo = r.Bool("CanMultiInfo", true);
    CanSameCode = r.Bool("CanSameCode", true);
    CanSameName = r.Bool("CanSameName", true);
    CanSameBarCode = r.Bool("CanSameBarCode", true);
    CanNegtiveStock = r.Bool("CanNegtiveStock", true);
    DisplayStock = r.Bool("DisplayStock", true);
    DisplayPartnerFinancial = r.Bool("DisplayPartnerFinancial", true);
    TipWhenBelowCostPrice = r.Bool("TipWhenBelowCostPrice", true);
    TipWhenNegativeStock = r.Bool("TipWhenNegativeStock", true);
    TipWhenOverCredit = r.Bool("TipWhenOverCredit", true);
    CanPriceTrack = r.Bool("CanPriceTrack", true);
    ShowDetailForAssign = r.Bool("ShowDetailForAssign", true);
    CanSaleOverDateGoods = r.Bool("CanSaleOverDateGoods", true);
    NewBillAfterPost = r.Bool("NewBillAfterPost", false);
    NewBillAfterSave = r.Bool("NewBillAfterSave", false);
    NewBillNumberAfterPost = r.Bool("NewBillNumberAfterPost", false);
    WarnOnStart = r.Bool("WarnOnStart", false);
    CanDiscountTrack = r.Bool("CanDiscountTrack", false);
    BarCodeFirst = r.Bool("BarCodeFirst", false);
    NewRowAfterFillGoods = r.Bool("NewRowAfterFillGoods", false);
    StorehouseControl = r.Bool("StorehouseControl", false);
    CanSaleWithZeroCost = r.Bool("CanSaleWithZeroCost", false);
    DefaultTaxRate = r.Float("DefaultTaxRate", 0);
    LastOpenBusinessDateTime = r.Date("LastOpenBusinessDateTime", EmptyDate());
    PeromidBeginDate = r.Date("PeromidBeginDate", EmptyDate());
    PriceFormat = r.Text("PriceFormat", "0.00");
    QtyFormat = r.Text("QtyFormat", "0.00");
    MoneyFormat = r.Text("MoneyFormat", "0.00");
    PromotionPricePriority = static_cast<int32_t>(r.Int("PromotionPricePriority", 1));
    TracePricePriority = static_cast<int32_t>(r.Int("TracePricePriority", 2));
    PrePricePriority = static_cast<int32_t>(r.Int("PrePricePriority", 3));
    VIPBirthPromptBeforeDays = static_cast<int32_t>(r.Int("VIPBirthPromptBeforeDays", 1));
    BillPrintOverLimitOption = static_cast<int32_t>(r.Int("BillPrintOverLimitOption", 0));
    BillPrintCountForPrompt = r.Int("BillPrintCountForPrompt", 1);
    MultiUnitsMode = static_cast<int32_t>(r.Int("MultiUnitsMode", 0));
    DefaultGoodsUnit = r.Text("DefaultGoodsUnit", "");
}

void TqxClientConfig::LoadDBConfig() {
    if (!LoginObject().LoggedIn()) throw Exception("尚未登录系统，无法读取系统配置");
    // SaveDBConfig passes the same 2; the two must agree for a saved configuration to be the one
    // loaded again.
    ShopId = 2;
    ReadDBConfigText(Framework().GetSystemInterface().LoadDBConfig(ShopId));
    ApplyFormats();
}

// ReadDBConfigText fills only the members, so each format is passed through its setter once more
// to reach the display styles.
void TqxClientConfig::ApplyFormats() {
    SetPriceFormat(PriceFormat);
    SetQtyFormat(QtyFormat);
    SetMoneyFormat(MoneyFormat);
}

// Built from nothing, unlike the local file: a setting left out here would come back from
// ReadDBConfigText as its default. A new setting therefore needs a line in both methods, under the
// same element name.
std::string TqxClientConfig::DBConfigText() const {
    pugi::xml_document d;
    pugi::xml_node root = d.append_child("Root");
    auto put = [&](const char* n, const std::string& v) { root.append_child(n).text() = v.c_str(); };
    auto b = [&](const char* n, bool v) { put(n, BoolText(v)); };
    // Dates travel as numbers. Reader::Date applies the opposite conversion, so the two have to
    // change together.
    auto date = [&](const char* n, TDateTime v) { put(n, FloatToStr(TqxUtils::DateTimeToFBDouble(v))); };
    b("BusinessOpened", BusinessOpened);
    b("CanMultiInfo", CanMultiInfo);
    b("CanSameCode", CanSameCode);
    b("CanSameName", CanSameName);
    b("CanSameBarCode", CanSameBarCode);
    b("CanNegtiveStock", CanNegtiveStock);
    put("DefaultTaxRate", FloatToStr(DefaultTaxRate));
    b("DisplayStock", DisplayStock);
    b("DisplayPartnerFinancial", DisplayPartnerFinancial);
    b("TipWhenBelowCostPrice", TipWhenBelowCostPrice);
    b("TipWhenNegativeStock", TipWhenNegativeStock);
    b("TipWhenOverCredit", TipWhenOverCredit);
    b("NewBillAfterPost", NewBillAfterPost);
    b("NewBillAfterSave", NewBillAfterSave);
    b("NewBillNumberAfterPost", NewBillNumberAfterPost);
    date("LastOpenBusinessDateTime", LastOpenBusinessDateTime);
    date("PeromidBeginDate", PeromidBeginDate);
    b("WarnOnStart", WarnOnStart);
    b("CanPriceTrack", CanPriceTrack);
    b("CanDiscountTrack", CanDiscountTrack);
    b("BarCodeFirst", BarCodeFirst);
    b("NewRowAfterFillGoods", NewRowAfterFillGoods);
    put("PriceFormat", PriceFormat);
    put("QtyFormat", QtyFormat);
    put("MoneyFormat", MoneyFormat);
    put("PromotionPricePriority", std::to_string(PromotionPricePriority));
    put("TracePricePriority", std::to_string(TracePricePriority));
    put("PrePricePriority", std::to_string(PrePricePriority));
    b("StorehouseControl", StorehouseControl);
    put("VIPBirthPromptBeforeDays", std::to_string(VIPBirthPromptBeforeDays));
    put("BillPrintOverLimitOption", std::to_string(BillPrintOverLimitOption));
    put("BillPrintCountForPrompt", std::to_string(BillPrintCountForPrompt));
    put("MultiUnitsMode", std::to_string(MultiUnitsMode));
    b("ShowDetailForAssign", ShowDetailForAssign);
    b("CanSaleWithZeroCost", CanSaleWithZeroCost);
    b("CanSaleOverDateGoods", CanSaleOverDateGoods);
    put("DefaultGoodsUnit", DefaultGoodsUnit);
    return xml::ForWire(xml::Save(d));
}

void TqxClientConfig::SaveDBConfig() { Framework().GetSystemInterface().SaveDBConfig(2, DBConfigText()); }

// Without a framework only the member changes; a later ApplyFormats can still bring the format to
// the style. The quantity and money setters work the same way.
void TqxClientConfig::SetPriceFormat(const std::string& f) {
    PriceFormat = f;
    if (TqxFramework::HasInstance()) Framework().SetStyleDisplayFormat("StylePrice", f);
}

void TqxClientConfig::SetQtyFormat(const std::string& f) {
    QtyFormat = f;
    if (TqxFramework::HasInstance()) Framework().SetStyleDisplayFormat("StyleQty", f);
}

void TqxClientConfig::SetMoneyFormat(const std::string& f) {
    MoneyFormat = f;
    // Money is shown through two styles, which have to get the same format.
    if (TqxFramework::HasInstance()) {
        Framework().SetStyleDisplayFormat("StyleMoney", f);
        Framework().SetStyleDisplayFormat("StyleMoneyEx", f);
    }
}

namespace {
void ColorInto(const char* style, uint32_t c) {
    // Without a framework, or without a style of this name, nothing happens here; the calling
    // setter has stored the colour already.
    if (!TqxFramework::HasInstance()) return;
    // The number holds red in its low byte, then green, then blue, while QColor takes red first.
    // 0x00800000 gives red 0, green 0 and blue 128, a dark blue.
    if (ui::ColorStyle* s = Framework().EditStyles().GetColorStyle(style))
        s->Color = QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}
}  // namespace

void TqxClientConfig::SetGridEvenColor(uint32_t c) {
    // Stored before the style is looked up, so the value is there for SaveXMLConfig even when the
    // lookup throws. The other two colour setters keep this order.
    GridEvenColor = c;
    ColorInto("ColEven", c);
}
void TqxClientConfig::SetGridOddColor(uint32_t c) {
    GridOddColor = c;
    ColorInto("ColOdd", c);
}
void TqxClientConfig::SetGridSelectedColor(uint32_t c) {
    GridSelectedColor = c;
    ColorInto("ColSelected", c);
}

int64_t TqxClientConfig::GetDefaultPaymentTypeId() {
    data::DataTable* t = Framework().GetLookupInterface().GetLookupTable("tbl_PAYMENTTYPE");
    t->DisableControls();
    int64_t id = 0;
    bool found = false;
    try {
        t->SetFilter("IsDefault=1 and Stoped=0", true);
        t->SetFiltered(true);
        found = t->Locate("IsDefault", Variant(int32_t(1)), {true, false});
        // The id is copied while the filter still holds, so it does not depend on which row is
        // current once the filter is lifted.
        if (found) id = t->Value("ID_").AsInt64();
    } catch (...) {
        // Filter and disabled controls are state of the table and would outlast this call, so both
        // are undone before the exception goes on. The normal path below does the same.
        t->SetFiltered(false);
        t->EnableControls();
        throw;
    }
    t->SetFiltered(false);
    t->EnableControls();
    // Comes after the table is restored, because Abort leaves the method and would skip the
    // restoring.
    if (!found) {
        TqxClientUtils::ShowTip("请先在基本信息中配置缺省支付方式!");
        Abort();
    }
    return id;
}

// Answers the setting in effect: the stored wish counts only while the retail module is loaded.
// The member itself stays unchanged, so SaveXMLConfig keeps the user's choice when the module is
// absent.
bool TqxClientConfig::GetVIPBirthPrompt() const {
    return TqxFramework::HasInstance() && Framework().Modules().RetailLoaded() && VIPBirthPrompt;
}

// Follows the same rule as GetVIPBirthPrompt, with the repair module as its condition.
bool TqxClientConfig::GetCanCompleteLimitWarn() const {
    return TqxFramework::HasInstance() && Framework().Modules().RepairLoaded() && CanCompleteLimitWarn;
}

std::string TqxClientConfig::GetMenuData() { return Framework().GetFrameworkService().GetMenuData("", ""); }
void TqxClientConfig::SaveMenuData(const std::string& menu) {
    Framework().GetFrameworkService().SaveMenuData("", "", menu);
}

namespace {
// Holds the single configuration object. Being local to a function, it is ready whenever
// ClientConfig is first called, whatever the order of static initialisation.
std::unique_ptr<TqxClientConfig>& Config() {
    static std::unique_ptr<TqxClientConfig> c;
    return c;
}
}  // namespace

// Makes the object on demand with its initial values only; nothing is read from the file until
// LoadXMLConfig is called.
TqxClientConfig& ClientConfig() {
    if (!Config()) Config() = std::make_unique<TqxClientConfig>();
    return *Config();
}

// References taken from ClientConfig before this call dangle afterwards. A later ClientConfig
// makes a fresh object without the loaded settings.
void DestroyClientConfig() { Config().reset(); }

// ---- TqxClientObject ----

bool TqxClientObject::Login() {
    // A refused login returns before the server is asked for its time, so the offset stays as it
    // was.
    if (!LoginObject().Login()) return false;
    SetLocalSystemTime(Framework().GetFrameworkService().GetServerTime());
    return true;
}

void TqxClientObject::InitSysData() {
    Framework().GetLookupInterface().InitLookup();
    // Skipped when no selector controller exists; its find cache then stays unfilled by this call.
    if (BaseInfoSelectControllerExists()) BaseInfoSelectController().InitFindCache();
    // The count is checked because tab 0 exists only once a page is open.
    if (auto* pages = Framework().GetPageControl())
        if (pages->count() > 0) pages->SetTabImageIndex(0, 28);
}

std::string TqxClientObject::GetAppPath() const { return ClientFolder(); }
std::string TqxClientObject::GetConfigPath() const { return ClientFolder() + "Config/"; }
std::string TqxClientObject::GetLocalConfigFileName() const { return ClientConfig().GetConfigFileName(); }

void TqxClientObject::SetLocalSystemTime(TDateTime serverTime) { offset_ = serverTime.value - qx::Now().value; }

// Follows the local clock from the last SetLocalSystemTime on, so a change of that clock during
// the session shifts the answer by as much.
TDateTime TqxClientObject::Now() const { return TDateTime(qx::Now().value + offset_); }

TqxClientObject& ClientObject() {
    static TqxClientObject o;
    return o;
}

TDateTime ClientNow() { return ClientObject().Now(); }

}  // namespace qx
