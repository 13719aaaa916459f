/*
 * Builds modal message boxes, placing icon, text and buttons at computed pixel positions, and
 * turns the way a box is closed into an integer. The shorter MessageDialog, ShowMessage and
 * ShowException forms end in ShowMessageDlg, which has CreateMessageDialog build the box, adds
 * title, help button and position, then blocks in exec(). A button carries its result in the
 * "qxResult" property, which the click handler and reject() read when needed, so it can still be
 * changed after the box is built. One replaceable handler receives exceptions passed to
 * HandleApplicationException, such as a failed Ctrl+C copy.
 */
#include "MessageDlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "qxClipboard.h"
#include "qxText.h"

namespace qx {

namespace {

// QString::fromStdString reads these captions as UTF-8, so the file must be stored and compiled as
// UTF-8. The "&" marks the letter that works with Alt.
const char* const kYes = "是(&Y)";
const char* const kNo = "否(&N)";
const char* const kOk = "确定(&O)";

QIcon TypeIcon(TMsgDlgType type) {
    QStyle* style = QApplication::style();
    switch (type) {
        case mtWarning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case mtError: return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case mtInformation: return style->standardIcon(QStyle::SP_MessageBoxInformation);
        case mtConfirmation: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
        // Leads to the null icon below; the picture label then stays empty but keeps its space,
        // since the text still starts at x = 64.
        case mtCustom: break;
    }
    return {};
}

std::string ApplicationTitle() { return QGuiApplication::applicationDisplayName().toStdString(); }

std::function<void(const std::exception&)>& ExceptionHandler() {
    static std::function<void(const std::exception&)> handler;
    return handler;
}

}  // namespace

void SetApplicationExceptionHandler(std::function<void(const std::exception&)> handler) {
    ExceptionHandler() = std::move(handler);
}

void HandleApplicationException(const std::exception& e) {
    // An empty function counts as no handler, so setting one brings back the ShowException box.
    if (ExceptionHandler()) ExceptionHandler()(e);
    else ShowException(e);
}

TMessageDialog::TMessageDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      image_(new QLabel(this)),
      message_(new QLabel(this)) {
    setFont(QApplication::font("QMessageBox"));
    setLayoutDirection(QGuiApplication::layoutDirection());
    image_->setGeometry(16, 16, 32, 32);
    message_->setTextFormat(Qt::PlainText);
    // With wrapping off, the label breaks only at the message's own line feeds, which is also how
    // CreateMessageDialog measures it.
    message_->setWordWrap(false);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    message_->move(64, 16);
}

std::string TMessageDialog::CopyText() const {
    const std::string dashes = std::string(27, '-') + "\r\n";
    std::string captions;
    for (QPushButton* b : buttons_) captions += b->text().remove('&').toStdString() + "   ";
    // text_ is the message as passed in, not the label's text, so its CR LF pairs survive in the
    // copy.
    return dashes + windowTitle().toStdString() + "\r\n" + dashes + text_ + "\r\n" + dashes +
           captions + "\r\n" + dashes;
}

void TMessageDialog::keyPressEvent(QKeyEvent* event) {
    // The modifiers are compared exactly: Ctrl+Shift+C is not a copy and goes on to QDialog, as
    // Esc and Enter do.
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
        QApplication::beep();
        try {
            CopyToClipboard(CopyText());
        } catch (const std::exception& e) {
            // Qt does not support exceptions leaving an event handler, so the failure has to end
            // here.
            HandleApplicationException(e);  // the dialog stays open
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMessageDialog::CopyToClipboard(const std::string& text) { WriteToClipBoard(text); }

// Esc and the title bar's close button both arrive here. The result comes from the button's
// property, not from cancelIndex_ + 1, because ShowMessageDlg may have set it to 0. An index
// outside the buttons, such as -1, falls through to QDialog::reject() and exec() returns 0.
void TMessageDialog::reject() {
    if (cancelIndex_ >= 0 && cancelIndex_ < static_cast<int>(buttons_.size())) {
        int result = buttons_[static_cast<size_t>(cancelIndex_)]->property("qxResult").toInt();
        if (result == 0) return;  // the help button never closes the dialog
        done(result);
        return;
    }
    QDialog::reject();
}

std::unique_ptr<TMessageDialog> CreateMessageDialog(const std::string& message, TMsgDlgType type,
                                                    const std::vector<std::string>& buttons, int defaultIndex,
                                                    int cancelIndex, int buttonWidth, int buttonHeight) {
    auto dlg = std::make_unique<TMessageDialog>(QApplication::activeWindow());
    QIcon icon = TypeIcon(type);
    if (!icon.isNull()) dlg->image_->setPixmap(icon.pixmap(32, 32));
    dlg->text_ = message;
    dlg->message_->setText(QString::fromStdString(message).replace("\r\n", "\n"));
    QFontMetrics fm(dlg->font());
    // No word-wrap flag is given and the rectangle is huge, so this yields the natural size of the
    // text with its own line breaks.
    QRect text = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, dlg->message_->text());
    // At least as tall as the icon, so that a single line is centred beside it. A 16 pixel line
    // gives 32, and the buttons then start at 16 + 32 + 15 = 63.
    int labelWidth = text.width(), labelHeight = std::max(text.height(), 32);
    dlg->message_->resize(labelWidth, labelHeight);
    dlg->cancelIndex_ = cancelIndex;

    int top = 16 + labelHeight + 15;
    int rowWidth = 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto* b = new QPushButton(QString::fromStdString(buttons[i]), dlg.get());
        // Counts from 1, because 0 stands for help and for closing without a choice.
        int result = static_cast<int>(i) + 1;
        b->setProperty("qxResult", result);
        // With auto-default on, the focused button would take over Enter; this way Enter stays
        // with defaultIndex.
        b->setAutoDefault(false);
        b->setDefault(static_cast<int>(i) == defaultIndex);
        QObject::connect(b, &QPushButton::clicked, dlg.get(), [d = dlg.get(), b] {
            int r = b->property("qxResult").toInt();
            if (r == 0) emit d->HelpRequested(d->HelpContext, QString::fromStdString(d->HelpFile));
            else d->done(r);
        });
        // A long caption widens its button: with buttonWidth 80, a caption of 70 pixels gives 90.
        int width = std::max(buttonWidth, fm.horizontalAdvance(b->text()) + 20);
        b->resize(width, buttonHeight);
        b->move(0, top);
        rowWidth += width + 3;
        dlg->buttons_.push_back(b);
    }
    if (!buttons.empty()) rowWidth -= 3;
    // 48 is the label's distance from the left margin (64 - 16), 32 the two margins. A 200 pixel
    // label above a narrower button row gives 248 + 32 = 280.
    int clientWidth = std::max(rowWidth, labelWidth + 48) + 32;
    int clientHeight = top + buttonHeight + 16;
    int x = (clientWidth - rowWidth) / 2;
    for (QPushButton* b : dlg->buttons_) {
        b->move(x, top);
        x += b->width() + 4;
    }
    dlg->setFixedSize(clientWidth, clientHeight);
    if (defaultIndex >= 0 && defaultIndex < static_cast<int>(dlg->buttons_.size()))
        dlg->buttons_[static_cast<size_t>(defaultIndex)]->setFocus();
    return dlg;
}

int ShowMessageDlg(const std::string& message, const std::string& title, TMsgDlgType type,
                   const std::vector<std::string>& buttons, int defaultIndex, int cancelIndex, int helpIndex,
                   int helpContext, const std::string& helpFile, int x, int y) {
    auto dlg = CreateMessageDialog(message, type, buttons, defaultIndex, cancelIndex, 80, 23);
    dlg->setWindowTitle(QString::fromStdString(title));
    dlg->HelpFile = helpFile;
    if (helpIndex >= 0 && helpIndex < static_cast<int>(buttons.size())) {
        dlg->HelpContext = helpContext;
        // Turns an already connected button into the help button, as the click handler looks the
        // property up on each click.
        dlg->Buttons()[static_cast<size_t>(helpIndex)]->setProperty("qxResult", 0);
    }
    if (x < 0 && y < 0) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            dlg->move(area.center() - QPoint(dlg->width() / 2, dlg->height() / 2));
        }
    } else {
        // A single negative coordinate keeps the dialog's current value on that axis.
        dlg->move(x >= 0 ? x : dlg->x(), y >= 0 ? y : dlg->y());
    }
    return dlg->exec();
}

int MessageDlgPos(const std::string& message, const std::string& title, TMsgDlgType type,
                  const std::vector<std::string>& buttons, int defaultIndex, int cancelIndex, int x, int y) {
    return ShowMessageDlg(message, title, type, buttons, defaultIndex, cancelIndex, -1, 0, "", x, y);
}

int MessageDialog(const std::string& message, const std::string& title, TMsgDlgType type,
                  const std::vector<std::string>& buttons, int defaultIndex, int cancelIndex) {
    return MessageDlgPos(message, title, type, buttons, defaultIndex, cancelIndex, -1, -1);
}

int MessageDialog(const std::string& message, const std::string& title, TMsgDlgType type,
                  const std::vector<std::string>& buttons) {
    return MessageDialog(message, title, type, buttons, 0, -1);
}

bool MessageDialog(const std::string& message, const std::string& title) {
    // kYes gives 1, kNo 2 and Esc 0, so closing the box counts as no.
    return MessageDialog(message, title, mtInformation, {kYes, kNo}) == 1;
}

void ShowMessagePos(const std::string& message, const std::string& title, int x, int y) {
    MessageDlgPos(message, title, mtInformation, {kOk}, 0, -1, x, y);
}

void ShowMessage(const std::string& message, const std::string& title) { ShowMessagePos(message, title, -1, -1); }

void ShowMessage(const std::string& message) { ShowMessage(message, ApplicationTitle()); }

void ShowException(const std::string& message) {
    MessageDialog(message, ApplicationTitle(), mtError, {kOk}, 0, -1);
}

void ShowException(const std::exception& e) {
    std::string message = e.what();
    std::u32string chars = text::Utf8ToUtf32(message);
    // Compares code points: "Disk full" gets a full stop, while "Disk full!" stays, since "!"
    // sorts before ".".
    if (!chars.empty() && chars.back() > U'.') message += ".";
    ShowException(message);
}

}  // namespace qx
