#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "qxBuildVersion.h"
#include "qxPluginHost.h"
#include "qxTestSupport.h"

using namespace qx::plugins;
namespace fs = std::filesystem;

namespace {

std::string CopyAs(const qx::test::TempDir& dir, const char* from, const std::string& name) {
    fs::copy_file(from, dir / name);
    return (dir / name).string();
}

}  // namespace

TEST(PluginHost, LoadsOnlyAVersionedModuleWithItsEntryPointsAndKeepsEveryRefusal) {
    qx::test::TempDir dir;
    ModuleHost host;
    EXPECT_EQ(host.RequiredVersion(), QX_VERSION_TEXT) << "the running program's version";
    struct Case {
        std::string path;
        const char* message;
    };
    const Case refused[] = {
        {(dir / "qxMissing.so").string(), "模块文件"},
        {CopyAs(dir, QX_FAKE_NOVERSION, "qxNoVersion.so"), "模块qxNoVersion.so没有版本信息，不能载入！"},
        {CopyAs(dir, QX_FAKE_OTHER, "qxOther.so"),
         "模块qxOther.so的版本4.9.0.1与程序版本" QX_VERSION_TEXT "不一致，不能载入！"},
        {CopyAs(dir, QX_FAKE_NOEXPORT, "qxNoExport.so"), "模块qxNoExport.so不是有效的插件模块！"},
    };
    for (const auto& c : refused) {
        try {
            host.LoadModule(c.path);
            ADD_FAILURE() << c.path << " was loaded";
        } catch (const EPluginError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
    EXPECT_EQ(host.Errors().size(), 4u);
    EXPECT_TRUE(host.Modules().empty());
    EXPECT_EQ(dlopen((dir / "qxOther.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "a refused library was opened";

    LoadedModule& m = host.LoadModule(CopyAs(dir, QX_FAKE_GOOD, "qxGood.so"), false);
    EXPECT_EQ(m.fileName, "qxGood.so");
    EXPECT_EQ(m.version, QX_VERSION_TEXT);
    EXPECT_FALSE(m.managed);
    EXPECT_EQ(m.controller->Host(), &host);
    EXPECT_EQ(host.ModuleByName("fake.library"), m.controller);
    EXPECT_EQ(host.FindModule("QXGOOD.SO"), &m);
    EXPECT_THROW(host.LoadModule((dir / "qxGood.so").string()), EPluginError) << "loaded twice";
    EXPECT_EQ(host.Modules().size(), 1u);
    EXPECT_EQ(host.Errors().size(), 5u);
    auto hosted = reinterpret_cast<int (*)()>(dlsym(dlopen((dir / "qxGood.so").c_str(), RTLD_NOW | RTLD_NOLOAD),
                                                    "qxFakeHosted"));
    ASSERT_NE(hosted, nullptr);
    EXPECT_EQ(hosted(), 1) << "the host handed itself over once";
}
