// The client object (login start, paths, the server-time offset, the data
// preparation after login) and the client configuration: the local file
// qxClient.xml ("CommonConfig" under "qxClient"; other parts keep their own
// nodes in the same document) and the account-set settings read from the
// server. The remembered password is enciphered with a random key of the user's
// own (an owner-only file), never with a built-in one. UI thread only.
#pragma once
#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "qxDateTime.h"
#include "qxDynamicRequest.h"

namespace qx {

class TqxClientConfig {
public:
    TqxClientConfig();

    // Local keys.
    int64_t UserId = -1;
    std::string Password;  // plain in memory, as typed
    bool StorePassword = false;
    std::string UserName, LastUserName;
    std::string Server;
    int32_t Port = 0;
    int32_t AssistPort = 7796;
    std::string ServerHistory;
    int32_t ServerType = 0;
    std::string ProfileName;
    std::string ThemeName;
    // Sheet password of bill exchange files (and its marker in them).
    std::string ExchangePassword = "{5F2C7E19-B3D6-4A81-8E07-C29B4F6E31A5}";
    // Largest print template imported (KB); the server holds its own limit.
    int32_t MaxPrintStyleKB = 5120;
    // Milliseconds the channel waits for a connection and for an answer.
    int32_t ConnectionWaitTimeout = 100000, AckWaitTimeout = 100000;
    int32_t LookAndFeel = 3;
    bool DesignMode = false;
    uint32_t FocusedEditColor = 0x00FFE8E1;
    uint32_t GridEvenColor = 0x00FFFDF4, GridOddColor = 0x00FFFFFF, GridSelectedColor = 0x00800000;
    int32_t GridRowHeight = 0;
    bool PromptWhenPrinting = false, CanShowLineNumber = true;
    bool ShowTipPannel = true, ShowTipGroup = true, ShowChartGroup = true, TipInOutBill = true, TipAccount = true;
    bool ShowWarnGroup = false, ShowYesterdayGroup = false, VIPBirthPrompt = false, CanStockWarn = false,
         CanOverLimitDayWarn = false, CanPartnerAccountWarn = false, CanCompanyAccountWarn = false,
         CanCompleteLimitWarn = false, CanGoodsOverDateWarn = false;

    // Account-set settings.
    int64_t ShopId = 2;
    bool BusinessOpened = true, CanMultiInfo = true, CanSameCode = true, CanSameName = true, CanSameBarCode = true,
         CanNegtiveStock = true, DisplayStock = true, DisplayPartnerFinancial = true, TipWhenBelowCostPrice = true,
         TipWhenNegativeStock = true, TipWhenOverCredit = true, CanPriceTrack = true, ShowDetailForAssign = true,
         CanSaleOverDateGoods = true;
    bool NewBillAfterPost = false, NewBillAfterSave = false, NewBillNumberAfterPost = false, WarnOnStart = false,
         CanDiscountTrack = false, BarCodeFirst = false, NewRowAfterFillGoods = false, StorehouseControl = false,
         CanSaleWithZeroCost = false;
    double DefaultTaxRate = 0;
    TDateTime LastOpenBusinessDateTime = EmptyDate(), PeromidBeginDate = EmptyDate();
    std::string PriceFormat = "0.00", QtyFormat = "0.00", MoneyFormat = "0.00";
    int32_t PromotionPricePriority = 1, TracePricePriority = 2, PrePricePriority = 3, VIPBirthPromptBeforeDays = 1,
            BillPrintOverLimitOption = 0, MultiUnitsMode = 0;
    int64_t BillPrintCountForPrompt = 1;
    std::string DefaultGoodsUnit;

    // The file in use (see ConfigFolder).
    std::string GetConfigFileName() const;
    // Reads the local file; a missing file sets server 127.0.0.1 and port 7798. A
    // file that cannot be read is kept aside (qxClient.xml.bad-<time>) and the
    // defaults stay. A password under the old key is read once and rewritten.
    void LoadXMLConfig(bool clearFirst = false);
    // Writes the whole document (other parts' nodes kept) through a temporary file.
    void SaveXMLConfig();
    pugi::xml_document& Document() { return doc_; }

    // "尚未登录系统，无法读取系统配置" without a login.
    void LoadDBConfig();
    void SaveDBConfig();
    // The settings document as SaveDBConfig sends it.
    std::string DBConfigText() const;
    // Reads a settings document (keys missing keep their defaults).
    void ReadDBConfigText(const std::string& xml);

    void SetPriceFormat(const std::string& format);
    void SetQtyFormat(const std::string& format);
    void SetMoneyFormat(const std::string& format);
    void SetGridEvenColor(uint32_t color);
    void SetGridOddColor(uint32_t color);
    void SetGridSelectedColor(uint32_t color);
    // The default payment type's id; tip "请先在基本信息中配置缺省支付方式!" and a silent abort without one.
    int64_t GetDefaultPaymentTypeId();
    bool GetVIPBirthPrompt() const;
    bool GetCanCompleteLimitWarn() const;
    bool GetCanGoodsOverDateWarn() const { return CanGoodsOverDateWarn; }

    std::string GetMenuData();
    void SaveMenuData(const std::string& menu);

    // The key the remembered password is enciphered with (made on first use in
    // the user's folder, mode 0600).
    static std::string PasswordKeyFileName();
    static std::string PasswordKey();
    // Older files hold the password under the menu key (CipherKeys().menuKey, a
    // setting): such a password is read once and written again under the user's key.

private:
    void ApplyFormats();
    pugi::xml_document doc_;
};

TqxClientConfig& ClientConfig();
void DestroyClientConfig();

class TqxClientObject {
public:
    // Shows the login window; on success takes the server's time as this client's clock.
    bool Login();
    // Prepares the lookups after login.
    void InitSysData();
    // The program's folder and its Config folder (trailing '/').
    std::string GetAppPath() const;
    std::string GetConfigPath() const;
    std::string GetLocalConfigFileName() const;
    TqxClientConfig& GetClientConfig() const { return ClientConfig(); }
    // The machine clock is never set: the offset to the server's time is kept.
    void SetLocalSystemTime(TDateTime serverTime);
    // This client's "now": the machine's time plus the offset to the server's.
    TDateTime Now() const;
    double ServerTimeOffset() const { return offset_; }
    TqxDynamicRequest& DynamicRequest() { return request_; }

private:
    double offset_ = 0;
    TqxDynamicRequest request_;
};

TqxClientObject& ClientObject();
// The client's "now" (ClientObject().Now()).
TDateTime ClientNow();

}  // namespace qx
