// A small module library for the plug-in host's tests.
#include "qxBuildVersion.h"
#include "qxPluginHost.h"

#if defined(QX_FAKE_VERSION)
QX_DEFINE_FILE_VERSION();
#elif defined(QX_FAKE_OTHER_VERSION)
extern "C" __attribute__((used, visibility("default"), section(".qxversion")))
const char qxFileVersion[] = QX_FILE_VERSION_MARKER "4.9.0.1";
#endif

namespace {

class FakeController : public qx::plugins::ModuleController {
public:
    std::string ModuleName() const override { return "Fake.Library"; }
    void SetHost(qx::plugins::ModuleHost* host) override {
        ModuleController::SetHost(host);
        ++hosted;
    }
    int hosted = 0;
};

}  // namespace

#if defined(QX_FAKE_EXPORTS)
QX_EXPORT_MODULE_CONTROLLER(FakeController)
#endif

extern "C" __attribute__((visibility("default"))) int qxFakeHosted() {
#if defined(QX_FAKE_EXPORTS)
    return static_cast<FakeController*>(HYGetModuleController())->hosted;
#else
    return -1;
#endif
}
