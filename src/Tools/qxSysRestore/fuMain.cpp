/*
 * Shows the restore tool's window, which reports whether the installation can be restored and runs
 * the restore. The constructor builds the controls and ends with a first check. A check fills the
 * window from TqxRestoreSysInfo; a restore gives TqxRestoreController hooks through which it logs,
 * asks and waits. Waiting happens on a worker thread while a nested event loop keeps the window
 * alive, so busy_ has to block a second start and closing until the restore ends.
 */
#include "fuMain.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <filesystem>
#include <thread>

#include "qxRestoreController.h"
#include "qxRestoreSysInfo.h"

namespace qx {

namespace {

// Takes the bytes as UTF-8 with their length, so the text need not end at the first zero byte.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString Lines(const std::vector<std::string>& lines) {
    QStringList l;
    for (const auto& s : lines) l << Q(s);
    return l.join('\n');
}

// A message box with Chinese button captions; answers the button pressed.
QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons, parent);
    if (auto* b = box.button(QMessageBox::Ok)) b->setText("确定");
    if (auto* b = box.button(QMessageBox::Yes)) b->setText("是");
    if (auto* b = box.button(QMessageBox::No)) b->setText("否");
    // Where No is offered it becomes the default, so pressing Enter by habit does not agree to the
    // question.
    if (buttons & QMessageBox::No) box.setDefaultButton(QMessageBox::No);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

// The built-in name remains when sysinfo.ini is absent or cannot be checked; the error_code form
// of exists reports such a failure without throwing. When the file is there, whatever ReadString
// returns is used.
std::string GetProductName(const std::string& installPath) {
    std::string name = "青岚远航";
    const std::filesystem::path file = std::filesystem::path(installPath) / "sysinfo.ini";
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) name = TqxIniFile::Load(file).ReadString("Product", "productname");
    return name;
}

// The window flags leave out the maximize button, in keeping with the fixed size set below. The
// order at the end matters: signals are connected before FormCreate, because FormCreate clicks a
// button.
TfmMain::TfmMain(std::string installPath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      installPath_(std::move(installPath)) {
    setObjectName("fmMain");
    setWindowTitle("一键还原");
    QFont f = font();
    f.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Sans Serif"});
    f.setPixelSize(12);
    setFont(f);

    // Returns a plain QWidget pointer, so callers cast back to the type they have just created;
    // the static_cast holds as long as both types on a line agree.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    lbCaption = static_cast<QLabel*>(named(new QLabel("欢迎使用青岚远航一键还原", this), "lbCaption"));
    QFont cf = f;
    cf.setPixelSize(19);
    cf.setBold(true);
    lbCaption->setFont(cf);
    cxLabel2 = static_cast<QLabel*>(named(new QLabel("系统信息", this), "cxLabel2"));
    btnReCheck = static_cast<QPushButton*>(named(new QPushButton("重新检测", this), "btnReCheck"));
    mmSysInfo = static_cast<QPlainTextEdit*>(named(new QPlainTextEdit(this), "mmSysInfo"));
    Label1 = static_cast<QLabel*>(named(new QLabel("一键还原状态：", this), "Label1"));
    // The text is a placeholder that the check started by FormCreate overwrites.
    lbStatus = static_cast<QLabel*>(named(new QLabel("lbStatus", this), "lbStatus"));
    mmReason = static_cast<QPlainTextEdit*>(named(new QPlainTextEdit(this), "mmReason"));
    btnRestore = static_cast<QPushButton*>(named(new QPushButton("开始还原", this), "btnRestore"));
    btnExit = static_cast<QPushButton*>(named(new QPushButton("退出", this), "btnExit"));
    StatusBar1 = static_cast<QStatusBar*>(named(new QStatusBar(this), "StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(22);

    for (QPlainTextEdit* m : {mmSysInfo, mmReason}) {
        m->setReadOnly(true);
        // Long paths wrap, so no finding is cut off at the right edge.
        m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    for (QPushButton* b : {btnReCheck, btnRestore, btnExit}) b->setMinimumSize(75, 25);
    mmReason->setFixedHeight(85);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 6);
    body->setSpacing(6);
    body->addWidget(lbCaption);
    auto* infoRow = new QHBoxLayout;
    infoRow->addWidget(cxLabel2);
    infoRow->addStretch();
    infoRow->addWidget(btnReCheck);
    body->addLayout(infoRow);
    // The stretch factor gives this box the height left over, since mmReason below it is fixed at
    // 85 pixels.
    body->addWidget(mmSysInfo, 1);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(2);
    statusRow->addWidget(Label1);
    statusRow->addWidget(lbStatus, 1);
    body->addLayout(statusRow);
    auto* reasonRow = new QHBoxLayout;
    reasonRow->addWidget(mmReason, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnRestore);
    buttons->addWidget(btnExit);
    buttons->addStretch();
    reasonRow->addLayout(buttons);
    body->addLayout(reasonRow);
    top->addLayout(body, 1);
    top->addWidget(StatusBar1);

    // Each call links one pair, so the four together make the chain from the information box to
    // the exit button.
    setTabOrder(mmSysInfo, btnReCheck);
    setTabOrder(btnReCheck, mmReason);
    setTabOrder(mmReason, btnRestore);
    setTabOrder(btnRestore, btnExit);

    connect(btnReCheck, &QPushButton::clicked, this, &TfmMain::btnReCheckClick);
    connect(btnRestore, &QPushButton::clicked, this, &TfmMain::btnRestoreClick);
    connect(btnExit, &QPushButton::clicked, this, &TfmMain::btnExitClick);

    setFixedSize(560, 480);
    FormCreate();
}

void TfmMain::FormCreate() {
    lbCaption->setText(Q("欢迎使用" + GetProductName(installPath_) + "一键还原"));
    // Goes through the button's clicked signal, so the first check takes the same path as one
    // started by the user.
    btnReCheck->click();
}

// Reasons come as one string separated by semicolons. "a;b;" splits into "a", "b" and an empty
// last part, which is dropped, leaving two lines; an empty string shows 无.
void TfmMain::showReasons(const std::string& reasons) {
    if (reasons.empty()) {
        mmReason->setPlainText("无");
        return;
    }
    QStringList parts = Q(reasons).split(';');
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    mmReason->setPlainText(parts.join('\n'));
}

void TfmMain::btnReCheckClick() {
    if (busy_) return;
    try {
        TqxRestoreSysInfo info(installPath_);
        std::vector<std::string> lines;
        info.GetInfoLines(lines);
        mmSysInfo->setPlainText(Lines(lines));
        std::string reasons;
        // CanRestore fills reasons as well as answering, so it must run before showReasons.
        lbStatus->setText(info.CanRestore(reasons) ? "可以还原" : "不能还原");
        showReasons(reasons);
    } catch (const std::exception& e) {
        lbStatus->setText("不能还原");
        Message(this, QMessageBox::Critical, "检测失败", QString::fromUtf8(e.what()), QMessageBox::Ok);
    }
}

void TfmMain::appendLine(const std::string& line) {
    mmSysInfo->appendPlainText(Q(line));
    // Moves to the end so that the newest line of a long log stays in view.
    mmSysInfo->moveCursor(QTextCursor::End);
    mmSysInfo->ensureCursorVisible();
}

// Disabling the buttons stops clicks, but the title bar can still close the window; closeEvent
// reads busy_ for that case.
void TfmMain::setBusy(bool busy) {
    busy_ = busy;
    for (QPushButton* b : {btnReCheck, btnRestore, btnExit}) b->setEnabled(!busy);
}

void TfmMain::btnRestoreClick() {
    if (busy_) return;
    setBusy(true);
    TqxRestoreHooks hooks;
    hooks.Log = [this](const std::string& line) { appendLine(line); };
    // Only Yes counts as consent; any other way of leaving the box is a refusal.
    hooks.Confirm = [this](const std::string& question) {
        return Message(this, QMessageBox::Question, "提示", Q(question), QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    // Runs the blocking wait on a worker thread and returns only when it is finished, so the
    // controller sees an ordinary synchronous call while the window keeps repainting.
    hooks.Wait = [](const std::function<void()>& wait) {
        QEventLoop loop;
        std::thread worker([&] {
            wait();
            // quit is queued to the loop's own thread. If the wait ends before exec has started,
            // the request stays pending until the loop runs; a direct call at that moment would be
            // lost and exec would not return.
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        loop.exec();
        // The worker uses loop and wait by reference, so it must have ended before they go out of
        // scope.
        worker.join();
    };
    try {
        TqxRestoreController controller(installPath_, hooks);
        // Detects again through the controller's own SysInfo, so the decision rests on the present
        // state and not on what an earlier check displayed.
        controller.SysInfo().Detect();
        std::vector<std::string> lines;
        controller.SysInfo().GetInfoLines(lines);
        mmSysInfo->setPlainText(Lines(lines));
        std::string reasons;
        if (controller.SysInfo().CanRestore(reasons)) {
            lbStatus->setText("可以还原");
            StatusBar1->showMessage("正在还原，请稍等");
            appendLine("—— 开始还原 ——");
            // Returns when the restore is done; a failure leaves by exception, so the completion
            // messages below appear only after success.
            controller.Restore();
            StatusBar1->showMessage("还原完成");
            appendLine("—— 还原完成 ——");
            // Busy ends before the box opens, because the box runs its own event loop until the
            // user answers.
            setBusy(false);
            Message(this, QMessageBox::Information, "提示", "还原完成！", QMessageBox::Ok);
        } else {
            lbStatus->setText("不能还原");
            showReasons(reasons);
            setBusy(false);
            Message(this, QMessageBox::Information, "提示", "不能还原您的系统，请参见输出信息！", QMessageBox::Ok);
        }
    } catch (const std::exception& e) {
        StatusBar1->showMessage("还原失败");
        appendLine(std::string("还原失败：") + e.what());
        setBusy(false);
        Message(this, QMessageBox::Critical, "还原失败", QString::fromUtf8(e.what()), QMessageBox::Ok);
    }
    setBusy(false);
}

void TfmMain::btnExitClick() { close(); }

// Covers both the exit button and the title bar, since close() arrives here too. Closing during a
// restore would take away the window that the hooks still write to.
void TfmMain::closeEvent(QCloseEvent* e) {
    if (busy_) e->ignore();
    else e->accept();
}

}  // namespace qx
