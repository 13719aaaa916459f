/*
 * Shows a bill's attachments as rows of links and moves their contents between the database, local
 * files and a temporary folder. The controller owns one item per row: RefreshFiles rebuilds them
 * from a server query, while AttachFile uploads a chosen file through a TqxEmptyAttachmentItem,
 * which stores its record before laying out its row. Clicks reach the items through Guarded, so a
 * command may throw or abort midway. Downloads pass from LoadFileFromDataBase to WriteBytes, going
 * either to a path the user picks or to a per-process viewing folder that is cleared at exit.
 */
#include "qxAttachment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "qxBillAction.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDataStream.h"
#include "qxFileChooser.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxRemoteDataAdapter.h"
#include "qxText.h"

namespace qx {

namespace fs = std::filesystem;

namespace {

// 5 * 1024 * 1024 bytes. The test is "greater than", so a file of exactly this size is uploaded
// without asking.
constexpr int64_t kAskAbove = 5242880;
const char* const kAllFiles = "所有文件(*.*)|*.*";

// Lower-case kind with its dot: "A.TXT" gives ".txt", "a.tar.gz" gives ".gz". A dot that belongs
// to a folder does not count, so "v1.2/readme" gives an empty string.
std::string Extension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return text::LowerAscii(name.substr(dot));
}

// Runs a command of a row: the silent abort ends it, other failures are shown.
template <class F>
void Guarded(F f) {
    // Qt does not support exceptions leaving a slot, so the link and check box handlers run their
    // commands through here.
    try {
        f();
    } catch (const std::exception& e) {
        if (!IsSilentAbort(e)) TqxClientUtils::ShowWarn(TqxClientUtils::GetErrorMessage(e.what()));
    }
}

QLabel* Link(QWidget* parent, const char* name, const std::string& caption) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // The anchor is what makes the label emit linkActivated. The caption holds a file name, so it
    // is escaped: "a<b>.txt" must appear as typed and not as markup.
    l->setText("<a href=\"#\">" + QString::fromStdString(caption).toHtmlEscaped() + "</a>");
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return l;
}

// Writes the bytes; a private file is made 0600 and never followed through a link.
void WriteBytes(const std::string& path, const Bytes& bytes, bool isPrivate) {
    if (!isPrivate) {
        std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
        if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw Exception("不能写入文件“" + path + "”！");
        return;
    }
    ::unlink(path.c_str());
    // The old file was unlinked just above, so O_EXCL succeeds only when this call creates the
    // file itself. If something takes the name in between, the open fails instead of writing into
    // it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw Exception("不能写入文件“" + path + "”：" + std::strerror(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked or be interrupted by a signal, hence the running
        // offset and the retry on EINTR.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            throw Exception("不能写入文件“" + path + "”！");
        }
        done += static_cast<size_t>(n);
    }
    ::fchmod(fd, 0600);
    ::close(fd);
}

// The mutex guards path, which stays empty until AttachmentTempFolder has made the first folder.
struct TempFolder {
    std::mutex m;
    std::string path;
};

TempFolder& Temp() {
    static TempFolder t;
    return t;
}

// The running client's folder goes with its files.
void ClearAtExit() {
    // This call locks the same non-recursive mutex, so it must finish before the lock below is
    // taken. It also has to come first because fs::remove deletes a directory only when it is
    // empty.
    ClearAttachmentTempFolder();
    TempFolder& t = Temp();
    std::lock_guard l(t.m);
    std::error_code ec;
    if (!t.path.empty()) fs::remove(t.path, ec);
}

// The call is passed as text, such as "BillExists(12)". The answer is a packed stream for
// DataStreamReader; callers treat an empty one as no rows.
Bytes NamedQuery(const std::string& call) { return Framework().GetFrameworkService().GetDataSet(Variant(call)); }

}  // namespace

// Goes by the last extension, ignoring ASCII case: "Photo.JPG" gives 314. Names without an
// extension or with an unlisted one give 310.
int FileTypeToInt(const std::string& fileName) {
    static const std::map<std::string, int> kinds = {
        {".xls", 309}, {".exe", 311}, {".com", 311}, {".txt", 312}, {".mp3", 313}, {".jpg", 314}, {".png", 314},
        {".gif", 314}, {".bmp", 314}, {".doc", 315}, {".pdf", 316}, {".rar", 317}, {".avi", 318}, {".wmv", 318},
        {".mpg", 318}, {".mpeg", 318}, {".htm", 319}, {".html", 319}};
    auto it = kinds.find(Extension(fileName));
    return it == kinds.end() ? 310 : it->second;
}

// Below 1048576 bytes the size is shown in K, from there on in M: 1536 gives "1.5K" and 1572864
// gives "1.5M".
std::string AttachmentSizeText(int64_t size) {
    if (size < 1048576) return FormatFloat("0.0", static_cast<double>(size) / 1024) + "K";
    return FormatFloat("0.0", static_cast<double>(size) / 1048576) + "M";
}

QIcon AttachmentIcon(int fileType) {
    struct Look {
        const char* text;
        QColor color;
    };
    static const std::map<int, Look> looks = {
        {309, {"XLS", QColor(0x21, 0x73, 0x46)}}, {310, {"", QColor(0x80, 0x80, 0x80)}},
        {311, {"EXE", QColor(0xb0, 0x30, 0x30)}}, {312, {"TXT", QColor(0x50, 0x60, 0x70)}},
        {313, {"♪", QColor(0x8e, 0x44, 0xad)}},   {314, {"IMG", QColor(0x27, 0x80, 0xb0)}},
        {315, {"DOC", QColor(0x2b, 0x57, 0x9a)}}, {316, {"PDF", QColor(0xc0, 0x39, 0x2b)}},
        {317, {"ZIP", QColor(0x9a, 0x6a, 0x20)}}, {318, {"▶", QColor(0xd3, 0x54, 0x00)}},
        {319, {"WEB", QColor(0x16, 0xa0, 0x85)}}};
    auto it = looks.find(fileType);
    // Unlisted types take the look of 310, so that entry must stay in the table: at() would throw
    // without it.
    const Look& look = it == looks.end() ? looks.at(310) : it->second;
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A sheet with a folded corner and the kind's band.
    QPolygonF sheet;
    sheet << QPointF(3, 1) << QPointF(13, 1) << QPointF(17, 5) << QPointF(17, 19) << QPointF(3, 19);
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.drawLine(QPointF(13, 1), QPointF(13, 5));
    p.drawLine(QPointF(13, 5), QPointF(17, 5));
    p.setPen(Qt::NoPen);
    p.setBrush(look.color);
    p.drawRect(QRectF(1, 10, 18, 7));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(6);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(1, 10, 18, 7), Qt::AlignCenter, QString::fromUtf8(look.text));
    // Painting must end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pm);
}

// Reduces a stored name to a bare local one, cutting at either kind of slash: "..\docs\.profile"
// becomes "profile". The result can be empty, as for "..", so callers that build a path from it
// must check.
std::string LocalAttachmentFileName(const std::string& name) {
    const size_t cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    size_t lead = 0;
    while (lead < base.size() && (base[lead] == '.' || base[lead] == ' ')) ++lead;
    base = base.substr(lead);
    // Trailing dots and blanks would hide the kind ("a.exe.").
    while (!base.empty() && (base.back() == '.' || base.back() == ' ')) base.pop_back();
    // One "_" per control character, so the length is kept. The unsigned cast matters where char
    // is signed: UTF-8 bytes from 0x80 up would otherwise be negative and be replaced too.
    for (char& c : base)
        if (static_cast<unsigned char>(c) < 0x20) c = '_';
    return base;
}

bool IsRunnableFileName(const std::string& name) {
    static const char* const runnable[] = {
        ".exe", ".com", ".bat", ".cmd", ".sh", ".bash", ".zsh", ".csh", ".ksh", ".desktop", ".js", ".jse",
        ".vbs", ".vbe", ".wsf", ".wsh", ".ps1", ".psm1", ".jar", ".jnlp", ".py", ".pyc", ".pyw", ".pl", ".rb",
        ".php", ".run", ".bin", ".appimage", ".msi", ".scr", ".lnk", ".url", ".pif", ".hta", ".cpl", ".reg",
        ".command", ".app", ".deb", ".rpm", ".elf", ".out", ".so", ".x86_64", ".action", ".workflow", ".ade",
        ".msc", ".gadget", ".inf", ".apk"};
    // Extension already lowers the case, so the list must stay in lower case with leading dots.
    const std::string ext = Extension(name);
    for (const char* r : runnable)
        if (ext == r) return true;
    return false;
}

std::string AttachmentTempFolder() {
    TempFolder& t = Temp();
    std::lock_guard l(t.m);
    // The folder is reused for the life of the process, but if it was deleted meanwhile a new one
    // is made below.
    if (!t.path.empty() && fs::is_directory(t.path)) return t.path;
    // The user's folder: ours, a real folder, private.
    const std::string base = QDir::tempPath().toStdString() + "/qxClient-" + std::to_string(::getuid());
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        throw Exception("不能建立临时文件夹“" + base + "”：" + std::strerror(errno));
    struct stat st {};
    // mkdir accepts a name that already exists, so this check decides whether it may be used.
    // lstat looks at the entry itself, so a symbolic link fails S_ISDIR even when it points to a
    // folder.
    if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw Exception("临时文件夹“" + base + "”不属于当前用户，不能使用！");
    ::chmod(base.c_str(), 0700);
    // One folder per running client inside it.
    std::string pattern = base + "/view-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and pattern
    // then holds the real path.
    if (!::mkdtemp(pattern.data())) throw Exception("不能建立临时文件夹：" + std::string(std::strerror(errno)));
    const bool first = t.path.empty();
    t.path = pattern;
    // Registered once, even if the folder is made again later. Temp()'s static was constructed
    // before this registration, so the handler runs before that object is destroyed.
    if (first) std::atexit(ClearAtExit);
    return t.path;
}

// Removes the contents but keeps the folder, so the stored path stays usable. Errors go into ec
// and are ignored, because a file still in use elsewhere must not stop the caller.
void ClearAttachmentTempFolder() {
    TempFolder& t = Temp();
    std::lock_guard l(t.m);
    if (t.path.empty()) return;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(t.path, ec)) fs::remove_all(e.path(), ec);
}

// ---- item

TqxAttachmentItem::TqxAttachmentItem(TqxAttachmentController& owner) : owner_(owner) {}

TqxAttachmentItem::~TqxAttachmentItem() {
    // A row may go from its own link's click: it is freed once that returned.
    if (row_) {
        // deleteLater waits for the event loop, so the row is hidden at once to vanish from the
        // form and take no more clicks.
        row_->hide();
        row_->deleteLater();
    }
}

std::string TqxAttachmentItem::FileCaption() const {
    return FileName + "(" + AttachmentSizeText(FileSize) + ") 下载";
}

// Fills the fields from the table's current row and then builds the widgets. Without a group it
// stops after the fields, so the item still works when there is no form to show it on.
void TqxAttachmentItem::BuildLayOut(QWidget* group, const data::DataTable& row) {
    Id = row.Value("Id_").AsInt64Def(0);
    FileName = row.Value("FileName").AsStringDef("");
    FileType = static_cast<int>(row.Value("FileType").AsInt64Def(310));
    FileSize = row.Value("FileSize").AsInt64Def(0);
    FileOwner = row.Value("FileOwner").AsInt64Def(-1);
    IsPublic = row.Value("ToAll").AsInt64Def(0) == 1;
    if (!group) return;
    group->show();
    // The first row creates the group's layout; later rows are stacked below it.
    if (!group->layout()) new QVBoxLayout(group);
    row_ = new QWidget(group);
    row_->setObjectName("AttachmentRow");
    auto* h = new QHBoxLayout(row_);
    h->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row_);
    icon->setObjectName("imgFileType");
    icon->setPixmap(AttachmentIcon(FileType).pixmap(20, 20));
    h->addWidget(icon);
    fileLink_ = Link(row_, "lnkFile", FileCaption());
    // With row_ as context object the connection ends when the row is destroyed.
    QObject::connect(fileLink_, &QLabel::linkActivated, row_, [this] { Guarded([this] { FileLinkClick(); }); });
    h->addWidget(fileLink_);
    viewLink_ = Link(row_, "lnkView", "查看");
    QObject::connect(viewLink_, &QLabel::linkActivated, row_, [this] { Guarded([this] { ViewLinkClick(); }); });
    h->addWidget(viewLink_);
    // Deleting and publishing are offered just to the user who owns the file; others get the
    // download and view links.
    if (FileOwner == LoginInfo().UserId) {
        deleteLink_ = Link(row_, "lnkDelete", "删除");
        QObject::connect(deleteLink_, &QLabel::linkActivated, row_, [this] { Guarded([this] { DeleteLinkClick(); }); });
        h->addWidget(deleteLink_);
        box_ = new QCheckBox(QString::fromUtf8("公开"), row_);
        box_->setObjectName("cbPublic");
        box_->setFixedWidth(48);
        box_->setAttribute(Qt::WA_TranslucentBackground);
        box_->setChecked(IsPublic);
        // clicked fires on user action but not on setChecked, so setting the initial state above
        // sends nothing to the server.
        QObject::connect(box_, &QCheckBox::clicked, row_, [this](bool on) { Guarded([this, on] { PublicClick(on); }); });
        h->addWidget(box_);
    }
    h->addStretch();
    group->layout()->addWidget(row_);
}

// Fetches the record with this Id, contents included, into table_. The adapter belongs to the
// bill's data object and is shared by its items, so the call and its parameter are set before each
// fill.
void TqxAttachmentItem::LoadFileFromDataBase() {
    TqxBillDataObject* o = owner_.Handler()->GetBillDataObject();
    data::RemoteDataAdapter* a = o ? o->GetAttachmentDataAdapter() : nullptr;
    if (!a) throw Exception("单据附件数据适配器没有指定！");
    a->SetGetDataCall("GetBillAttachment");
    a->GetDataCall().SetParam("AttachmentId", Variant(Id));
    table_.Close();
    a->Fill(table_);
    table_.Open();
}

// Returns false after showing the warning itself, so callers just skip their next step on failure.
bool TqxAttachmentItem::DownloadFile(const std::string& path, bool isPrivate) {
    BeginWait();
    bool ok = false;
    try {
        LoadFileFromDataBase();
        if (table_.IsEmpty()) throw Exception("附件不存在，可能已被删除！");
        table_.First();
        const Variant& v = table_.Value("File_");
        // A null content field is written as an empty file, not treated as an error.
        WriteBytes(path, v.IsEmptyOrNull() ? Bytes{} : v.AsBytes(), isPrivate);
        ok = true;
    } catch (const std::exception& e) {
        // The wait state ends before the message box opens, and each path out calls EndWait once.
        EndWait();
        TqxClientUtils::ShowWarn("发生错误：" + TqxClientUtils::GetErrorMessage(e.what()));
        return false;
    }
    EndWait();
    return ok;
}

void TqxAttachmentItem::FileLinkClick() {
    TqxFileRequest r;
    r.kind = TqxFileRequest::Save;
    r.Title = "保存附件";
    r.Filter = kAllFiles;
    r.FileName = LocalAttachmentFileName(FileName);
    r.ConfirmOverwrite = true;
    const std::string path = ChooseFile(r);
    // An empty path means nothing was chosen.
    if (path.empty()) return;
    if (DownloadFile(path)) TqxClientUtils::ShowTip("成功下载附件！");
}

void TqxAttachmentItem::ViewLinkClick() {
    const std::string name = LocalAttachmentFileName(FileName);
    // Three tests, since each catches what the others miss. "a.exe." has the bare extension "."
    // and so counts as 310, but its cleaned name "a.exe" is in the runnable list; "run.sh" is
    // known to that list alone; and the stored FileType counts even when the name looks harmless.
    if (FileTypeToInt(FileName) == 311 || FileType == 311 || IsRunnableFileName(name)) {
        TqxClientUtils::ShowTip("不能查看可执行文件，请下载到本地后执行!");
        // The tip has been shown, so this silent abort ends the command and Guarded adds no second
        // message.
        Abort();
    }
    if (name.empty()) throw Exception("附件的文件名不能作为本地文件名，请下载后查看！");
    const std::string path = AttachmentTempFolder() + "/" + name;
    // Viewing the same name again replaces the earlier copy, because a private write unlinks it
    // first.
    if (DownloadFile(path, true)) OpenDocument(path);
}

void TqxAttachmentItem::DeleteLinkClick() {
    if (!TqxClientUtils::AskWithCancel("确定要删除此附件吗？")) return;
    // The server goes first: if this call throws, the row stays in the list.
    Framework().GetBillSupportInterface().AttachmentControl(1, Id, 0);
    // Destroys this item, so nothing may use its members afterwards. The clicked label survives
    // until the handler has returned, since the destructor defers deleting the row.
    owner_.DeleteFile(owner_.IndexOf(this));
}

void TqxAttachmentItem::PublicClick(bool checked) {
    Framework().GetBillSupportInterface().AttachmentControl(0, Id, checked ? 1 : 0);
    // Reached only when the server call did not throw.
    IsPublic = checked;
}

// Uploads in the constructor: if a step throws, no item comes into being and the controller's list
// is unchanged. The handler must have a bill data object with an attachment adapter.
TqxEmptyAttachmentItem::TqxEmptyAttachmentItem(TqxAttachmentController& owner, const std::string& path, Bytes contents)
    : TqxAttachmentItem(owner) {
    TqxBillActionHandler* h = owner.Handler();
    // Must precede the load, which queries by Id. With a new Id the load serves to give table_ its
    // columns for the Append below.
    Id = Framework().GetId();
    LoadFileFromDataBase();
    const TDateTime now = ClientNow();
    const std::string name = fs::path(path).filename().string();
    // Taken now because contents is moved into the table further down and its size can't be relied
    // on after that.
    const int64_t size = static_cast<int64_t>(contents.size());
    table_.Append();
    table_.SetValue("Id_", Variant(Id));
    table_.SetValue("cd_", Variant(now));
    table_.SetValue("md_", Variant(now));
    table_.SetValue("BillId", Variant(h->BillId));
    table_.SetValue("FileOwner", Variant(LoginInfo().UserId));
    table_.SetValue("FileName", Variant(name));
    table_.SetValue("FileSize", Variant(size));
    // A new attachment starts public, so its check box appears checked.
    table_.SetValue("ToAll", Variant(int32_t(1)));
    table_.SetValue("FileType", Variant(int32_t(FileTypeToInt(name))));
    table_.SetValue("File_", Variant(std::move(contents)));
    table_.Post();
    // Sent before the row is laid out, so a failed upload leaves nothing on the form.
    h->GetBillDataObject()->GetAttachmentDataAdapter()->ApplyUpdates(table_);
    BuildLayOut(owner.Group(), table_);
}

// ---- controller

TqxAttachmentController::TqxAttachmentController(TqxBillActionHandler* handler) : handler_(handler) {
    // Without a form group_ stays unset, and the uses of it below allow for that. With one, the
    // group stays hidden until there is a row to show.
    if (IqxBillForm* f = handler->GetFormIntf()) group_ = f->GetAttachmentGroup();
    if (group_) group_->hide();
}

// Items hold a reference to this controller, so they are destroyed while its members still exist.
TqxAttachmentController::~TqxAttachmentController() { items_.clear(); }

// Compares addresses. The -1 for an unknown item can be passed on to DeleteFile, which ignores it.
int TqxAttachmentController::IndexOf(const TqxAttachmentItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int>(i);
    return -1;
}

void TqxAttachmentController::RefreshFiles() {
    // The old rows go before the query, so if it throws the list is left empty rather than stale.
    ClearFiles();
    data::DataTable rows("BillAttachments");
    const Bytes answer = NamedQuery("BillAttachments(" + std::to_string(handler_->BillId) + ")");
    if (!answer.empty()) {
        data::DataStreamReader reader(answer);
        if (reader.HasTable("BillAttachments")) reader.ReadTable("BillAttachments", rows);
    }
    // rows stays inactive when the answer was empty or lacked the table; that counts as no
    // attachments.
    if (!rows.Active() || rows.IsEmpty()) {
        if (group_) group_->hide();
        return;
    }
    if (group_) group_->show();
    for (rows.First(); !rows.Eof(); rows.Next()) AddFile(rows);
}

bool TqxAttachmentController::HasAttachment() {
    const Bytes answer = NamedQuery("BillHasAttachment(" + std::to_string(handler_->BillId) + ")");
    if (answer.empty()) return false;
    data::DataStreamReader reader(answer);
    if (!reader.HasTable("BillHasAttachment")) return false;
    auto t = reader.ReadTable("BillHasAttachment");
    return t && !t->IsEmpty();
}

// Checks run from cheap to costly: bill saved, file chosen, size within the limit, large file
// confirmed, and only then is the file read. The record is stored at once under BillId, not with
// the bill's next save, so the bill must already exist.
void TqxAttachmentController::AttachFile() {
    const Bytes exists = NamedQuery("BillExists(" + std::to_string(handler_->BillId) + ")");
    bool saved = false;
    if (!exists.empty()) {
        data::DataStreamReader reader(exists);
        if (reader.HasTable("BillExists")) {
            auto t = reader.ReadTable("BillExists");
            saved = t && !t->IsEmpty();
        }
    }
    if (!saved) {
        TqxClientUtils::ShowTip("此单尚未保存，请先保存单据!");
        Abort();
    }
    TqxFileRequest r;
    r.kind = TqxFileRequest::Open;
    r.Title = "上传附件";
    r.Filter = kAllFiles;
    const std::string path = ChooseFile(r);
    if (path.empty()) return;
    std::error_code ec;
    const auto p = fs::path(path);
    const auto size = fs::file_size(p, ec);
    // ec is tested before size is used, because a failed file_size returns the largest possible
    // value.
    if (ec || !fs::is_regular_file(p)) throw Exception("不能读取文件“" + path + "”！");
    // The upload travels in one package: a larger file is refused before it is read.
    TqxBillDataObject* o = handler_->GetBillDataObject();
    data::RemoteDataAdapter* a = o ? o->GetAttachmentDataAdapter() : nullptr;
    if (!a) throw Exception("单据附件数据适配器没有指定！");
    const uint64_t limit = a->Service().Channel().Channel().Options().maxPackage;
    // A file of exactly the limit is refused too, as the package also carries the record's other
    // fields: with a limit of 1000, 999 bytes pass this test and 1000 do not.
    if (size >= limit) {
        TqxClientUtils::ShowTip("文件“" + p.filename().string() + "”超过了服务器允许的最大数据包（" +
                                std::to_string(limit) + "字节），不能上传！");
        Abort();
    }
    if (static_cast<int64_t>(size) > kAskAbove && !TqxClientUtils::AskWithCancel("上传的文件大于5M，是否继续？")) return;
    Bytes contents(static_cast<size_t>(size));
    std::ifstream in(p, std::ios::binary);
    // The file may change after its size was taken. A shorter one fails the read, and a longer one
    // fails the peek for end of file. An empty file passes both.
    if (!in || !in.read(reinterpret_cast<char*>(contents.data()), static_cast<std::streamsize>(size)) ||
        in.peek() != std::char_traits<char>::eof())
        throw Exception("不能读取文件“" + path + "”！");
    BeginWait();
    try {
        // The item is fully built, upload included, before push_back runs.
        items_.push_back(std::make_unique<TqxEmptyAttachmentItem>(*this, path, std::move(contents)));
    } catch (...) {
        // Ends the wait for any exception type, then passes it on to the caller, who reports it.
        EndWait();
        throw;
    }
    EndWait();
}

void TqxAttachmentController::AddFile(const data::DataTable& row) {
    auto item = std::make_unique<TqxAttachmentItem>(*this);
    item->BuildLayOut(group_, row);
    items_.push_back(std::move(item));
}

// Drops the item, whose destructor takes its row off the form; stored data is not touched.
// Positions outside the list are ignored.
void TqxAttachmentController::DeleteFile(int position) {
    if (position < 0 || position >= Count()) return;
    items_.erase(items_.begin() + position);
}

void TqxAttachmentController::ClearFiles() {
    while (!items_.empty()) DeleteFile(0);
}

}  // namespace qx
