#include <gtest/gtest.h>

#include <cstdlib>

#include "qxVersions.h"

using namespace qx;

namespace {

// The whole life of the process-wide record; the failures it finds are its exit code.
void LifeOfTheRecord() {
    TqxAppVersion& v = AppVersion();
    EXPECT_EQ(&v, &AppVersion());
    EXPECT_EQ(v.GetAppType(), 0);
    EXPECT_EQ(v.GetProductName(), "");
    EXPECT_EQ(v.GetSeriesName(), "");

    TqxAppVersion::InitializeVersion(1, 2);
    TqxAppVersion::InitializeVersion(3, 4);
    EXPECT_EQ(v.GetAppType(), 1);
    EXPECT_EQ(v.GetSeriesType(), 2);
    EXPECT_EQ(v.GetProductName(), "青岚远航");
    EXPECT_EQ(v.GetClientCaption(), "青岚远航--五金建材");
    EXPECT_EQ(v.GetClientCaption(false), "青岚远航--五金建材" + TqxAppVersion::GetProductVersion());

    EXPECT_FALSE(v.GetIsCustomizeVersion());
    EXPECT_EQ(v.GetCustomizeVersion(), "");
    TStringList codes{"A1", "B2"};
    TqxAppVersion::InitCustomizeVersion(&codes);
    EXPECT_EQ(v.GetCustomizeVersion(), "A1-B2");
    EXPECT_TRUE(CheckCustomVersion("a1"));
    EXPECT_FALSE(CheckCustomVersion("C3"));
    TqxAppVersion::InitCustomizeVersion(nullptr);
    EXPECT_EQ(v.GetCustomizeVersion(), "A1-B2");
    TStringList quoted{"x y", "p-q"};
    TqxAppVersion::InitCustomizeVersion(&quoted);
    EXPECT_EQ(v.GetCustomizeVersion(), "\"x y\"-\"p-q\"");
    TStringList one{""};
    TqxAppVersion::InitCustomizeVersion(&one);
    EXPECT_EQ(v.GetCustomizeVersion(), "\"\"");
    TStringList none;
    TqxAppVersion::InitCustomizeVersion(&none);
    EXPECT_FALSE(v.GetIsCustomizeVersion());
    EXPECT_EQ(v.GetCustomizeVersion(), "");
    std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace

// The record is set once per process: its life runs in a child process of its
// own, so the test starts from a fresh record however often it runs.
TEST(AppVersion, SetOnceThenReadEverywhere) {
    EXPECT_EXIT(LifeOfTheRecord(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(AppVersion().GetAppType(), 0);
}

// The general series (1) has no name: its captions end with the product name
// (and the version), no dashes before nothing.
TEST(AppVersion, TheGeneralSeriesCaptionHasNoDanglingDashes) {
    EXPECT_EXIT(
        {
            TqxAppVersion::InitializeVersion(1, 1);
            const bool plain = AppVersion().GetClientCaption() == "青岚远航";
            const bool versioned = AppVersion().GetClientCaption(false) == "青岚远航" + TqxAppVersion::GetProductVersion();
            std::exit(plain && versioned ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(AppVersion, NamesAndCaptionsPerSeries) {
    EXPECT_STREQ(SeriesCaptions[0], "通用系列");
    EXPECT_STREQ(SeriesCaptions[5], "眼镜");
    EXPECT_STREQ(SeriesCaptions[3], "食品");
    const std::pair<int, const char*> series[] = {{0, ""}, {1, ""}, {2, "五金建材"}, {3, "IT通讯"},
                                                  {4, "食品行业"}, {5, "服装行业"}, {6, ""}};
    for (auto [s, name] : series) EXPECT_EQ(TqxAppVersion::SeriesNameOf(static_cast<TqxSeriesType>(s)), name);
    EXPECT_EQ(TqxAppVersion::ProductNameOf(0), "");
    EXPECT_EQ(TqxAppVersion::ProductNameOf(2), "演示");
    EXPECT_EQ(TqxAppVersion::ProductNameOf(5), "");
}
