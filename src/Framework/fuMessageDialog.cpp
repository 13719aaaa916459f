#include "fuMessageDialog.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

#include "qxBars.h"
#include "qxClientUtils.h"
#include "qxDialog.h"
#include "qxFramework.h"
#include "qxKeysAhead.h"
#include "qxWindowKeys.h"

namespace qx {

namespace {

constexpr int kDesignWidth = 389, kDesignHeight = 159, kButtonTop = 124, kIconLeft = 24, kIconTop = 15;

// The installed CJK font in place of the one the texts were designed for.
QFont DialogFont() {
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(12);
    return f;
}

// The plain tip's own picture: a speech balloon with an "i", none of the
// hint's, warning's, error's or question's.
QPixmap TipPicture() {
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0x1f, 0x6f, 0x5c), 1.5));
    g.setBrush(QColor(0x3c, 0xb3, 0x91));
    QPainterPath balloon;
    balloon.addRoundedRect(QRectF(2, 3, 28, 20), 6, 6);
    QPolygonF tail;
    tail << QPointF(8, 21) << QPointF(7, 29) << QPointF(15, 22);
    balloon.addPolygon(tail);
    g.drawPath(balloon.simplified());
    g.setPen(Qt::NoPen);
    g.setBrush(Qt::white);
    g.drawEllipse(QRectF(14.2, 6.5, 3.6, 3.6));
    g.drawRoundedRect(QRectF(14.4, 11.5, 3.2, 8.5), 1.2, 1.2);
    return p;
}

// The host's small pictures (the buttons' images); none without a client host.
const ui::ImageList* HostImages() {
    if (!TqxFramework::HasInstance()) return nullptr;
    try {
        IqxClientHost* host = Framework().GetAppHost();
        return host ? host->GetSmallImageList() : nullptr;
    } catch (const std::exception&) {
        return nullptr;  // no system module loaded
    }
}

}  // namespace

TfmMessageDialog::TfmMessageDialog(const std::string& message, const std::string& caption, TqxDialogType type,
                                   const TqxButtonTypeArray& buttons, int defaultIndex)
    : QDialog(QApplication::activeWindow()),
      // "\r\n", "\r" and "\n" alike break a line.
      message_(QString::fromStdString(message).replace("\r\n", "\n").replace('\r', '\n')),
      defaultIndex_(defaultIndex),
      type_(type) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFont(DialogFont());
    resize(kDesignWidth, kDesignHeight);
    setWindowTitle(caption.empty() ? QApplication::applicationDisplayName() : QString::fromStdString(caption));
    if (windowTitle().isEmpty()) setWindowTitle(QApplication::applicationName());
    // One picture a type; the one of the dialog's type moves to the icon's place.
    const struct {
        TqxDialogType type;
        const char* name;
    } images[] = {{pdtError, "ImageError"}, {pdtHint, "ImageHint"}, {pdtWarn, "ImageWarn"},
                  {pdtNormal, "ImageNormal"}, {pdtQuery, "ImageQuery"}};
    int left = kIconLeft;
    for (const auto& i : images) {
        auto* image = new QLabel(this);
        image->setObjectName(i.name);
        image->setGeometry(left, kIconTop, 33, 36);
        image->setScaledContents(true);
        image->hide();
        left += 40;
        images_[i.type] = image;
    }
    const QStyle* look = style();
    images_[pdtHint]->setPixmap(look->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    images_[pdtWarn]->setPixmap(look->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    images_[pdtError]->setPixmap(look->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    images_[pdtQuery]->setPixmap(look->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    images_[pdtNormal]->setPixmap(TipPicture());
    auto* hidden = new QLabel(this);
    hidden->setObjectName("lbMessage");
    hidden->hide();
    // The read-only memo without a border: the text may be selected and copied;
    // a word longer than the line breaks anywhere.
    memo_ = new QTextEdit(this);
    memo_->setObjectName("cxMemo1");
    memo_->setReadOnly(true);
    memo_->setFrameShape(QFrame::NoFrame);
    memo_->setFocusPolicy(Qt::NoFocus);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memo_->setLineWrapMode(QTextEdit::WidgetWidth);
    memo_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memo_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    memo_->document()->setDocumentMargin(0);
    memo_->viewport()->setAutoFillBackground(false);
    QPalette text = memo_->palette();
    text.setColor(QPalette::Text, Qt::black);
    memo_->setPalette(text);
    held_ = new QLabel(this);
    held_->setObjectName("lbHeldKeys");
    held_->setWordWrap(true);
    held_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    held_->hide();
    bevel_ = new QFrame(this);
    bevel_->setObjectName("Bevel1");
    bevel_->setFrameShape(QFrame::HLine);
    struct Def {
        const char* name;
        const char* action;
        const char* caption;
        int image;
    } defs[] = {{"btnOk", "alOk", "确 定[&O]", 207}, {"btnCancel", "alCancel", "取 消[&C]", 246},
                {"btnYes", "alYes", "是[&Y]", 242}, {"btnNo", "alNo", "否[&N]", 214},
                {"btnExit", "alExit", "退 出[&X]", 123}};
    const ui::ImageList* pictures = HostImages();
    for (int i = 0; i < 5; ++i) {
        // Each button runs its action, which answers the button's type.
        auto* action = new QAction(QString::fromUtf8(defs[i].caption), this);
        action->setObjectName(defs[i].action);
        if (pictures) action->setIcon(pictures->At(defs[i].image));
        connect(action, &QAction::triggered, this, [this, i] { Press(static_cast<TqxButtonType>(i)); });
        auto* b = new QPushButton(action->icon(), action->text(), this);
        b->setObjectName(defs[i].name);
        b->setGeometry(0, kButtonTop, 75, 25);
        // The button with the focus is the one Enter presses (and shows so).
        b->setAutoDefault(true);
        b->hide();
        b->setProperty("tag", 1000);
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        buttons_[i] = b;
    }
    InitUI(buttons);
}

void TfmMessageDialog::InitUI(const TqxButtonTypeArray& buttons) {
    for (auto* b : buttons_) b->setDefault(false);
    cancel_ = nullptr;
    icon_ = images_[type_ <= pdtNormal ? type_ : pdtNormal];
    icon_->move(kIconLeft, kIconTop);
    icon_->show();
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

QPushButton* TfmMessageDialog::DefaultButton() const {
    for (auto* b : buttons_)
        if (!b->isHidden() && b->property("tag").toInt() == defaultIndex_) return b;
    return nullptr;
}

void TfmMessageDialog::showEvent(QShowEvent* e) {
    if (QPushButton* b = DefaultButton()) b->setFocus();
    LayOutMessage();
    QDialog::showEvent(e);
}

QString TfmMessageDialog::Text() const { return message_; }

void TfmMessageDialog::LayOutMessage() {
    memo_->setPlainText(message_);
    QScreen* screen = windowHandle() && windowHandle()->screen() ? windowHandle()->screen() : QApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    // Measured as the memo lays it out: wrapped within the rectangle from 100 to half
    // the screen's width, a word longer than that broken anywhere.
    const int room = std::max((screen ? screen->geometry().width() : 1280) / 2 - 100, 50);
    QTextDocument measure;
    measure.setDefaultFont(memo_->font());
    measure.setDocumentMargin(0);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure.setDefaultTextOption(wrap);
    measure.setPlainText(message_ + ' ');
    measure.setTextWidth(room);
    const int textWidth = std::min(room, static_cast<int>(std::ceil(measure.idealWidth())));
    const int textHeight = static_cast<int>(std::ceil(measure.size().height()));
    // Taller than the screen takes beside the box's own parts and its title: it scrolls.
    const int tallest = std::max(area.height() - 102 - 10 - 60, 3 * fontMetrics().height());
    const bool scrolls = textHeight > tallest;
    const int bar = scrolls ? memo_->verticalScrollBar()->sizeHint().width() : 0;
    memo_->setGeometry(100, 32, textWidth + 2 + bar, std::min(textHeight, tallest) + 10);
    int first = kDesignWidth;
    for (int i = 0; i < 5; ++i)
        if (!buttons_[i]->isHidden()) first = std::min(first, lefts_[i]);
    int width = std::max({365, textWidth + bar + 200, kDesignWidth + 8 - first});
    // The commands kept for the window behind are named whole left of the buttons:
    // the box widens for them, at most to the screen's width; a longer list wraps.
    if (const int named = HeldKeysWidth()) {
        const int widest = std::max(width, area.width() - 40);
        width = std::min(std::max(width, named + 20 + kDesignWidth - first), widest);
    }
    const int height = memo_->height() + 102 + std::max(HeldKeysHeight(width) - buttons_[pbtOk]->height(), 0);
    setFixedSize(width, height);
    PlaceButtons();
}

int TfmMessageDialog::HeldKeysWidth() const {
    return held_->isHidden() ? 0 : held_->fontMetrics().horizontalAdvance(held_->text()) + 4;
}

int TfmMessageDialog::HeldKeysRoom(int AWidth) const {
    int first = AWidth;
    for (int i = 0; i < 5; ++i)
        if (!buttons_[i]->isHidden()) first = std::min(first, lefts_[i] + AWidth - kDesignWidth);
    return std::max(first - 20, 0);
}

int TfmMessageDialog::HeldKeysHeight(int AWidth) const {
    const int room = HeldKeysRoom(AWidth);
    if (held_->isHidden() || room <= 0) return buttons_[pbtOk]->height();
    return std::max(buttons_[pbtOk]->height(), held_->heightForWidth(room));
}

void TfmMessageDialog::PlaceButtons() {
    // The buttons are anchored to the bottom right; the bevel spans the width.
    const int dx = width() - kDesignWidth, top = height() - kDesignHeight + kButtonTop;
    for (int i = 0; i < 5; ++i)
        if (!buttons_[i]->isHidden()) buttons_[i]->move(lefts_[i] + dx, top);
    // The commands kept for the window behind, left of the buttons, ending with
    // them (the lines of a long list above); the bevel above both.
    const int bottom = top + buttons_[pbtOk]->height(), named = HeldKeysHeight(width());
    held_->setGeometry(12, bottom - named, HeldKeysRoom(width()), named);
    bevel_->setGeometry(0, std::min(top, bottom - named) - 8, width(), 2);
}

void TfmMessageDialog::resizeEvent(QResizeEvent* e) {
    PlaceButtons();
    QDialog::resizeEvent(e);
}

void TfmMessageDialog::keyPressEvent(QKeyEvent* e) {
    // A command of the window behind (a key with Ctrl or Alt, a function key) the
    // box has no use for is not dropped: kept for that window, and named.
    const int key = e->key();
    const bool command = IsCommandKey(*e);
    static const int kOwnLetters[5] = {Qt::Key_O, Qt::Key_C, Qt::Key_Y, Qt::Key_N, Qt::Key_X};
    bool own = e->matches(QKeySequence::Copy);
    for (int i = 0; i < 5; ++i)
        if (key == kOwnLetters[i] && !buttons_[i]->isHidden() && !(e->modifiers() & Qt::ControlModifier)) own = true;
    if (command && !own) {
        const QString name = QKeySequence(e->keyCombination()).toString(QKeySequence::NativeText);
        const bool kept = keys_ && keys_->KeepForBehind(*e);
        heldNames_ << name;
        held_->setText((kept ? QString::fromUtf8("关闭后执行：") : QString::fromUtf8("未执行：")) +
                       heldNames_.join(QString::fromUtf8("、")));
        held_->show();
        // Laid out again about the same centre.
        const QPoint centre = frameGeometry().center();
        LayOutMessage();
        move(pos() + centre - frameGeometry().center());
        return;
    }
    if (e->key() == Qt::Key_Escape && cancel_) {
        cancel_->click();
        return;
    }
    // The letter a button names in brackets ("否[&N]") presses it, with or without
    // Alt, as in every dialog.
    if (QAbstractButton* b = ButtonOfLetter(*this, *e)) {
        b->click();
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // The button with the focus (the default by position, unless Tab moved on).
        QPushButton* press = nullptr;
        for (auto* b : buttons_)
            if (!b->isHidden() && b->hasFocus()) press = b;
        if (!press) press = DefaultButton();
        for (auto* b : buttons_)
            if (!press && b->isDefault() && !b->isHidden()) press = b;
        if (press) {
            press->click();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

TqxDialogResult TfmMessageDialog::ShowDialog(const std::string& message, const std::string& caption,
                                             TqxDialogType type, const TqxButtonTypeArray& buttons,
                                             int defaultIndex) {
    // The client counts as showing a modal window until the dialog has gone, also when an error passes.
    struct Modaling {
        Modaling() { TqxClientSysUtils::BeginModaling(); }
        ~Modaling() { TqxClientSysUtils::EndModaling(); }
    } modaling;
    TfmMessageDialog dlg(message, caption, type, buttons, defaultIndex);
    // A scan coming in as the question opens answers nothing: its keys wait for the
    // window behind, as do the commands of that window typed at the box.
    TqxKeysAhead keys(dlg, TqxKeysAhead::kfBehind);
    dlg.SetKeysHolder(&keys);
    dlg.exec();
    dlg.SetKeysHolder(nullptr);
    return dlg.Result();
}

}  // namespace qx
