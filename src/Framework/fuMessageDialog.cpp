#include "fuMessageDialog.h"

#include <algorithm>

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "qxKeysAhead.h"

namespace qx {

namespace {

constexpr int kDesignWidth = 389, kDesignHeight = 159, kButtonTop = 124, kIconLeft = 24, kIconTop = 15;

// The installed CJK font in place of the one the texts were designed for.
QFont DialogFont() {
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(12);
    return f;
}

}  // namespace

bool TfmMessageDialog::ReportsSuccess(const QString& message) {
    static const char* const kDone[] = {"成功", "完成"};
    static const char* const kNot[] = {"失败", "不成功", "未成功", "没有成功", "不能", "无法",
                                       "未完成", "没有完成", "尚未", "请先", "错误"};
    const auto has = [&](const char* word) { return message.contains(QString::fromUtf8(word)); };
    return std::any_of(std::begin(kDone), std::end(kDone), has) && std::none_of(std::begin(kNot), std::end(kNot), has);
}

TfmMessageDialog::TfmMessageDialog(const std::string& message, const std::string& caption, TqxDialogType type,
                                   const TqxButtonTypeArray& buttons, int defaultIndex)
    : QDialog(QApplication::activeWindow()),
      message_(QString::fromStdString(message)),
      defaultIndex_(defaultIndex),
      type_(type) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFont(DialogFont());
    resize(kDesignWidth, kDesignHeight);
    setWindowTitle(caption.empty() ? QApplication::applicationDisplayName() : QString::fromStdString(caption));
    if (windowTitle().isEmpty()) setWindowTitle(QApplication::applicationName());
    icon_ = new QLabel(this);
    icon_->setObjectName("ImageIcon");
    icon_->setGeometry(kIconLeft, kIconTop, 33, 36);
    memo_ = new QLabel(this);
    memo_->setObjectName("cxMemo1");
    memo_->setWordWrap(true);
    memo_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    memo_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bevel_ = new QFrame(this);
    bevel_->setFrameShape(QFrame::HLine);
    struct Def {
        const char* name;
        const char* caption;
    } defs[] = {{"btnOk", "确 定[&O]"}, {"btnCancel", "取 消[&C]"}, {"btnYes", "是[&Y]"},
                {"btnNo", "否[&N]"}, {"btnExit", "退 出[&X]"}};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(defs[i].caption), this);
        b->setObjectName(defs[i].name);
        b->setGeometry(0, kButtonTop, 75, 25);
        b->setAutoDefault(false);
        b->hide();
        b->setProperty("tag", 1000);
        connect(b, &QPushButton::clicked, this, [this, i] { Press(static_cast<TqxButtonType>(i)); });
        buttons_[i] = b;
    }
    InitUI(buttons);
}

void TfmMessageDialog::InitUI(const TqxButtonTypeArray& buttons) {
    for (auto* b : buttons_) b->setDefault(false);
    cancel_ = nullptr;
    QStyle::StandardPixmap pix = QStyle::SP_MessageBoxInformation;
    switch (type_) {
        case pdtHint: pix = QStyle::SP_MessageBoxInformation; break;
        case pdtWarn: pix = QStyle::SP_MessageBoxWarning; break;
        case pdtError: pix = QStyle::SP_MessageBoxCritical; break;
        case pdtQuery: pix = QStyle::SP_MessageBoxQuestion; break;
        default:  // ShowTip: a success informs, anything else warns
            pix = ReportsSuccess(message_) ? QStyle::SP_MessageBoxInformation : QStyle::SP_MessageBoxWarning;
            break;
    }
    icon_->setPixmap(style()->standardIcon(pix).pixmap(32, 32));
    bevel_->setGeometry(0, kButtonTop - 8, width(), 2);
    const int w = buttons_[pbtOk]->width();
    std::vector<int> positions;
    switch (buttons.size()) {
        case 1: positions = {146}; break;
        case 2: positions = {146, w + 154}; break;
        case 3: positions = {138 - w, 146, w + 154}; break;
        default:
            // Four or five: the same 8-pixel gaps, right-aligned like the others;
            // LayOutMessage widens the window so the first one stays inside.
            for (size_t i = 0; i < buttons.size(); ++i)
                positions.push_back(w + 154 - static_cast<int>(buttons.size() - 1 - i) * (w + 8));
            break;
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        QPushButton* b = buttons_[buttons[i]];
        b->show();
        b->setProperty("tag", static_cast<int>(i));
        b->move(positions[i], kButtonTop);
        lefts_[buttons[i]] = positions[i];
    }
    auto shown = [this](TqxButtonType t) { return !buttons_[t]->isHidden(); };
    if (shown(pbtYes) && shown(pbtNo)) {
        buttons_[pbtYes]->setDefault(true);
        cancel_ = shown(pbtCancel) ? buttons_[pbtCancel] : buttons_[pbtNo];
    } else if (shown(pbtOk) && shown(pbtCancel)) {
        buttons_[pbtOk]->setDefault(true);
        cancel_ = buttons_[pbtCancel];
    } else if (buttons.size() == 1) {
        buttons_[buttons[0]]->setDefault(true);
        cancel_ = buttons_[buttons[0]];
    }
}

void TfmMessageDialog::Press(TqxButtonType type) {
    result_ = static_cast<TqxDialogResult>(type);
    done(type == pbtOk || type == pbtYes ? Accepted : Rejected);
}

void TfmMessageDialog::showEvent(QShowEvent* e) {
    for (auto* b : buttons_)
        if (!b->isHidden() && b->property("tag").toInt() == defaultIndex_) b->setFocus();
    LayOutMessage();
    QDialog::showEvent(e);
}

void TfmMessageDialog::LayOutMessage() {
    memo_->setText(message_);
    QScreen* screen = QApplication::primaryScreen();
    const int right = screen ? screen->geometry().width() / 2 : 640;
    const QRect measured = fontMetrics().boundingRect(QRect(100, 32, std::max(right - 100, 50), 100000),
                                                      Qt::TextWordWrap | Qt::TextExpandTabs, message_ + ' ');
    memo_->setGeometry(100, 32, measured.width() + 2, measured.height() + 10);
    int first = kDesignWidth;
    for (int i = 0; i < 5; ++i)
        if (!buttons_[i]->isHidden()) first = std::min(first, lefts_[i]);
    const int width = std::max({365, measured.width() + 200, kDesignWidth + 8 - first});
    const int height = memo_->height() + 102;
    setFixedSize(width, height);
    PlaceButtons();
}

void TfmMessageDialog::PlaceButtons() {
    // The buttons are anchored to the bottom right; the bevel spans the width.
    const int dx = width() - kDesignWidth, top = height() - kDesignHeight + kButtonTop;
    for (int i = 0; i < 5; ++i)
        if (!buttons_[i]->isHidden()) buttons_[i]->move(lefts_[i] + dx, top);
    bevel_->setGeometry(0, top - 8, width(), 2);
}

void TfmMessageDialog::resizeEvent(QResizeEvent* e) {
    PlaceButtons();
    QDialog::resizeEvent(e);
}

void TfmMessageDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && cancel_) {
        cancel_->click();
        return;
    }
    // The letter a button names in brackets ("否[&N]") presses it, with or without Alt.
    static const int kLetters[5] = {Qt::Key_O, Qt::Key_C, Qt::Key_Y, Qt::Key_N, Qt::Key_X};
    if (!(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier)))
        for (int i = 0; i < 5; ++i)
            if (e->key() == kLetters[i] && !buttons_[i]->isHidden()) {
                buttons_[i]->click();
                return;
            }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        for (auto* b : buttons_)
            if (b->isDefault() && !b->isHidden()) {
                b->click();
                return;
            }
    }
    QDialog::keyPressEvent(e);
}

TqxDialogResult TfmMessageDialog::ShowDialog(const std::string& message, const std::string& caption,
                                             TqxDialogType type, const TqxButtonTypeArray& buttons,
                                             int defaultIndex) {
    TfmMessageDialog dlg(message, caption, type, buttons, defaultIndex);
    // A scan coming in as the question opens answers nothing: its keys wait for the window behind.
    TqxKeysAhead keys(dlg);
    dlg.exec();
    return dlg.Result();
}

}  // namespace qx
