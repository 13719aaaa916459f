/*
 * Checks the registry of loadable modules: its fixed entries, the version test that decides
 * whether a library may be loaded, and the warning when it may not. The loading tests copy a
 * prepared library into a temporary folder under a registered file name and point a descriptor or
 * a local TqxModuleLicense at it. CanLoadModule merely decides; the caller loads the library and
 * reports back through SetModuleLoaded. The shared instance is expected to be untouched, so tests
 * that change state use their own.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "qxBuildVersion.h"
#include "qxModules.h"
#include "qxTestSupport.h"
#include "qxUtils.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

const char* Warning(const std::string& file) {
    // Static storage keeps the returned pointer valid until the next call replaces the text.
    static std::string s;
    s = "模块" + file + "不存在或版本不正确，不能加载, 该模块的功能将无法使用！";
    return s.c_str();
}

// Loads a library that passed the check, as the framework does, and calls into it.
bool LoadAndCall(const std::string& path) {
    // RTLD_NOW resolves the library's symbols at once, so an unresolved one fails here and not at
    // the first call. RTLD_LOCAL keeps its names out of the lookups of libraries loaded later.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    auto fn = reinterpret_cast<int (*)()>(dlsym(h, "qxTestModuleAnswer"));
    // The function must run before dlclose, after which its address may no longer be mapped. A
    // missing symbol gives null and counts as failure.
    bool ok = fn && fn() == 42;
    dlclose(h);
    return ok;
}

}  // namespace

TEST(ModuleLicense, HoldsTheNineModulesInOrderWithTheirMustLoadRule) {
    // shipped defaults to true, so just the qxRetail row has to spell it out.
    struct Row { TqxModuleType type; const char* file; const char* caption; bool mustLoad; bool shipped = true; };
    const Row rows[] = {
        {mtSystem, "qxSystem.so", "系统模块", true},
        {mtBaseInfo, "qxBaseInfo.so", "基本信息模块", true},
        {mtBill, "qxBillActions.so", "进销存单据模块", true},
        {mtQuery, "qxQueries.so", "基本查询报表模块", true},
        {mtRetail, "qxRetail.so", "零售及报表模块", true, false},
        {mtSequence, "qxSequence.so", "序列号及报表模块", false},
        {mtMaterialFlow, "qxMaterialFlow.so", "物流结算及报表模块", false},
        {mtPushMoney, "qxPushMoney.so", "提成管理模块", false},
        {mtRepair, "qxRepair.so", "维修业务模块", false},
    };
    TqxModuleLicense& lic = qxModuleLicense();
    EXPECT_EQ(&lic, &qxModuleLicense());
    ASSERT_EQ(lic.GetModuleCount(), 9);
    for (int i = 0; i < 9; ++i) {
        const TqxModuleDescriptor& m = lic.GetModule(i);
        EXPECT_EQ(m.ModuleType(), rows[i].type);
        EXPECT_EQ(m.FileName(), rows[i].file);
        EXPECT_EQ(m.Caption(), rows[i].caption);
        EXPECT_EQ(m.MustLoad(), rows[i].mustLoad);
        EXPECT_EQ(m.Shipped(), rows[i].shipped);
        EXPECT_FALSE(m.Loaded());
        EXPECT_FALSE(m.Failed());
        EXPECT_EQ(lic.FindModule(i), &m);
    }
    // Past the end the two lookups differ: FindModule answers null, GetModule throws.
    EXPECT_EQ(lic.FindModule(9), nullptr);
    EXPECT_THROW(lic.GetModule(9), std::out_of_range);
}

TEST(ModuleLicense, AddingASecondModuleOfATypeKeepsTheFirst) {
    TqxModuleLicense lic;
    TqxModuleDescriptor* first = lic.FindModule(mtQuery);
    auto second = std::make_unique<TqxModuleDescriptor>("other.so", mtQuery, "x");
    // AddModule returns the descriptor already held for the type. It moves from its argument only
    // when it stores it, so the refused one stays with the caller.
    EXPECT_EQ(lic.AddModule(std::move(second)), first);
    EXPECT_TRUE(second) << "the caller keeps a descriptor that was not stored";
    EXPECT_EQ(lic.GetModuleCount(), 9);
    EXPECT_EQ(lic.FindModule(mtQuery)->FileName(), "qxQueries.so");
}

TEST(ModuleLicense, ApplicationVersionIsTheProgramsMarkedVersion) {
    EXPECT_EQ(TqxSysUtils::GetApplicationVersion(), QX_VERSION_TEXT);
}

TEST(ModuleLicense, RightVersionLoadsUntilMarkedLoaded) {
    test::TempDir dir;
    fs::copy_file(QX_TEST_MODULE_RIGHT, dir / "qxRepair.so");
    TqxModuleLicense lic;
    lic.SetModuleFolder(dir.path().string());
    EXPECT_EQ(lic.FindModule(mtRepair)->GetModuleVersion(), QX_VERSION_TEXT);
    EXPECT_TRUE(lic.CanLoadModule(mtRepair));
    EXPECT_TRUE(lic.CanLoadModule(mtRepair)) << "checking twice is no load";
    ASSERT_TRUE(LoadAndCall(lic.FindModule(mtRepair)->FilePath()));
    // The registry learns of a load only from this call. From then on CanLoadModule answers false,
    // meaning already loaded, and does not throw.
    lic.SetModuleLoaded(mtRepair, true);
    EXPECT_TRUE(lic.GetModuleLoaded(mtRepair));
    EXPECT_FALSE(lic.CanLoadModule(mtRepair));
}

TEST(ModuleLicense, MissingOrWrongVersionWarnsOnceAndIsNotLoaded) {
    test::TempDir dir;
    // Only this file exists, so mtRepair covers the missing library and mtSequence the one with
    // another version. Both give the same warning.
    fs::copy_file(QX_TEST_MODULE_OTHER, dir / "qxSequence.so");
    TqxModuleLicense lic;
    lic.SetModuleFolder(dir.path().string());
    EXPECT_EQ(lic.FindModule(mtSequence)->GetModuleVersion(), "4.9.0.1");
    for (TqxModuleType t : {mtRepair, mtSequence}) {
        TqxModuleDescriptor* m = lic.FindModule(t);
        try {
            lic.CanLoadModule(t);
            ADD_FAILURE() << m->FileName();
        } catch (const EModuleLoadError& e) {
            EXPECT_STREQ(e.what(), Warning(m->FileName()));
        }
        // The failure is remembered in the descriptor, which is how the second check can answer
        // false without repeating the warning.
        EXPECT_TRUE(m->Failed());
        EXPECT_FALSE(lic.CanLoadModule(t)) << "the second check is silent";
        EXPECT_FALSE(lic.GetModuleLoaded(t));
    }
    EXPECT_FALSE(lic.CanLoadModule(static_cast<TqxModuleType>(20)));
}

TEST(ModuleLicense, VersionsCompareAsNumbersSoAModuleAtTenOrAboveLoads) {
    test::TempDir dir;
    fs::copy_file(QX_TEST_MODULE_TEN, dir / "qxPushMoney.so");
    struct Case { const char* app; bool loads; };
    const Case cases[] = {{"10.2.0.5", true}, {"10.02.0.5", true}, {"10.2.0.50", false}, {"a.2.0.5", false}};
    for (const Case& c : cases) {
        // A fresh descriptor for each case, because one that has failed would answer false next
        // time instead of throwing.
        TqxModuleDescriptor m("qxPushMoney.so", mtPushMoney, "提成管理模块");
        m.SetFolder(dir.path().string());
        if (c.loads) {
            EXPECT_TRUE(m.CanLoad(c.app)) << c.app;
        } else {
            EXPECT_THROW(m.CanLoad(c.app), EModuleLoadError) << c.app;
        }
    }
}
