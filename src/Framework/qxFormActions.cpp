#include "qxFormActions.h"

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "qxActionController.h"
#include "qxBars.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxEditStyles.h"
#include "qxExportClasses.h"
#include "qxGridUtils.h"
#include "qxWindowKeys.h"

namespace qx {

namespace {

// The tag a component carries (0 unless set): components with a tag keep their own look.
int TagOf(const QObject* o) { return o->property("tag").toInt(); }

// Every component of the window, the window itself first.
QList<QObject*> ComponentsOf(QWidget* w) {
    QList<QObject*> all{w};
    all += w->findChildren<QObject*>();
    return all;
}

}  // namespace

// ---- action windows ----

TqxActionFormBase::TqxActionFormBase(TqxActionHandler* owner, QWidget* parent) : QWidget(parent), action_(owner) {}

QWidget* TqxActionFormBase::GetFormControl(const std::string& name) {
    return findChild<QWidget*>(QString::fromStdString(name));
}

QObject* TqxActionFormBase::GetFormComponent(const std::string& name) {
    return findChild<QObject*>(QString::fromStdString(name));
}

void TqxActionFormBase::SetControlFocus(const std::string& name) {
    if (QWidget* w = GetFormControl(name)) w->setFocus();
}

// ---- form action ----

TqxFormAction::~TqxFormAction() {
    if (form_) delete form_.data();
}

IqxActionForm* TqxFormAction::GetActionFormIntf() { return ActionFormOf(GetActionForm()); }

QWidget* TqxFormAction::CreateActionForm() {
    TqxActionDescriptor* d = GetProperties();
    if (!d || !d->FormClass) throw Exception("窗体未创建！");
    QWidget* w = d->FormClass(this);
    w->setWindowFlag(Qt::FramelessWindowHint, true);
    w->setWindowState(Qt::WindowMaximized);
    form_ = w;
    if (auto* f = ActionFormOf(w)) {
        ui::BarManager* bars = ActionController().GetBarManager();
        if (bars) bars->BeginUpdate();
        try {
            f->SetBarManager(bars);
            InitToolBar();
        } catch (...) {
            if (bars) bars->EndUpdate();
            throw;
        }
        if (bars) bars->EndUpdate();
    }
    return w;
}

void TqxFormAction::InitToolBar() {
    IqxActionForm* f = GetActionFormIntf();
    if (!form_ || !f) throw Exception("窗体未创建！");
    f->CreateToolBar();
    f->InitToolBar();
}

void TqxFormAction::SetControlStyle(QObject* component, TqxLookAndFeelKind kind) {
    component->setProperty("lookAndFeel", kind);
}

void TqxFormAction::SetUIStyle(TqxLookAndFeelKind kind) {
    uiStyle_ = kind;
    QWidget* w = GetActionForm();
    if (!w) return;
    for (QObject* o : ComponentsOf(w))
        if (TagOf(o) == 0) SetControlStyle(o, kind);
}

QTableView* TqxFormAction::GetExportGrid() {
    IqxActionForm* f = GetActionFormIntf();
    return f ? f->GetExportGrid() : nullptr;
}

void TqxFormAction::DoExportToExcel() { TqxActionExport(this).QuickExportToExcel(); }

void TqxFormAction::RefreshControlsEditingStyle() {
    InitControlsEditingStyle();
    QWidget* w = GetActionForm();
    if (!w) return;
    const int height = ClientConfig().GridRowHeight;
    for (QTableView* grid : w->findChildren<QTableView*>()) {
        grid->setUpdatesEnabled(false);
        if (height > 0) grid->verticalHeader()->setDefaultSectionSize(height);
        if (auto* g = qobject_cast<ui::DBGridView*>(grid)) SetSumFooterFormats(*g);
        grid->setUpdatesEnabled(true);
    }
}

bool TqxFormAction::Execute() {
    ui::PageControl* pages = ActionController().GetPageControl();
    if (!pages) throw Exception("PageControl属性没有赋值！");
    if (!form_) {
        QWidget* w = CreateActionForm();
        if (!ActionFormOf(w)) {
            delete w;
            form_ = nullptr;
            throw Exception("不是合法的ActionForm！");
        }
        auto* tab = new QWidget;
        auto* layout = new QVBoxLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
        w->setParent(tab);
        w->setWindowFlags(Qt::Widget);
        layout->addWidget(w);
        const int index = pages->addTab(tab, QString::fromStdString(GetActionName()));
        pages->SetTabImageIndex(index, GetActionImageIndex());
        pages->setCurrentIndex(index);
        if (TqxActionDescriptor* d = GetProperties()) {
            d->SetActionForm(w);
            d->SetTabSheet(tab);
        }
    }
    SetUIStyle(ClientConfig().LookAndFeel);
    form_->show();
    form_->update();
    RefreshControlsEditingStyle();
    PushHistory();
    return true;
}

void TqxFormAction::SetActionImageIndex(int index) {
    TqxActionDescriptor* d = GetProperties();
    ui::PageControl* pages = ActionController().GetPageControl();
    if (d && d->TabSheet() && pages) pages->SetTabImageIndex(pages->indexOf(d->TabSheet()), index);
}

bool TqxFormAction::CanExit() {
    if (!TqxActionHandler::CanExit()) return false;
    QWidget* w = GetActionForm();
    if (!w) return true;
    if (auto* base = dynamic_cast<TqxActionFormBase*>(w); base && !base->CloseQuery()) return false;
    IqxActionForm* f = GetActionFormIntf();
    return f ? f->CanExit() : true;
}

// ---- dialog action ----

TqxDialogFormAction::~TqxDialogFormAction() {
    if (dialog_) delete dialog_.data();
}

QWidget* TqxDialogFormAction::CreateActionForm() {
    TqxActionDescriptor* d = GetProperties();
    if (!d || !d->FormClass) throw Exception("窗体未创建！");
    QWidget* w = d->FormClass(this);
    auto* dialog = qobject_cast<QDialog*>(w);
    if (!dialog) {
        delete w;
        throw Exception("不是合法的ActionForm！");
    }
    if (auto* b = dynamic_cast<IqxBaseForm*>(w)) b->InitForm();
    dialog_ = dialog;
    return dialog;
}

bool TqxDialogFormAction::Execute() {
    const std::string caption = GetActionName();
    bool result = false;
    try {
        CreateActionForm();
        SetUIStyle(ClientConfig().LookAndFeel);
        dialog_->setWindowTitle(QString::fromStdString(caption));
        RefreshControlsEditingStyle();
        result = dialog_->exec() == QDialog::Accepted;
        PushHistory();
    } catch (const EAbort&) {
        ActionController().CloseAction(caption, true);
        throw;
    } catch (const std::exception& e) {
        TqxClientUtils::ShowTip(e.what());
        result = false;
    }
    ActionController().CloseAction(caption, true);
    return result;
}

// ---- dialog form ----

TqxDialogActionForm::TqxDialogActionForm(TqxActionHandler* owner, QWidget* parent)
    : TqxDialog(parent ? parent : QApplication::activeWindow()), action_(owner) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(654, 460);
    auto* main = new QVBoxLayout(this);
    main->setObjectName("lcMain");
    header_ = new QGroupBox(this);
    header_->setObjectName("lcMainHeader");
    header_->setFlat(true);
    header_->hide();
    main->addWidget(header_);
    body_ = new QWidget(this);
    body_->setObjectName("lcMainBodyGroup");
    main->addWidget(body_, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    main->addWidget(line);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("确 定[&Y]"), this);
    ok_->setObjectName("btnOk");
    ok_->setAutoDefault(false);
    exit_ = new QPushButton(QStringLiteral("关闭[&X]"), this);
    exit_->setObjectName("btnExit");
    exit_->setAutoDefault(false);
    bottom->addWidget(ok_);
    bottom->addWidget(exit_);
    main->addLayout(bottom);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
}

void TqxDialogActionForm::showEvent(QShowEvent* e) {
    if (!created_) {
        created_ = true;
        InitDataEditControls();
        if (!action_) {
            SetUIStyle(ClientConfig().LookAndFeel);
            InitForm();
        }
    }
    TqxDialog::showEvent(e);
}

void TqxDialogActionForm::SetUIStyle(TqxLookAndFeelKind kind) {
    for (QObject* o : ComponentsOf(this))
        if (TagOf(o) == 0) o->setProperty("lookAndFeel", kind);
}

void TqxDialogActionForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return TqxDialog::keyPressEvent(e);
    QWidget* focused = focusWidget();
    // Enter on a button presses it; in a grid (or an editor inside one) it belongs to the grid.
    if (IsCommandButton(focused) || IsInGrid(focused)) return TqxDialog::keyPressEvent(e);
    // A lookup editor resolves a changed text first.
    if (auto* edit = dynamic_cast<IqxButtonClickEdit*>(focused)) {
        try {
            edit->DoButtonClick(1);
        } catch (const std::exception& ex) {
            if (!IsSilentAbort(ex)) throw;
        }
    }
    focusNextChild();
    e->accept();
}

void TqxDialogActionForm::AddDataEditControls(const std::vector<QDateEdit*>& editors) {
    for (QDateEdit* ed : editors) {
        if (!ed) throw Exception("日期编辑框不能为空！");
        ed->setDisplayFormat("yyyy-MM-dd");
        ed->setCalendarPopup(true);
        ed->setProperty("qxPrevDate", ed->date());
        connect(ed, &QDateEdit::editingFinished, ed, [ed] {
            // A cleared or invalid date brings the previous value back.
            if (!ed->date().isValid() || ed->text().trimmed().isEmpty())
                ed->setDate(ed->property("qxPrevDate").toDate());
            else
                ed->setProperty("qxPrevDate", ed->date());
        });
    }
}

}  // namespace qx
