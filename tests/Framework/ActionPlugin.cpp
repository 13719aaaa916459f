// Module libraries of the action tests, one source built several ways: the good
// one registers a form, a dialog, a command and a forbidden form action; another
// registers an id the good one has already; one throws while registering; one
// carries another version; one exports nothing.
#include <QDialog>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "qxActions.h"
#include "qxBuildVersion.h"
#include "qxClientModuleManager.h"
#include "qxFormActions.h"

#if defined(QX_ACT_OTHER_VERSION)
// The marker sits in a section of its own and is flagged as used, so it stays in the library
// although no code here reads it. The load test expects the version written here to appear in the
// refusal text.
extern "C" __attribute__((used, visibility("default"), section(".qxversion")))
const char qxFileVersion[] = QX_FILE_VERSION_MARKER "4.9.0.1";
#else
QX_DEFINE_FILE_VERSION();
#endif

using namespace qx;

namespace {

// The constructor and destructor of TestDialogAction move this count up and down, so 0 means that
// every dialog handler made so far has been destroyed.
int g_dialogs = 0;   // dialog actions alive
int g_commands = 0;  // command runs

// Every form action of this library opens this window. It holds one label with a tag and one
// without, and a table view, so that a test can compare how the host styles them.
class TestForm : public TqxActionFormBase {
public:
    explicit TestForm(TqxActionHandler* owner) : TqxActionFormBase(owner) {
        auto* l = new QVBoxLayout(this);
        auto* styled = new QLabel("styled", this);
        styled->setObjectName("lblStyled");
        auto* own = new QLabel("own", this);
        own->setObjectName("lblOwn");
        // Tag 1 exempts a control from the common look: the test expects no lookAndFeel property
        // on this label, while lblStyled must carry the configured one.
        own->setProperty("tag", 1);
        l->addWidget(styled);
        l->addWidget(own);
        l->addWidget(new QTableView(this));
    }
    // A window marked "refuse" does not let itself be closed.
    bool CloseQuery() override { return !property("refuse").toBool(); }
};

class TestFormAction : public TqxFormAction {
public:
    // The factory passes the handler on to the form as its owner, and the id 910001 is the one the
    // PERMIT rows and the duplicate registration refer to.
    static void RegisterSelf() {
        ActionRepository().RegisterAction(910001, "测试表单", ActionClassOf<TestFormAction>(),
                                          [](TqxActionHandler* h) -> QWidget* { return new TestForm(h); },
                                          atBaseInfo);
    }
    // The order matters, because permission flags are read against it: the test finds ptEdit at
    // index 2, and flags of 5 grant the first and third type but not ptNew.
    static void RegisterPermitTypes(TqxActionDescriptor& d) { d.AddPermitTypes({ptDo, ptNew, ptEdit}, true); }
};

// A second id with the same kind of window lets two tabs be open at once, which the tab order and
// close tests need.
class SecondFormAction : public TqxFormAction {
public:
    static void RegisterSelf() {
        ActionRepository().RegisterAction(910005, "测试第二表单", ActionClassOf<SecondFormAction>(),
                                          [](TqxActionHandler* h) -> QWidget* { return new TestForm(h); },
                                          atBaseInfo);
    }
};

// No PERMIT row is written for 910004, so the action is registered and known but the employee may
// not run it.
class ForbiddenAction : public TqxFormAction {
public:
    static void RegisterSelf() {
        ActionRepository().RegisterAction(910004, "测试禁用", ActionClassOf<ForbiddenAction>(),
                                          [](TqxActionHandler* h) -> QWidget* { return new TestForm(h); },
                                          atBaseInfo);
    }
};

class TestDialog : public TqxDialogActionForm {
public:
    explicit TestDialog(TqxActionHandler* owner) : TqxDialogActionForm(owner) {}
};

class TestDialogAction : public TqxDialogFormAction {
public:
    TestDialogAction() { ++g_dialogs; }
    ~TestDialogAction() override { --g_dialogs; }
    void OnInit() override { ++inits; }
    int inits = 0;
    static void RegisterSelf() {
        ActionRepository().RegisterAction(910002, "测试对话框", ActionClassOf<TestDialogAction>(),
                                          [](TqxActionHandler* h) -> QWidget* { return new TestDialog(h); },
                                          atBaseInfo);
    }
};

class TestCommand : public TqxNonFormAction {
public:
    // The run is counted before the base class takes over, so it counts whatever the base returns.
    bool Execute() override {
        ++g_commands;
        return TqxNonFormAction::Execute();
    }
    static void RegisterSelf() {
        // The factory is empty because a command has no window to create.
        ActionRepository().RegisterAction(910003, "测试命令", ActionClassOf<TestCommand>(), {}, atSystem);
    }
};

// It reuses id 910001 of TestFormAction under another caption. The good library must be loaded
// first for this one to be the duplicate.
class DuplicateAction : public TqxNonFormAction {
public:
    static void RegisterSelf() {
        ActionRepository().RegisterAction(910001, "重复的功能", ActionClassOf<DuplicateAction>(), {}, atSystem);
    }
};

// It follows DuplicateAction in the same registration list, so finding 910101 afterwards shows
// that a refused duplicate does not stop the actions behind it.
class OtherModuleAction : public TqxNonFormAction {
public:
    static void RegisterSelf() {
        ActionRepository().RegisterAction(910101, "另一模块功能", ActionClassOf<OtherModuleAction>(), {}, atSystem);
    }
};

class TestController : public TqxClientModuleController {
public:
    std::string ModuleName() const override { return QX_ACT_MODULE_NAME; }
    TqxModuleType GetModuleType() const override { return mtRepair; }
    void RegisterModuleActions() override {
        TqxClientModuleController::RegisterModuleActions();
#if defined(QX_ACT_THROWS)
        // The text is part of the contract with the load test, which looks for it in the error the
        // host reports.
        throw Exception("测试模块不能启动");
#elif defined(QX_ACT_DUPLICATE)
        RegisterActions({ActionClassOf<DuplicateAction>(), ActionClassOf<OtherModuleAction>()});
#else
        RegisterActions({ActionClassOf<TestFormAction>(), ActionClassOf<TestDialogAction>(),
                         ActionClassOf<TestCommand>(), ActionClassOf<ForbiddenAction>(),
                         ActionClassOf<SecondFormAction>()});
#endif
    }
};

}  // namespace

#if !defined(QX_ACT_NO_EXPORT)
// Without this export the library still loads as a file but offers no controller, which the host
// reports as not being a valid plug-in module.
QX_EXPORT_MODULE_CONTROLLER(TestController)
#endif

extern "C" __attribute__((visibility("default"))) int qxTestDialogsAlive() { return g_dialogs; }
// C linkage keeps the plain name that the test passes to dlsym.
extern "C" __attribute__((visibility("default"))) int qxTestCommandRuns() { return g_commands; }
