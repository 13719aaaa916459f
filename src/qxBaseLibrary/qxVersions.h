// The process-wide application version record: application type (brand),
// industry series and customize codes. Each program fixes them once at start
// (InitializeVersion, InitCustomizeVersion) before other threads run; later
// reads from any thread need no lock. The record lives until the process ends.
#pragma once
#include <array>
#include <string>

#include "qxStringList.h"
#include "qxTypes.h"

namespace qx {

// Short caption of industry series s at entry s - 1.
inline constexpr std::array<const char*, 6> SeriesCaptions = {
    "通用系列", "五金建材", "IT通讯", "食品", "服装", "眼镜"};

class TqxAppVersion {
public:
    TqxAppVersion(const TqxAppVersion&) = delete;
    TqxAppVersion& operator=(const TqxAppVersion&) = delete;

    // The first call in the process stores both values; later calls do nothing.
    static void InitializeVersion(TqxAppType appType, TqxSeriesType seriesType);
    // Replaces the customize codes by a copy of codes; null changes nothing.
    static void InitCustomizeVersion(const TStringList* codes);

    TqxAppType GetAppType() const { return appType_; }
    TqxSeriesType GetSeriesType() const { return seriesType_; }
    bool GetIsCustomizeVersion() const { return !codes_.Empty(); }
    // The codes joined by "-" with the delimited-text quoting; empty when none.
    std::string GetCustomizeVersion() const;
    const TStringList& CustomizeCodes() const { return codes_; }
    std::string GetProductName() const { return ProductNameOf(appType_); }
    std::string GetSeriesName() const { return SeriesNameOf(seriesType_); }
    // The texts of each application type and industry series; empty for others.
    static std::string ProductNameOf(TqxAppType appType);
    static std::string SeriesNameOf(TqxSeriesType seriesType);
    // The product's version as the captions show it: "V" major.minor of the build.
    static std::string GetProductVersion();
    // Product name, "--", series name; without shortCaption the product version follows.
    std::string GetClientCaption(bool shortCaption = true) const;

private:
    friend TqxAppVersion& AppVersion();
    TqxAppVersion() = default;
    TqxAppType appType_ = 0;
    TqxSeriesType seriesType_ = 0;
    TStringList codes_;
};

// The process-wide record, created on first use.
TqxAppVersion& AppVersion();
// True when code is one of the customize codes (letter case ignored).
bool CheckCustomVersion(const std::string& code);

}  // namespace qx
