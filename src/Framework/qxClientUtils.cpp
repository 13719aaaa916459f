/*
 * Gives client windows their common helpers: dialogs, readable error texts, number rounding, the
 * action history, and work on tables and grids. Dialog helpers all end in ShowDialog, which
 * rewrites engine and network errors into plain sentences before a presenter or the message box
 * shows them. Rounding hooks into a table's field-change handler, and the action history loads its
 * file when built and saves it when destroyed. The presenter, the modal counter, the wait flag and
 * the current history are process-wide state without locks.
 */
#include "qxClientUtils.h"

#include "fuMessageDialog.h"

#include <QApplication>
#include <QCursor>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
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

#include "qxActionPermit.h"
#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxClientPaths.h"
#include "qxDBGridView.h"
#include "qxDataTable.h"
#include "qxDateEdit.h"
#include "qxDynamicRequest.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxMoneyFormat.h"
#include "qxRemoteService.h"
#include "qxServerWait.h"
#include "qxText.h"
#include "qxUtils.h"
#include "qxVersions.h"
#include "qxXml.h"

namespace qx {

void Abort() { throw EAbort(); }

// Besides EAbort, an exception counts as silent when its text contains "aborted" in lower case, so
// an abort that arrives as another exception type is recognised too.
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
    // Index 0 stands when the default button is not among the buttons, so the first button becomes
    // the default.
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
    // Runs while the program's static objects are set up, so no window has to install the handler.
    // The lambda reaches ShowWarn only when a date is refused, not during start-up.
    ui::DateEdit::SetRefusalHandler([](const QString& text) { TqxClientUtils::ShowWarn(text.toStdString()); });
    return true;
}();

TqxDialogResult Show(std::string text, std::string caption, TqxDialogType kind, TqxButtonTypeArray buttons,
                     TqxButtonType def) {
    return ShowDialog({std::move(text), std::move(caption), kind, std::move(buttons), def});
}

}  // namespace

TqxDialogResult ShowDialog(const TqxDialogRequest& request) {
    // Works on a copy so the caller's request keeps its original text. The rewrite comes before
    // the choice of presenter, so a presenter set by SetDialogPresenter gets the same readable
    // text as the message box.
    TqxDialogRequest r = request;
    r.Text = TqxClientUtils::ReadableError(r.Text);
    if (Presenter()) return Presenter()(r);
    return MessageBoxDialog(r);
}

TqxDialogPresenter SetDialogPresenter(TqxDialogPresenter presenter) {
    // The previous presenter goes back to the caller, who can pass it in again to restore it. An
    // empty one brings back the message box.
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

namespace {
// A depth counter, so modal sections may nest: after two BeginModaling calls, one EndModaling
// still leaves IsModaling true. EndModaling stops at zero, so a surplus call cannot cancel a later
// section.
int g_modaling = 0;
}  // namespace

void TqxClientSysUtils::BeginModaling() { ++g_modaling; }
void TqxClientSysUtils::EndModaling() {
    if (g_modaling > 0) --g_modaling;
}
bool TqxClientSysUtils::IsModaling() { return g_modaling > 0; }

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
        // Drops the blanks and line breaks just before the engine text, then joins the two parts
        // with one space. When the engine text starts the message, start is 0 and the sentence
        // stands alone without a leading space.
        size_t start = at;
        while (start > 0 && (message[start - 1] == ' ' || message[start - 1] == '\n' || message[start - 1] == '\r'))
            --start;
        return message.substr(0, start) + (start > 0 ? " " : "") + sentence;
    };
    const std::string connect = "Cannot connect to ";
    if (size_t at = message.find(connect); at != std::string::npos) {
        const size_t from = at + connect.size();
        // The server's name ends at a colon followed by a space, so the colon before a port stays
        // in the name. "Cannot connect to srv:80: refused" yields "srv:80"; without such a colon
        // the rest of the message is taken as the name.
        size_t end = message.find(": ", from);
        if (end == std::string::npos) end = message.size();
        return replaceFrom(at, "无法连接到服务器 " + message.substr(from, end - from) + "，请检查服务器是否已启动。");
    }
    if (size_t at = message.find("The connection to the server was closed"); at != std::string::npos)
        return replaceFrom(at, "与服务器的连接已断开，请检查服务器是否已启动。");
    if (size_t at = message.find("Timeout waiting for response"); at != std::string::npos)
        return replaceFrom(at, "服务器没有在规定的时间内应答，操作结果未知，请稍后再试！");
    // One constraint error covers two situations. With "references are present" the row is still
    // used elsewhere and cannot be deleted; otherwise the row being saved points at one that does
    // not exist.
    if (size_t at = FindNoCase(message, "violation of FOREIGN KEY constraint"); at != std::string::npos)
        return replaceFrom(at, FindNoCase(message, "references are present") != std::string::npos
                                   ? "该信息已经在业务单据或其它基本信息中使用，不能删除！"
                                   : "引用的信息已不存在，可能已被其他用户删除，请刷新后重新选择！");
    if (size_t at = FindNoCase(message, "arithmetic exception, numeric overflow, or string truncation");
        at != std::string::npos) {
        // The phrase matched above names both overflow and truncation, so it cannot tell them
        // apart. Only the more exact "string right truncation" means the text was too long; the
        // rest is reported as a number out of range.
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
    // Removes only the first prefix, wherever it stands, and keeps the text on both sides of it.
    if (at != std::string::npos) r.erase(at, prefix.size());
    return r;
}

// Fills %s, %d and %f from args in order, with an optional precision such as %.3f that only %f
// uses. A missing argument throws, while surplus arguments are ignored. Widths are not supported:
// "%5d" comes out unchanged and uses up no argument, because '5' is read as an unknown kind.
std::string FormatF(const std::string& text, const std::vector<Variant>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        size_t j = i + 1;
        int precision = -1;
        if (text[j] == '.') {
            // The point alone already means precision 0, so "%.f" prints no decimals, while "%f"
            // keeps -1 and gets two.
            precision = 0;
            for (++j; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) precision = precision * 10 + (text[j] - '0');
        }
        if (j >= text.size()) {
            // The text ends inside a directive, as in "%.2", so the remainder is copied as it is.
            out += text.substr(i);
            break;
        }
        const char kind = text[j];
        if (kind == '%') {
            out += '%';
        } else if (kind == 'f' || kind == 's' || kind == 'd') {
            if (next >= args.size()) throw Exception("格式字符串\"" + text + "\"缺少参数！");
            const Variant& v = args[next++];
            if (kind == 'f') {
                const int digits = precision < 0 ? 2 : precision;
                // The digits become a format of zeros: %f gives "0.00", %.3f gives "0.000" and
                // %.0f gives "0".
                const std::string format =
                    digits == 0 ? std::string("0") : "0." + std::string(static_cast<size_t>(digits), '0');
                // A Currency value is formatted as Currency and is not converted to double first,
                // which could change its last digits. Other values go through double, with 0 when
                // they are not numeric.
                const Currency* money = v.Get<Currency>();
                out += money ? FormatCurr(format, *money) : FormatFloat(format, v.AsDoubleDef(0));
            } else if (kind == 'd') {
                out += std::to_string(v.AsInt64Def(0));
            } else {
                out += v.AsString();
            }
        } else {
            out += text.substr(i, j - i + 1);
        }
        // Moves to the directive's last character; the loop's own step then goes past it.
        i = j;
    }
    return out;
}

std::string GetErrorMessage(const std::string& message) { return TqxClientUtils::GetErrorMessage(message); }

// ---- GBK byte tests ----

bool TqxClientUtils::HasMultiByteChar(const std::string& utf8) {
    // Tests the bytes of the GBK form, not the UTF-8 form: an ASCII character stays one byte below
    // 0x80, so a higher byte shows a two-byte character.
    for (unsigned char c : text::Utf8ToGbk(utf8))
        if (c >= 0x80) return true;
    return false;
}

bool TqxClientUtils::HasNonGB(const std::string& utf8) {
    const std::string gbk = text::Utf8ToGbk(utf8);
    size_t i = 0;
    // Walks the GBK bytes in pairs, stepping by one over ASCII and by two over a double-byte
    // character, so a trail byte is not mistaken for a lead byte. Lead bytes 161 to 247 with trail
    // bytes 161 to 254 are accepted. The pair 0x81 0x40 has lead 129 and gives true.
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
    // A flag and not a counter: nested calls set one override cursor, and the first EndWait
    // removes it even if an outer caller is still waiting. This keeps exactly one entry of this
    // pair on Qt's cursor stack.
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

namespace {
bool ConnectionTaken(const std::string& host, int port, double seconds) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers all addresses of the host, and the time spent on the name lookup counts
    // against it. With 2 seconds and a first address that uses 1.5, the next has 0.5 left.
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
            // The socket is non-blocking, so connect either succeeds at once or reports
            // EINPROGRESS and is waited for with poll. Another error ends this address, and the
            // loop tries the next.
            int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
            if (r == 0) {
                ok = true;
            } else if (errno == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                for (;;) {
                    // Worked out again on each pass, so a poll interrupted by a signal resumes
                    // with the time left and not the full period.
                    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                    if (left <= 0) break;
                    int n = ::poll(&p, 1, static_cast<int>(left));
                    if (n < 0 && errno == EINTR) continue;
                    if (n > 0) {
                        int err = 0;
                        socklen_t len = sizeof err;
                        // A socket becomes writable when the connection attempt ends, whether it
                        // succeeded or failed. SO_ERROR tells which: only 0 means connected.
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
}  // namespace

bool TestConnect(const std::string& host, int port, double seconds) {
    // Beside the screen where it waits for the server.
    bool ok = false;
    // The lambda writes to the local ok by reference, so this depends on RunBeside returning only
    // after the lambda has finished.
    RunBeside([&] { ok = ConnectionTaken(host, port, seconds); });
    return ok;
}

// ---- number rounding ----

std::string TqxNumericUtiles::GetFormat(const std::string& format) {
    // Keeps only the zeros after the point: "#,##0.00" becomes "0.00" and "0.0#" becomes "0.0". A
    // format without a point gives "0.", which FormatFloatEx reads as no decimals.
    std::string r = "0.";
    auto dot = format.find('.');
    if (dot == std::string::npos) return r;
    for (size_t i = dot + 1; i < format.size(); ++i)
        if (format[i] == '0') r += '0';
    return r;
}

double TqxNumericUtiles::RoundEx(int decimals, double value) {
    // Goes through text first, so the rounding below starts from the number as FloatToStr writes
    // it. A text that cannot be read back leaves the value as it was.
    const double normal = StrToFloatDef(FloatToStr(value), value);
    std::string format = "#.";
    // A negative count is treated as 0. Two decimals give the format "#.00".
    format.append(static_cast<size_t>(std::max(0, decimals)), '0');
    const std::string text = FormatFloat(format, normal);
    // A text that does not parse as a number counts as 0.
    return StrToFloatDef(text, 0);
}

std::string TqxNumericUtiles::FormatFloatEx(const std::string& format, double value) {
    // The two characters taken off are the leading "0.": "#,##0.00" is reduced to "0.00", whose
    // length 4 gives 2 decimals.
    const int decimals = static_cast<int>(GetFormat(format).size()) - 2;
    return FloatToStr(RoundEx(decimals, value));
}

TqxNumericUtiles::~TqxNumericUtiles() {
    // Puts back the handler found by SetFieldsHandler, since the installed one refers to this
    // object. The table must outlive this object because table_ is a plain pointer.
    if (table_) table_->OnFieldChange = previous_;
}

void TqxNumericUtiles::SetFieldsHandler(data::DataTable& table, std::vector<std::string> money,
                                        std::vector<std::string> price, std::vector<std::string> qty,
                                        std::vector<std::string> oneDecimal, std::vector<std::string> threeDecimal) {
    table_ = &table;
    // The table's own handler is kept, not lost: SyncNumbericValue calls it after rounding.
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
        // The lists are tried in this order, so a field named in several takes the first match,
        // for example money before price. A field in none of them has no format and keeps its
        // value.
        if (in(money_)) format = cfg.MoneyFormat;
        else if (in(price_)) format = cfg.PriceFormat;
        else if (in(qty_)) format = cfg.QtyFormat;
        else if (in(one_)) format = "0.0";
        else if (in(three_)) format = "0.000";
        if (!format.empty()) {
            // The handler is taken off while the rounded value is written; otherwise SetValue
            // would call this method again. It is put back on both paths, so a failed write does
            // not leave the table without rounding.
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
    // The earlier handler runs for empty values too, and after the rounding, so it sees the value
    // that was stored.
    if (previous_) previous_(table, field);
}

// ---- action history ----

std::function<void(const std::string&)> TqxActionHistory::RunAction;

TqxActionHistory::TqxActionHistory(QToolBar* bar, int64_t userId, QObject* parent)
    : QObject(parent), fileName_(ConfigFolder() + "qxActionHistory.xml"), userId_(userId), bar_(bar) {
    // Without a bar there is no button or menu, but names are still loaded, collected and saved.
    // LoadFormXML comes last because it updates the button and menu made here.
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
    // An exception leaving a destructor would end the program, so a failed save is only logged.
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
    // An XML element name cannot start with a digit, so user 12 is stored under "U12".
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
                // The file lists the oldest name first, so pushing in file order restores the
                // order, and PushActionName applies its limit and removes duplicates. The button
                // is refreshed once afterwards, not for each name.
                if (!v.empty()) PushActionName(v, false);
            }
        } catch (const std::exception& e) {
            ClientLog("操作历史文件不能读取：" + fileName_ + "：" + e.what());
            // Drops names read before the failure, so a broken file gives an empty history and not
            // half of one.
            names_.clear();
        }
    }
    if (!names_.empty()) RefreshUI();
    if (button_) button_->setVisible(true);
}

void TqxActionHistory::PushActionName(const std::string& name, bool refresh) {
    // Keeps names_ free of duplicates, oldest first, with at most 10 entries. Pushing a name
    // already in the list moves it to the end; an eleventh different name pushes out the front
    // one.
    std::erase(names_, name);
    names_.push_back(name);
    if (names_.size() > 10) names_.erase(names_.begin());
    if (refresh) RefreshUI();
}

void TqxActionHistory::RefreshUI() {
    if (!button_) return;
    button_->setText(names_.empty() ? QString::fromUtf8("最近的操作") : QString::fromStdString(names_.back()));
    menu_->clear();
    // Lists the names newest first but skips the newest, which the button itself shows. The offset
    // is 0 for an empty list, because stepping past its end would be invalid.
    for (auto it = names_.rbegin() + (names_.empty() ? 0 : 1); it != names_.rend(); ++it) {
        const std::string n = *it;
        menu_->addAction(QString::fromStdString(n), this, [n] {
            if (RunAction) RunAction(n);
        });
    }
    // With one name or none the menu would be empty, so the button gets no menu and acts as a
    // plain button.
    button_->setMenu(names_.size() >= 2 ? menu_ : nullptr);
    button_->setPopupMode(names_.size() >= 2 ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
}

void TqxActionHistory::SaveToXML() {
    pugi::xml_document doc;
    std::error_code ec;
    if (std::filesystem::exists(fileName_, ec)) {
        try {
            // Loads the existing file first, so the histories of other users in it survive; only
            // this user's element is refilled below. A file that cannot be read is replaced by a
            // new document.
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
        // L0 is the oldest name, which is the order LoadFormXML expects.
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
// Replacing the history destroys the previous one, and its destructor saves the names and takes
// the button off the bar. Passing null does this without setting a new one.
void SetActionHistory(std::unique_ptr<TqxActionHistory> history) { History() = std::move(history); }


// ---- objects, layouts, dates, costs ----

bool TqxClientUtils::AllIsNil(std::initializer_list<const void*> objects) {
    for (const void* o : objects)
        if (o) return false;
    return true;
}

bool TqxClientUtils::HasNil(std::initializer_list<const void*> objects) {
    for (const void* o : objects)
        if (!o) return true;
    return false;
}

namespace {
QLayoutItem* FindItemIn(QLayout* layout, const QString& name) {
    if (!layout) return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (!item) continue;
        // Matches an item by its widget's name or by its nested layout's name, ignoring case, and
        // searches nested layouts depth first. It does not enter the layout inside a widget;
        // FindLayOutItem covers those by going through the form's child widgets.
        if (item->widget() && item->widget()->objectName().compare(name, Qt::CaseInsensitive) == 0) return item;
        if (QLayout* inner = item->layout()) {
            if (inner->objectName().compare(name, Qt::CaseInsensitive) == 0) return item;
            if (QLayoutItem* found = FindItemIn(inner, name)) return found;
        }
    }
    return nullptr;
}
}  // namespace

QLayoutItem* TqxClientUtils::FindLayOutItem(QWidget* form, const std::string& name) {
    const QString n = QString::fromStdString(name);
    if (form) {
        if (QLayoutItem* found = FindItemIn(form->layout(), n)) return found;
        for (QWidget* w : form->findChildren<QWidget*>())
            if (QLayoutItem* found = FindItemIn(w->layout(), n)) return found;
    }
    // A miss, or a null form, throws and never returns null, so callers can use the result
    // directly.
    throw Exception("FindLayOutItem查找失败!");
}

void TqxClientUtils::PrepareDateEdit(QDateEdit* from, QDateEdit* to) {
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    if (from) from->setDate(first);
    // The last day of the month is the day before the first of the next one: from 1 February 2024
    // to 1 March, then back to 29 February.
    if (to) to->setDate(first.addMonths(1).addDays(-1));
}

namespace {
bool InList(const std::string& value, std::initializer_list<const char*> list) {
    for (const char* item : list)
        if (text::SameText(value, item)) return true;
    return false;
}
}  // namespace

// Listed by code and by name alike: the bills whose windows show what their goods cost.
// Helpers kept for callers of the framework; no window of this system asks them (a bill
// window hides every type's cost by 查看成本), and no trait names these bills: see
// docs/posting.md for why the lists stay, and why the two differ for the administrator.
bool TqxClientUtils::HasCostPermitByBillType(const std::string& billTypeCode) {
    if (!InList(billTypeCode, {"Purchase", "PurchaseReturn", "PurchaseOrder", "CostChange", "Split", "MoveGoods",
                               "SendIn", "SendOut", "INIGOODSSTOCK", "Loss", "OverFlow", "STOCKCHECK"}))
        return true;
    return PermitController().UserPermit().GetViewCost() || TqxPermitController::GetIsAdmin();
}

bool TqxClientUtils::HasCostPermitByBillTypeName(const std::string& billTypeName) {
    if (!InList(billTypeName, {"采购入库单", "采购退货单", "采购订单", "成本调整单", "拆装单", "调拨单", "获赠单",
                               "赠送单", "商品期初入库单", "报损单", "报溢单", "盘点单"}))
        return true;
    // Only listed names reach the user's permission; other names were already answered with true
    // above.
    return PermitController().UserPermit().GetViewCostRight();
}

void TqxClientUtils::RefreshExpProperties(QWidget* form, TqxBaseInfoType type) {
    if (!form || !TqxFramework::HasInstance()) return;
    data::DataTable* t = nullptr;
    try {
        t = Framework().GetLookupInterface().FindLookupTable("BASEINFOEXPPROPERTIES");
    } catch (const std::exception&) {
        return;  // no system module: the captions stay
    }
    // An empty or closed table leaves the form's captions as they are.
    if (!t || !t->Active() || t->IsEmpty()) return;
    // The code is the value of the BASEINFOTYPE column for this kind of record; goods, for
    // instance, are 0. Types without a code return before anything on the form changes.
    int code = -1;
    switch (type) {
        case bitEmployee: code = 2; break;
        case bitGoods: code = 0; break;
        case bitPartner: code = 1; break;
        case bitStoreHouse: code = 3; break;
        case bitMaterialFlowCompany: code = 4; break;
        default: return;
    }
    // Without a row of the type the current row gives the captions.
    t->Locate("BASEINFOTYPE", Variant(int32_t(code)));
    if (t->RecNo() < 0) t->First();
    // Each of the four captions goes to the label and the grid columns that share its number:
    // PROPERTYNAME2 sets lbExp2 and the column clExtProp2. A form may have either, both or
    // neither.
    for (int i = 1; i <= 4; ++i) {
        const std::string caption = t->Value("PROPERTYNAME" + std::to_string(i)).AsStringDef("");
        const QString n = QString::number(i);
        if (auto* label = form->findChild<QLabel*>("lbExp" + n)) label->setText(QString::fromStdString(caption));
        for (ui::DBGridView* view : form->findChildren<ui::DBGridView*>()) {
            const int column = view->ColumnByName("clExtProp" + std::to_string(i));
            if (column >= 0) view->Model().SetColumnCaption(column, caption);
        }
    }
}

// ---- data tables ----

void TqxClientDBUtils::ClearDeltas(std::initializer_list<data::DataTable*> tables) {
    for (data::DataTable* t : tables)
        if (t) t->ClearDelta();
}

Currency TqxClientDBUtils::SumMoney(const data::DataTable& table, const char* field) {
    // A field the table does not have gives a negative index, which stops the loop before its
    // first row. Rows are read by number, so the table's current record does not move; empty
    // values are skipped.
    const int f = table.FindField(field);
    Currency sum;
    for (int i = 0; f >= 0 && i < table.RecordCount(); ++i)
        if (const Variant& v = table.RowValues(i).at(static_cast<size_t>(f)); !v.IsEmptyOrNull()) sum += v.AsCurrency();
    return sum;
}

void TqxClientDBUtils::ClearMemDataset(data::DataTable& table) {
    if (!table.Active() || table.IsEmpty()) return;
    // Controls are switched off while rows are deleted one by one from the end, and switched on
    // again on both paths, because a failed Delete would otherwise leave them off.
    table.DisableControls();
    try {
        while (!table.IsEmpty()) {
            table.Last();
            table.Delete();
        }
    } catch (...) {
        table.EnableControls();
        throw;
    }
    table.EnableControls();
}

// ---- grids ----

namespace {
void FocusColumn(ui::DBGridView* view, bool first) {
    if (!view) return;
    auto& cs = view->Model().Columns();
    const int n = static_cast<int>(cs.size());
    for (int k = 0; k < n; ++k) {
        // Walks the columns from the left or from the right and stops at the first that is
        // visible, may take the focus and is not hidden in the view. With 5 columns the search for
        // the last one runs 4, 3, 2, 1, 0.
        const int i = first ? k : n - 1 - k;
        if (!cs[static_cast<size_t>(i)].Visible || !cs[static_cast<size_t>(i)].Focusing || view->isColumnHidden(i))
            continue;
        // A view without a current cell reports row -1, which becomes row 0. When no column
        // qualifies, the current cell stays where it is.
        const int row = std::max(0, view->currentIndex().row());
        view->setCurrentIndex(view->model()->index(row, i));
        return;
    }
}

// The select-all column: the space key toggles the selected rows.
class CheckColumnKeys : public QObject {
public:
    // The view is the parent, so this object is deleted with it and needs no other owner.
    CheckColumnKeys(ui::DBGridView* view, int column) : QObject(view), view_(view), column_(column) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // Returning false lets the view handle the key as usual; the space key is swallowed only
        // when the table can be edited.
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Space) return false;
        data::DataTable* t = view_->Model().Table();
        if (!t || !t->Active() || t->ReadOnly()) return false;
        std::vector<int> rows;
        // The rows are collected before the first change, so the loop does not read the selection
        // while Toggle moves through the table. With nothing selected the focused row is used.
        for (const QModelIndex& i : view_->selectionModel()->selectedRows()) rows.push_back(i.row());
        if (rows.empty() && view_->FocusedRow() >= 0) rows.push_back(view_->FocusedRow());
        for (int row : rows) Toggle(row);
        return true;
    }
    void Toggle(int row) {
        data::DataTable* t = view_->Model().Table();
        const std::string& field = view_->Model().Columns().at(static_cast<size_t>(column_)).Field;
        // A view row is not a record number, so it is translated before the table is moved. A
        // negative result means there is no record to change.
        const int rec = view_->Model().RecNo(row);
        if (!t || rec < 0 || t->ReadOnly()) return;
        t->MoveTo(rec);
        const Variant& v = t->Value(field);
        t->Edit();
        // An empty value counts as unchecked: empty or 0 becomes 1, and another number becomes 0.
        t->SetValue(field, Variant(int32_t(v.IsEmptyOrNull() || v.AsDouble() == 0 ? 1 : 0)));
        t->Post();
        emit view_->Model().dataChanged(view_->Model().index(row, column_), view_->Model().index(row, column_));
    }

private:
    ui::DBGridView* view_;
    int column_;
};
}  // namespace

void TqxGridUtils::FocusFirstColumn(ui::DBGridView* view) { FocusColumn(view, true); }
void TqxGridUtils::FocusLastColumn(ui::DBGridView* view) { FocusColumn(view, false); }

int TqxGridUtils::GetColIndexByFieldName(ui::DBGridView* view, const std::string& field) {
    if (!view) return -1;
    const auto& cs = view->Model().Columns();
    for (size_t i = 0; i < cs.size(); ++i)
        if (text::SameText(cs[i].Field, field)) return static_cast<int>(i);
    return -1;
}

void TqxGridUtils::SetColumnFocusing(ui::DBGridView* view, std::initializer_list<int> columns, bool focusing) {
    if (!view) return;
    auto& cs = view->Model().Columns();
    for (int c : columns)
        if (c >= 0 && c < static_cast<int>(cs.size())) cs[static_cast<size_t>(c)].Focusing = focusing;
}

void TqxGridUtils::SetAsCheckColumn(ui::DBGridView* view, int column) {
    if (!view || column < 0 || column >= static_cast<int>(view->Model().Columns().size())) return;
    auto& c = view->Model().Columns()[static_cast<size_t>(column)];
    // Call this once for a view's column. A second call would connect the header click twice, so
    // one click would set all rows and then clear them again.
    c.Tag = kCheckColumnTag;
    view->Model().SetColumnCaption(column, "全选");
    view->setColumnWidth(column, 60);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The same object filters the keys and is the context of both connections below, so key
    // handling and click handling end together.
    auto* keys = new CheckColumnKeys(view, column);
    view->installEventFilter(keys);
    QObject::connect(view->horizontalHeader(), &QHeaderView::sectionClicked, keys, [view, column](int section) {
        if (section != column) return;
        data::DataTable* t = view->Model().Table();
        if (!t || !t->Active() || t->ReadOnly()) return;
        // The caption holds the state: "全选" means the next click checks every row and changes the
        // caption to "全不选", and the click after that clears them. It is read before it is changed.
        const bool all = view->Model().Columns().at(static_cast<size_t>(column)).Caption == "全选";
        view->Model().SetColumnCaption(column, all ? "全不选" : "全选");
        const std::string field = view->Model().Columns().at(static_cast<size_t>(column)).Field;
        view->selectAll();
        // Only the rows left by the filter are changed. The table's current record ends on the
        // last of them.
        for (int row = 0; row < view->FilteredCount(); ++row) {
            t->MoveTo(view->Model().RecNo(row));
            t->Edit();
            t->SetValue(field, Variant(int32_t(all ? 1 : 0)));
            t->Post();
        }
        // Without rows the second index would be row -1, so the view is told only when there is
        // something to redraw.
        if (view->FilteredCount() > 0)
            emit view->Model().dataChanged(view->Model().index(0, column),
                                           view->Model().index(view->FilteredCount() - 1, column));
    });
    QObject::connect(view, &QTableView::doubleClicked, keys, [keys, column](const QModelIndex& i) {
        if (i.column() == column) keys->Toggle(i.row());
    });
}

void TqxGridUtils::SetIndicatorWidth(ui::DBGridView* view) {
    if (!view) return;
    int digits = 1;
    // Counts the digits of the row count. 1234 rows give 4 digits and a width of 36, while 7 rows
    // give 1 digit and the minimum of 18.
    for (int n = view->FilteredCount(); n >= 10; n /= 10) ++digits;
    view->verticalHeader()->setFixedWidth(std::max(18, 9 * digits));
}

void TqxGridUtils::DrawLineNumber(ui::DBGridView* view) {
    if (!view) return;
    const bool on = ClientConfig().CanShowLineNumber;
    view->Model().LineNumbers = on;
    view->verticalHeader()->setVisible(on);
    // The width is taken from the filtered row count at this moment, so it must be set again when
    // the number of rows gains or loses a digit.
    if (on) SetIndicatorWidth(view);
    view->viewport()->update();
}

std::string TqxGridUtils::OnGetGridCellHint(ui::DBGridView* view, int row, int column) {
    if (!view) return {};
    data::DataTable* t = view->Model().Table();
    const auto& cs = view->Model().Columns();
    if (!t || column < 0 || column >= static_cast<int>(cs.size())) return {};
    // Only string fields with no stated size or a size of at least 1000 get a hint, which is the
    // cell's whole text. A field of size 200 gives an empty hint.
    const int f = t->FindField(cs[static_cast<size_t>(column)].Field);
    // Memo columns: long texts.
    if (f < 0 || t->Fields()[static_cast<size_t>(f)].type != data::DataType::String ||
        (t->Fields()[static_cast<size_t>(f)].size > 0 && t->Fields()[static_cast<size_t>(f)].size < 1000))
        return {};
    return view->Model().Value(row, cs[static_cast<size_t>(column)].Field).AsStringDef("");
}

void SelectGridFocusedRecord(QTableView* view) {
    if (!view || !view->selectionModel()) return;
    // Clears a multiple selection down to the focused row. Without a current row nothing stays
    // selected.
    const int row = view->currentIndex().row();
    view->clearSelection();
    if (row >= 0) view->selectRow(row);
}

}  // namespace qx
