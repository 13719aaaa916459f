/*
 * Holds the brand, series and customisation codes of the running program in one shared object and
 * builds the caption from them. Brand and series are fixed by the first initialisation, while the
 * codes can be replaced at any time. Start-up code should set both before captions or code checks
 * are used.
 */
#include "qxVersions.h"

#include <mutex>

#include "qxBuildVersion.h"

namespace qx {

namespace {
std::once_flag g_initialized;
}

TqxAppVersion& AppVersion() {
    static TqxAppVersion version;
    return version;
}

void TqxAppVersion::InitializeVersion(TqxAppType appType, TqxSeriesType seriesType) {
    // Later calls are ignored without an error, even with other values.
    std::call_once(g_initialized, [&] {
        AppVersion().appType_ = appType;
        AppVersion().seriesType_ = seriesType;
    });
}

void TqxAppVersion::InitCustomizeVersion(const TStringList* codes) {
    // Null keeps the present codes; an empty list clears them.
    if (!codes) return;
    TStringList& own = AppVersion().codes_;
    own.Clear();
    for (size_t i = 0; i < codes->Count(); ++i) own.Add((*codes)[i]);
}

std::string TqxAppVersion::GetCustomizeVersion() const {
    if (codes_.Empty()) return {};
    // A copy, so that setting the separators leaves the shared list untouched.
    TStringList list(codes_);
    list.Delimiter = '-';
    list.QuoteChar = '"';
    return list.DelimitedText();
}

std::string TqxAppVersion::ProductNameOf(TqxAppType appType) {
    switch (appType) {
        case 1: return "青岚远航";
        case 2: return "演示";
        case 3: return "青岚商通";
        case 4: return "青岚店管家";
        default: return {};
    }
}

std::string TqxAppVersion::SeriesNameOf(TqxSeriesType seriesType) {
    switch (seriesType) {
        case 2: return "五金建材";
        case 3: return "IT通讯";
        case 4: return "食品行业";
        case 5: return "服装行业";
        // Series 1 ends up here as well, and the caption then omits the dashes.
        default: return {};
    }
}

std::string TqxAppVersion::GetProductVersion() {
    std::string v = "V";
    v.append(std::to_string(QX_VERSION_MAJOR)).append(".").append(std::to_string(QX_VERSION_MINOR));
    return v;
}

std::string TqxAppVersion::GetClientCaption(bool shortCaption) const {
    // The general series has no name: no dashes before nothing.
    std::string caption = GetProductName();
    if (!GetSeriesName().empty()) caption += "--" + GetSeriesName();
    if (!shortCaption) caption += GetProductVersion();
    return caption;
}

bool CheckCustomVersion(const std::string& code) { return AppVersion().CustomizeCodes().IndexOf(code) >= 0; }

}  // namespace qx
