#include "qxClientUtils.h"

#include "fuMessageDialog.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxClientPaths.h"
#include "qxDataTable.h"
#include "qxDateEdit.h"
#include "qxDynamicRequest.h"
#include "qxFormat.h"
#include "qxRemoteService.h"
#include "qxText.h"
#include "qxUtils.h"
#include "qxVersions.h"
#include "qxXml.h"

namespace qx {

void Abort() { throw EAbort(); }

bool IsSilentAbort(const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e)) return true;
    return std::string(e.what()).find("aborted") != std::string::npos;
}

// ---- dialogs ----

namespace {

TqxDialogPresenter& Presenter() {
    static TqxDialogPresenter p;
    return p;
}

TqxDialogResult MessageBoxDialog(const TqxDialogRequest& r) {
    int index = 0;
    for (size_t i = 0; i < r.Buttons.size(); ++i)
        if (r.Buttons[i] == r.Default) {
            index = static_cast<int>(i);
            break;
        }
    return TfmMessageDialog::ShowDialog(r.Text, r.Caption, r.Kind, r.Buttons, index);
}

// A date typed that does not exist is refused through the client's warning box.
[[maybe_unused]] const bool kDateRefusalHooked = [] {
    ui::DateEdit::SetRefusalHandler([](const QString& text) { TqxClientUtils::ShowWarn(text.toStdString()); });
    return true;
}();

TqxDialogResult Show(std::string text, std::string caption, TqxDialogType kind, TqxButtonTypeArray buttons,
                     TqxButtonType def) {
    return ShowDialog({std::move(text), std::move(caption), kind, std::move(buttons), def});
}

}  // namespace

TqxDialogResult ShowDialog(const TqxDialogRequest& request) {
    TqxDialogRequest r = request;
    r.Text = TqxClientUtils::ReadableError(r.Text);
    if (Presenter()) return Presenter()(r);
    return MessageBoxDialog(r);
}

TqxDialogPresenter SetDialogPresenter(TqxDialogPresenter presenter) {
    TqxDialogPresenter old = std::move(Presenter());
    Presenter() = std::move(presenter);
    return old;
}

void TqxClientUtils::ShowTip(const std::string& text) {
    Show(text, AppVersion().GetClientCaption(), pdtNormal, {pbtOk}, pbtOk);
}

void TqxClientUtils::ShowWarn(const std::string& text) { Show(text, "", pdtWarn, {pbtOk}, pbtOk); }

bool TqxClientUtils::AskWithCancel(const std::string& text, const std::string&) {
    return Show(text, "提示", pdtWarn, {pbtOk, pbtCancel}, pbtOk) == pdrOk;
}

bool TqxClientUtils::AskWithExit(const std::string& text, const std::string&) {
    return Show(text, "提示", pdtWarn, {pbtOk, pbtExit}, pbtOk) == pdrOk;
}

TqxDialogResult TqxClientUtils::Choice(const std::string& text, const std::string& caption) {
    return Show(text, caption, pdtHint, {pbtYes, pbtNo, pbtCancel}, pbtYes);
}

bool TqxClientUtils::ChoiceYesNo(const std::string& text, const std::string& caption) {
    return Show(text, caption, pdtHint, {pbtYes, pbtNo}, pbtYes) == pdrYes;
}

// ---- server errors ----

std::string TqxClientUtils::GetErrorMessage(const std::string& message) {
    const std::string prefix = remoting::kServerExceptionPrefix;
    if (message.find(prefix) == std::string::npos) return message;
    return message.substr(prefix.size());
}

namespace {
size_t FindNoCase(const std::string& text, const std::string& what) {
    return text::LowerAscii(text).find(text::LowerAscii(what));
}
}  // namespace

std::string TqxClientUtils::ReadableError(const std::string& message) {
    // An engine or network text from its first word to the end gives way to a
    // sentence of the system; what comes before it ("保存单据失败!") stays.
    auto replaceFrom = [&message](size_t at, const std::string& sentence) {
        size_t start = at;
        while (start > 0 && (message[start - 1] == ' ' || message[start - 1] == '\n' || message[start - 1] == '\r'))
            --start;
        return message.substr(0, start) + (start > 0 ? " " : "") + sentence;
    };
    const std::string connect = "Cannot connect to ";
    if (size_t at = message.find(connect); at != std::string::npos) {
        const size_t from = at + connect.size();
        size_t end = message.find(": ", from);
        if (end == std::string::npos) end = message.size();
        return replaceFrom(at, "无法连接到服务器 " + message.substr(from, end - from) + "，请检查服务器是否已启动。");
    }
    if (size_t at = message.find("The connection to the server was closed"); at != std::string::npos)
        return replaceFrom(at, "与服务器的连接已断开，请检查服务器是否已启动。");
    if (size_t at = FindNoCase(message, "violation of FOREIGN KEY constraint"); at != std::string::npos)
        return replaceFrom(at, FindNoCase(message, "references are present") != std::string::npos
                                   ? "该信息已经在业务单据或其它基本信息中使用，不能删除！"
                                   : "引用的信息已不存在，可能已被其他用户删除，请刷新后重新选择！");
    if (size_t at = FindNoCase(message, "arithmetic exception, numeric overflow, or string truncation");
        at != std::string::npos) {
        if (FindNoCase(message, "string right truncation") != std::string::npos)
            return replaceFrom(at, "输入的文字超出了允许的长度，请缩短后再保存！");
        return replaceFrom(at, "输入的数值超出了允许的范围，请检查后再保存！");
    }
    return message;
}

std::string TqxClientUtils::ProcessServerError(const std::string& message) {
    std::string r = message;
    const std::string prefix = remoting::kServerExceptionPrefix;
    auto at = r.find(prefix);
    if (at != std::string::npos) r.erase(at, prefix.size());
    return r;
}

std::string GetErrorMessage(const std::string& message) { return TqxClientUtils::GetErrorMessage(message); }

// ---- GBK byte tests ----

bool TqxClientUtils::HasMultiByteChar(const std::string& utf8) {
    for (unsigned char c : text::Utf8ToGbk(utf8))
        if (c >= 0x80) return true;
    return false;
}

bool TqxClientUtils::HasNonGB(const std::string& utf8) {
    const std::string gbk = text::Utf8ToGbk(utf8);
    size_t i = 0;
    while (i + 1 < gbk.size()) {
        const auto lead = static_cast<unsigned char>(gbk[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const auto trail = static_cast<unsigned char>(gbk[i + 1]);
        if (lead < 161 || lead > 247 || trail < 161 || trail > 254) return true;
        i += 2;
    }
    return false;
}

bool HasNonGB(const std::string& utf8) { return TqxClientUtils::HasNonGB(utf8); }

void TqxClientUtils::SaveSysLog(const std::string& text) {
    TqxDynamicRequest r;
    r.CallProc("qxSystemService", "SaveSysLog", {Variant(text)});
}

// ---- wait cursor ----

namespace {
bool waiting = false;
}

void BeginWait() {
    if (waiting) return;
    waiting = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndWait() {
    if (!waiting) return;
    waiting = false;
    QApplication::restoreOverrideCursor();
}

bool IsWaitingCursor() { return waiting; }

// ---- TCP probe ----

bool TestConnect(const std::string& host, int port, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    bool ok = false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (port > 0 && port < 65536 && !host.empty() &&
        ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) == 0) {
        for (addrinfo* a = list; a && !ok && Clock::now() < deadline; a = a->ai_next) {
            int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) continue;
            int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
            if (r == 0) {
                ok = true;
            } else if (errno == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                for (;;) {
                    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                    if (left <= 0) break;
                    int n = ::poll(&p, 1, static_cast<int>(left));
                    if (n < 0 && errno == EINTR) continue;
                    if (n > 0) {
                        int err = 0;
                        socklen_t len = sizeof err;
                        ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
                    }
                    break;
                }
            }
            ::close(fd);
        }
        ::freeaddrinfo(list);
    }
    // A failed probe answers when the time is up, as callers expect.
    if (!ok) std::this_thread::sleep_until(deadline);
    return ok;
}

// ---- number rounding ----

std::string TqxNumericUtiles::GetFormat(const std::string& format) {
    std::string r = "0.";
    auto dot = format.find('.');
    if (dot == std::string::npos) return r;
    for (size_t i = dot + 1; i < format.size(); ++i)
        if (format[i] == '0') r += '0';
    return r;
}

double TqxNumericUtiles::RoundEx(int decimals, double value) {
    const double normal = StrToFloatDef(FloatToStr(value), value);
    std::string format = "#.";
    format.append(static_cast<size_t>(std::max(0, decimals)), '0');
    const std::string text = FormatFloat(format, normal);
    return StrToFloatDef(text, 0);
}

std::string TqxNumericUtiles::FormatFloatEx(const std::string& format, double value) {
    const int decimals = static_cast<int>(GetFormat(format).size()) - 2;
    return FloatToStr(RoundEx(decimals, value));
}

TqxNumericUtiles::~TqxNumericUtiles() {
    if (table_) table_->OnFieldChange = previous_;
}

void TqxNumericUtiles::SetFieldsHandler(data::DataTable& table, std::vector<std::string> money,
                                        std::vector<std::string> price, std::vector<std::string> qty,
                                        std::vector<std::string> oneDecimal, std::vector<std::string> threeDecimal) {
    table_ = &table;
    previous_ = table.OnFieldChange;
    money_ = std::move(money);
    price_ = std::move(price);
    qty_ = std::move(qty);
    one_ = std::move(oneDecimal);
    three_ = std::move(threeDecimal);
    table.OnFieldChange = [this](data::DataTable& t, int field) { SyncNumbericValue(t, field); };
}

void TqxNumericUtiles::SyncNumbericValue(data::DataTable& table, int field) {
    const Variant v = table.Value(field);
    if (!v.IsEmptyOrNull()) {
        const std::string& name = table.Fields()[static_cast<size_t>(field)].name;
        auto in = [&](const std::vector<std::string>& l) { return StringInList(name, l); };
        std::string format;
        auto& cfg = ClientConfig();
        if (in(money_)) format = cfg.MoneyFormat;
        else if (in(price_)) format = cfg.PriceFormat;
        else if (in(qty_)) format = cfg.QtyFormat;
        else if (in(one_)) format = "0.0";
        else if (in(three_)) format = "0.000";
        if (!format.empty()) {
            auto saved = std::move(table.OnFieldChange);
            table.OnFieldChange = nullptr;
            try {
                table.SetValue(field, Variant(FormatFloatEx(format, v.AsDouble())));
            } catch (...) {
                table.OnFieldChange = std::move(saved);
                throw;
            }
            table.OnFieldChange = std::move(saved);
        }
    }
    if (previous_) previous_(table, field);
}

// ---- action history ----

std::function<void(const std::string&)> TqxActionHistory::RunAction;

TqxActionHistory::TqxActionHistory(QToolBar* bar, int64_t userId, QObject* parent)
    : QObject(parent), fileName_(ConfigFolder() + "qxActionHistory.xml"), userId_(userId), bar_(bar) {
    if (bar_) {
        bar_->addSeparator();
        button_ = new QToolButton(bar_);
        button_->setText(QString::fromUtf8("最近的操作"));
        button_->setToolTip(QString::fromUtf8("显示最近10次操作"));
        button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        menu_ = new QMenu(button_);
        bar_->addWidget(button_);
        connect(button_, &QToolButton::clicked, this, [this] {
            if (!names_.empty() && RunAction) RunAction(names_.back());
        });
    }
    LoadFormXML();
}

TqxActionHistory::~TqxActionHistory() {
    try {
        SaveToXML();
    } catch (const std::exception& e) {
        ClientLog(std::string("保存操作历史失败：") + e.what());
    }
    if (button_ && bar_) {
        // The button goes with the history; the bar stays.
        for (QAction* a : bar_->actions())
            if (bar_->widgetForAction(a) == button_) bar_->removeAction(a);
        delete button_;
    }
}

namespace {
std::string UserElement(int64_t id) {
    std::string r = "U";
    r += std::to_string(id);
    return r;
}
}  // namespace

void TqxActionHistory::LoadFormXML() {
    if (button_) button_->setVisible(false);
    names_.clear();
    std::error_code ec;
    if (std::filesystem::exists(fileName_, ec)) {
        pugi::xml_document doc;
        try {
            xml::Load(doc, ReadFileBytes(fileName_));
            pugi::xml_node user = xml::ChildNoCase(doc.document_element(), UserElement(userId_));
            for (pugi::xml_node n : xml::Elements(user)) {
                std::string v = xml::TextOf(n);
                if (!v.empty()) PushActionName(v, false);
            }
        } catch (const std::exception& e) {
            ClientLog("操作历史文件不能读取：" + fileName_ + "：" + e.what());
            names_.clear();
        }
    }
    if (!names_.empty()) RefreshUI();
    if (button_) button_->setVisible(true);
}

void TqxActionHistory::PushActionName(const std::string& name, bool refresh) {
    std::erase(names_, name);
    names_.push_back(name);
    if (names_.size() > 10) names_.erase(names_.begin());
    if (refresh) RefreshUI();
}

void TqxActionHistory::RefreshUI() {
    if (!button_) return;
    button_->setText(names_.empty() ? QString::fromUtf8("最近的操作") : QString::fromStdString(names_.back()));
    menu_->clear();
    for (auto it = names_.rbegin() + (names_.empty() ? 0 : 1); it != names_.rend(); ++it) {
        const std::string n = *it;
        menu_->addAction(QString::fromStdString(n), this, [n] {
            if (RunAction) RunAction(n);
        });
    }
    button_->setMenu(names_.size() >= 2 ? menu_ : nullptr);
    button_->setPopupMode(names_.size() >= 2 ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
}

void TqxActionHistory::SaveToXML() {
    pugi::xml_document doc;
    std::error_code ec;
    if (std::filesystem::exists(fileName_, ec)) {
        try {
            xml::Load(doc, ReadFileBytes(fileName_));
        } catch (const std::exception&) {
            doc.reset();
        }
    }
    pugi::xml_node root = doc.document_element();
    if (!root) root = doc.append_child("ActionHistory");
    pugi::xml_node user = xml::ChildNoCase(root, UserElement(userId_));
    if (!user) user = root.append_child(UserElement(userId_).c_str());
    while (user.first_child()) user.remove_child(user.first_child());
    for (size_t i = 0; i < names_.size(); ++i)
    {
        std::string tag = "L";
        tag += std::to_string(i);
        user.append_child(tag.c_str()).text() = names_[i].c_str();
    }
    WriteFileAtomic(fileName_, xml::Save(doc));
}

namespace {
std::unique_ptr<TqxActionHistory>& History() {
    static std::unique_ptr<TqxActionHistory> h;
    return h;
}
}  // namespace

TqxActionHistory* ActionHistory() { return History().get(); }
void SetActionHistory(std::unique_ptr<TqxActionHistory> history) { History() = std::move(history); }

}  // namespace qx
