/*
 * Collects the serial numbers of one bill line, either entered new (stInput) or picked from stock
 * (stOutPut). SetDataSource copies the line's serials, and in stOutPut the stock's, into a working
 * list; adding, importing, editing and deleting change only that list. Accept then replaces the
 * line's serials with the rows marked as selected, so leaving the window earlier changes nothing
 * in them. The list lives twice, as rows_ in display order and as codes_, a set of folded codes
 * for quick duplicate checks, and both must change together. The dialog sends its list commands
 * through Run, which reloads the grid and moves to the row the model names.
 */
#include "fuSequenceCode.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QBrush>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDateTime.h"
#include "qxFramework.h"
#include "qxText.h"

namespace qx {

namespace {

// Counted in characters, not bytes, and equal to the size of the "SequenceCode" field.
constexpr size_t kMaxCodeLength = 100;
// Limits one range or one file, not the whole list, which can grow past it over several steps.
constexpr int64_t kMaxRange = 100000;

// Serial numbers compare without regard to letter case.
std::string Fold(const std::string& s) {
    // Only ASCII letters change, so "ab12" and "AB12" both give "AB12". The bytes of a multi-byte
    // UTF-8 character lie outside a to z, so Chinese text passes unchanged.
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// Counts UTF-8 characters by skipping continuation bytes, which have the form 10xxxxxx. "序A1" has
// 5 bytes but counts as 3.
size_t Chars(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A field the table does not have is passed over, so serial tables with fewer columns can be used
// as well.
void SetIf(data::DataTable& t, const char* field, const Variant& v) {
    if (t.FindField(field) >= 0) t.SetValue(field, v);
}

// Fills the first "%s" only, and the inserted value is not searched again, so a serial number that
// itself contains "%s" appears as it is.
std::string Replace(std::string text, const std::string& value) {
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

// The field order is a contract: rows are read by position here and in the grid, 0 for the code, 1
// for the remark, 2 for IsNew and 3 for Selected.
TqxSequenceCodeModel::TqxSequenceCodeModel(TqxSequenceSupportType AMode) : Mode(AMode) {
    rows_.AddField("SequenceCode", data::DataType::String, 100);
    rows_.AddField("Remark", data::DataType::String, 255);
    rows_.AddField("IsNew", data::DataType::Integer);
    rows_.AddField("Selected", data::DataType::Integer);
    rows_.Open();
}

std::string TqxSequenceCodeModel::Caption() const { return Mode == stInput ? "序列号生成" : "序列号选择"; }

std::string TqxSequenceCodeModel::FooterText() const {
    return "总共" + std::to_string(rows_.RecordCount()) + "个序列号";
}

// Looks in the set, not in the rows. AddRange and LoadFromText ask this for up to 100000 codes in
// a row, where a scan of the list for each would be far too slow.
bool TqxSequenceCodeModel::Has(const std::string& c) const { return codes_.count(Fold(c)) > 0; }

// Walks the rows and gives the first match or -1. It is meant for the cases that need a position;
// a plain test for existence uses Has.
int TqxSequenceCodeModel::RowOf(const std::string& c) {
    for (int i = 0; i < rows_.RecordCount(); ++i)
        if (Fold(rows_.RowValues(i)[0].AsStringDef("")) == Fold(c)) return i;
    return -1;
}

// The one place where rows are added, so that the row and its folded code enter together. An empty
// remark is stored as null.
void TqxSequenceCodeModel::Append(const std::string& code, const std::string& remark, int isNew, int selected) {
    rows_.AppendLoadedRecord({Variant(code), remark.empty() ? Variant::Null() : Variant(remark), Variant(int32_t(isNew)),
                              Variant(int32_t(selected))});
    codes_.insert(Fold(code));
}

// The goods, bill and line ids must be set before this call, since the handler below keeps the
// values they have now. A null table leaves the list as it was.
void TqxSequenceCodeModel::SetDataSource(data::DataTable* s) {
    serials_ = s;
    if (!s) return;
    // Rows posted from here belong to the line; the values are the window's, not a pointer to it.
    const int64_t goods = GoodsId, bill = BillId, line = BillDetailId;
    // Runs at each post to the serial table, including those of Accept, and fills in what Accept
    // leaves out. The creation time is set only while empty, the change time on every post.
    s->BeforePost = [goods, bill, line](data::DataTable& t) {
        const TDateTime now = ClientNow();
        if (t.FindField("cd_") >= 0 && t.IsNull("cd_")) t.SetValue("cd_", Variant(now));
        SetIf(t, "md_", Variant(now));
        SetIf(t, "GoodsId", Variant(goods));
        SetIf(t, "BillId", Variant(bill));
        SetIf(t, "BillDetailId", Variant(line));
    };
    rows_.Clear();
    codes_.clear();
    for (int i = 0; i < s->RecordCount(); ++i) {
        const auto& v = s->RowValues(i);
        // A missing column reads as null, which becomes an empty text or 0 in the row.
        auto col = [&](const char* f) {
            const int k = s->FindField(f);
            return k < 0 ? Variant::Null() : v[static_cast<size_t>(k)];
        };
        // Serials already on the line come in as selected, so pressing OK without a change keeps
        // them.
        Append(col("SequenceCode").AsStringDef(""), col("Remark").AsStringDef(""),
               static_cast<int>(col("IsNew").AsInt64Def(0)), 1);
    }
    // Stock serials follow the line's own and start unselected. One that is on the line already is
    // skipped, which keeps its selected row as the only one for that code.
    if (Mode == stOutPut && Stocks && Stocks->Active())
        for (int i = 0; i < Stocks->RecordCount(); ++i) {
            const auto& v = Stocks->RowValues(i);
            const std::string code = v[static_cast<size_t>(Stocks->FieldIndex("SequenceCode"))].AsStringDef("");
            if (Has(code)) continue;
            Append(code, v[static_cast<size_t>(Stocks->FieldIndex("Remark"))].AsStringDef(""), 0, 0);
        }
    rows_.First();
}

// Adds one typed or scanned code. On return FocusRow names the row to show: the existing one when
// the code is already listed, the new one when it was added, or -1 when the text itself was
// refused.
bool TqxSequenceCodeModel::AddCode(const std::string& AText) {
    FocusRow = -1;
    const std::string code = text::Trim(AText);
    if (code.empty()) {
        TqxClientUtils::ShowTip("序列号不能为空!");
        return false;
    }
    if (Chars(code) > kMaxCodeLength) {
        TqxClientUtils::ShowTip("序列号不能超过100个字符!");
        return false;
    }
    const int row = RowOf(code);
    // When picking from stock, entering a listed code means choosing it, so its row is ticked and
    // the call succeeds. The same code in stInput is a duplicate and is refused below.
    if (Mode == stOutPut && row >= 0) {
        SetSelected(row, true);
        FocusRow = row;
        return true;
    }
    if (Mode == stInput && row >= 0) {
        TqxClientUtils::ShowTip(Replace("序列号“%s”已存在!", code));
        FocusRow = row;
        return false;
    }
    // In stOutPut this is reached by a code the stock list does not have. It is marked as new,
    // which the grid shows in red, and selected at once.
    if (row < 0) Append(code, DefaultRemark, 1, 1);
    FocusRow = rows_.RecordCount() - 1;
    return true;
}

// Builds prefix, padded number and suffix for each number from start to end, both included. "SN",
// 7 to 9, 3 digits and "A" give SN007A, SN008A and SN009A.
bool TqxSequenceCodeModel::AddRange(const std::string& APrefix, int64_t AStart, int64_t AEnd, int ADigits,
                                    const std::string& ASuffix) {
    FocusRow = -1;
    if (AEnd < AStart) {
        TqxClientUtils::ShowTip("结束号不能小于起始号!");
        return false;
    }
    // Both ends count, hence the 1 added: 1 to 100000 is just allowed, 1 to 100001 is refused.
    if (AEnd - AStart + 1 > kMaxRange) {
        TqxClientUtils::ShowTip("一次最多生成100000个序列号，请缩小开始号和结束号的范围!");
        return false;
    }
    for (int64_t n = AStart; n <= AEnd; ++n) {
        std::string digits = std::to_string(n);
        // Pads with zeros on the left and never shortens: with 4 digits 7 becomes "0007", while
        // 12345 stays as it is.
        if (static_cast<int>(digits.size()) < ADigits) digits.insert(0, static_cast<size_t>(ADigits) - digits.size(), '0');
        const std::string code = text::Trim(APrefix + digits + ASuffix);
        if (Chars(code) > kMaxCodeLength) {
            TqxClientUtils::ShowTip("序列号不能超过100个字符!");
            return false;
        }
        if (Has(code)) {
            if (Mode == stOutPut) continue;
            // Agreeing skips this one number and goes on with the next. Declining ends the run
            // with the existing row in focus; the numbers added before it stay in the list.
            if (!TqxClientUtils::AskWithCancel(Replace("序列号“%s”已存在,是否继续？", code))) {
                FocusRow = RowOf(code);
                return false;
            }
            continue;
        }
        Append(code, DefaultRemark, 1, 1);
    }
    return true;
}

// Works in two passes: every line is read and checked first, and rows are added only when the
// whole file has passed. This is what lets the messages say that nothing was imported.
bool TqxSequenceCodeModel::LoadFromText(const std::string& ABytes) {
    // Valid UTF-8 is taken as it is, which covers plain ASCII too; anything else is converted from
    // GBK.
    const std::string content = text::IsValidUtf8(ABytes) ? ABytes : text::GbkToUtf8(ABytes);
    std::vector<std::string> codes;
    std::istringstream in(content);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank lines are counted too, so the number in the message matches the line in the file.
        ++number;
        const std::string code = text::Trim(line);
        if (code.empty()) continue;
        if (Chars(code) > kMaxCodeLength) {
            TqxClientUtils::ShowTip("文件第" + std::to_string(number) +
                                    "行的序列号超过100个字符，没有导入任何序列号，请检查文件!");
            return false;
        }
        codes.push_back(code);
    }
    // The limit applies to the non-blank lines, with repeated codes and codes already listed
    // included.
    if (codes.size() > static_cast<size_t>(kMaxRange)) {
        TqxClientUtils::ShowTip("一次最多导入100000个序列号，没有导入任何序列号!");
        return false;
    }
    // Codes already listed are skipped without a question. Append enters each code in the set at
    // once, so a repeat later in the same file is caught as well.
    for (const auto& c : codes)
        if (!Has(c)) Append(c, DefaultRemark, 1, 1);
    return true;
}

bool TqxSequenceCodeModel::LoadFromFile(const std::filesystem::path& APath) {
    // Opened as binary so that the bytes arrive unchanged for the encoding test in LoadFromText.
    std::ifstream f(APath, std::ios::binary);
    if (!f) {
        TqxClientUtils::ShowTip("不能打开文件：" + APath.string());
        return false;
    }
    std::ostringstream bytes;
    bytes << f.rdbuf();
    return LoadFromText(bytes.str());
}

// Renames a row in place. Read-only lists, stock picking and row numbers outside the list are
// refused without a tip; the other refusals say why and leave the row as it was.
bool TqxSequenceCodeModel::EditCode(int ARow, const std::string& AText) {
    if (ReadOnly || Mode == stOutPut || ARow < 0 || ARow >= rows_.RecordCount()) return false;
    const std::string code = text::Trim(AText);
    if (code.empty()) {
        TqxClientUtils::ShowTip("序列号不能为空！\n(提示:按“ESC”键可恢复上次输入！)");
        return false;
    }
    if (Chars(code) > kMaxCodeLength) {
        TqxClientUtils::ShowTip("序列号不能超过100个字符!");
        return false;
    }
    rows_.MoveTo(ARow);
    const std::string old = rows_.Value("SequenceCode").AsStringDef("");
    // A change of letter case alone is allowed: "ab1" to "AB1" folds to the same code, and the
    // match found would be the row itself.
    if (Fold(old) != Fold(code) && Has(code)) {
        TqxClientUtils::ShowTip(Replace("序列号“%s”已存在!", code));
        FocusRow = RowOf(code);
        return false;
    }
    // The old code must leave the set before the new one enters. When both fold to the same text,
    // the reverse order would remove the code just added, and a later duplicate would go
    // unnoticed.
    codes_.erase(Fold(old));
    rows_.Edit();
    rows_.SetValue("SequenceCode", Variant(code));
    rows_.Post();
    codes_.insert(Fold(code));
    return true;
}

// Moves the table's cursor to the row. The 1 or 0 written here is what the grid's check box shows
// and what Accept collects.
void TqxSequenceCodeModel::SetSelected(int ARow, bool ASelected) {
    if (ARow < 0 || ARow >= rows_.RecordCount()) return;
    rows_.MoveTo(ARow);
    rows_.Edit();
    rows_.SetValue("Selected", Variant(int32_t(ASelected ? 1 : 0)));
    rows_.Post();
}

void TqxSequenceCodeModel::DeleteRows(std::vector<int> ARows) {
    // Sorting the reversed range puts the highest row first, so a deletion never shifts a row
    // still to come: 1, 3, 3 becomes 3, 1 once repeats are dropped. Without that a repeated number
    // would delete a neighbour too.
    std::sort(ARows.rbegin(), ARows.rend());
    ARows.erase(std::unique(ARows.begin(), ARows.end()), ARows.end());
    for (int r : ARows) {
        if (r < 0 || r >= rows_.RecordCount()) continue;
        rows_.MoveTo(r);
        // The code leaves the set while the row can still be read; otherwise it could not be added
        // again after the deletion.
        codes_.erase(Fold(rows_.Value("SequenceCode").AsStringDef("")));
        rows_.Delete();
    }
}

void TqxSequenceCodeModel::ClearRows() {
    rows_.Clear();
    codes_.clear();
}

// Writes the selected rows into the line's serial table, replacing what it held. With ReadOnly or
// KeepWindowData set it returns without checking or writing anything.
void TqxSequenceCodeModel::Accept() {
    if (ReadOnly || KeepWindowData) return;
    std::vector<int> chosen;
    for (int i = 0; i < rows_.RecordCount(); ++i)
        if (rows_.RowValues(i)[3].AsInt64Def(0) == 1) chosen.push_back(i);
    // Refused before anything is deleted: a cancelled choice keeps the line's numbers.
    if (chosen.empty()) {
        TqxClientUtils::ShowTip(Mode == stInput ? "没有录入序列号" : "请至少选择一个序列号");
        Abort();
    }
    // Without a serial table the check above still applies, but the choice stays in the rows.
    if (!serials_) return;
    while (!serials_->IsEmpty()) {
        serials_->First();
        serials_->Delete();
    }
    // One call reserves a block of ids and returns its last. For 3 rows and a last id of 50, the
    // first is 50 - 3 + 1 = 48, and the rows get 48, 49 and 50 in list order.
    const int64_t last = Framework().GetStepId(static_cast<int32_t>(chosen.size()));
    int64_t id = last - static_cast<int64_t>(chosen.size()) + 1;
    for (int r : chosen) {
        const auto& v = rows_.RowValues(r);
        serials_->Append();
        SetIf(*serials_, "Id_", Variant(id++));
        SetIf(*serials_, "SequenceCode", v[0]);
        SetIf(*serials_, "Remark", v[1]);
        SetIf(*serials_, "IsNew", v[2]);
        SetIf(*serials_, "StoreHouseId", Variant(StoreHouseId));
        // A batch id of 0 or less means no batch and is stored as null.
        SetIf(*serials_, "Batch_Id", BatchId > 0 ? Variant(BatchId) : Variant::Null());
        // The post runs the handler set in SetDataSource, which adds the goods, bill and line ids
        // and the times.
        serials_->Post();
    }
}

// ---- dialog

namespace {

// Shows the list in three grid columns whose order differs from the fields: the check box is field
// 3, the serial number field 0 and the remark field 1. Changes go through the model's own methods,
// which keep the rules and the set of codes.
class SequenceRowsModel : public QAbstractTableModel {
public:
    explicit SequenceRowsModel(TqxSequenceCodeModel& m, QObject* parent) : QAbstractTableModel(parent), m_(m) {}
    int rowCount(const QModelIndex& = {}) const override { return m_.Rows().RecordCount(); }
    int columnCount(const QModelIndex& = {}) const override { return 3; }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        static const char* const names[] = {"选中", "序列号", "备注"};
        if (role != Qt::DisplayRole || o != Qt::Horizontal) return {};
        return QString::fromUtf8(names[s]);
    }
    QVariant data(const QModelIndex& i, int role) const override {
        // The list changes before the grid is reset, so the view may still ask for a row that has
        // just been deleted.
        if (!i.isValid() || i.row() >= rowCount()) return {};
        const auto& v = m_.Rows().RowValues(i.row());
        if (role == Qt::CheckStateRole && i.column() == 0)
            return v[3].AsInt64Def(0) == 1 ? Qt::Checked : Qt::Unchecked;
        // Marks numbers flagged as new when picking from stock; rows taken from the stock list
        // carry 0 and keep the normal colour.
        if (role == Qt::ForegroundRole && m_.Mode == stOutPut && v[2].AsInt64Def(0) == 1) return QBrush(Qt::red);
        if ((role != Qt::DisplayRole && role != Qt::EditRole) || i.column() == 0) return {};
        return QString::fromStdString(v[static_cast<size_t>(i.column() == 1 ? 0 : 1)].AsStringDef(""));
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(i);
        if (i.column() == 0 && !m_.ReadOnly) f |= Qt::ItemIsUserCheckable;
        // Serial numbers can be retyped only outside stOutPut, the same rule EditCode applies. The
        // remark column is never editable.
        if (i.column() == 1 && !m_.ReadOnly && m_.Mode != stOutPut) f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& i, const QVariant& value, int role) override {
        if (role == Qt::EditRole && i.column() == 1) {
            // On a refusal EditCode has already told the user why; false keeps the old text in the
            // cell.
            if (!m_.EditCode(i.row(), value.toString().toStdString())) return false;
            emit dataChanged(i, i);
            return true;
        }
        if (role != Qt::CheckStateRole || i.column() != 0 || m_.ReadOnly) return false;
        m_.SetSelected(i.row(), value.toInt() == Qt::Checked);
        emit dataChanged(i, i);
        return true;
    }
    void Reset() {
        beginResetModel();
        endResetModel();
    }

private:
    TqxSequenceCodeModel& m_;
};

}  // namespace

// Keeps a reference to the caller's model, which must outlive the window. Mode and ReadOnly have
// to be set before, since they decide here which columns, fields and buttons appear.
TfmSequenceCode::TfmSequenceCode(TqxSequenceCodeModel& m, const std::string& name, const std::string& code,
                                 const std::string& special, const std::string& stockDate, QWidget* parent)
    : TqxDialog(parent), model_(m) {
    auto Q = [](const std::string& s) { return QString::fromStdString(s); };
    setWindowTitle(Q(m.Caption()));
    auto* main = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    head->addRow(QString::fromUtf8("商品名称："), new QLabel(Q(name), this));
    head->addRow(QString::fromUtf8("商品编码："), new QLabel(Q(code), this));
    head->addRow(QString::fromUtf8("规格："), new QLabel(Q(special), this));
    if (!stockDate.empty()) head->addRow(QString::fromUtf8("截止日期："), new QLabel(Q(stockDate), this));
    main->addLayout(head);

    auto* list = new QGroupBox(QString::fromUtf8("序列号列表"), this);
    auto* listLayout = new QVBoxLayout(list);
    grid_ = new QTableView(list);
    grid_->setObjectName("SequenceGrid");
    grid_->setModel(new SequenceRowsModel(m, grid_));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(m.ReadOnly ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    grid_->horizontalHeader()->setStretchLastSection(true);
    // The check box column appears only when picking from stock and when the caller asks for it.
    // The remark column is hidden only when picking with ShowRemarkColumn off.
    grid_->setColumnHidden(0, m.Mode != stOutPut || !m.ShowSelectedColumn);
    grid_->setColumnHidden(2, m.Mode == stOutPut && !m.ShowRemarkColumn);
    // Wide enough for a phone's 15-digit number.
    grid_->setColumnWidth(1, 200);
    // The focused row is the model's current one (the row a caller takes on OK).
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& at) {
        if (at.isValid() && at.row() < model_.Rows().RecordCount()) model_.Rows().MoveTo(at.row());
    });
    listLayout->addWidget(grid_);
    footer_ = new QLabel(list);
    listLayout->addWidget(footer_);
    main->addWidget(list, 1);

    auto* input = new QGroupBox(QString::fromUtf8("序列号录入"), this);
    auto* inputLayout = new QFormLayout(input);
    auto* single = new QHBoxLayout;
    edManual_ = new QLineEdit(input);
    edManual_->setObjectName("edManual");
    edManual_->setMaxLength(100);
    edManual_->setPlaceholderText(QString::fromUtf8("手工录入"));
    auto* btnAdd = new QPushButton(QString::fromUtf8("添加"), input);
    single->addWidget(edManual_);
    single->addWidget(btnAdd);
    inputLayout->addRow(QString::fromUtf8("单个录入"), single);
    auto* batch = new QHBoxLayout;
    edPrefix_ = new QLineEdit(input);
    edStart_ = new QSpinBox(input);
    edEnd_ = new QSpinBox(input);
    edDigits_ = new QSpinBox(input);
    edSuffix_ = new QLineEdit(input);
    edStart_->setRange(1, 2000000000);
    // The end may be 0 while the start begins at 1, so pressing the batch button with the end
    // untouched is refused as an end before the start. The upper limit fits a 32-bit int, the
    // value type of QSpinBox.
    edEnd_->setRange(0, 2000000000);
    edDigits_->setRange(1, 30);
    for (auto [caption, w] : std::initializer_list<std::pair<const char*, QWidget*>>{
             {"前缀", edPrefix_}, {"开始号", edStart_}, {"结束号", edEnd_}, {"位数", edDigits_}, {"后缀", edSuffix_}}) {
        batch->addWidget(new QLabel(QString::fromUtf8(caption), input));
        batch->addWidget(w);
    }
    auto* btnBatch = new QPushButton(QString::fromUtf8("批量添加"), input);
    auto* btnFile = new QPushButton(QString::fromUtf8("从文件导入"), input);
    batch->addWidget(btnBatch);
    batch->addWidget(btnFile);
    inputLayout->addRow(QString::fromUtf8("批量录入"), batch);
    edRemark_ = new QLineEdit(input);
    inputLayout->addRow(QString::fromUtf8("缺省备注"), edRemark_);
    // Hides the caption together with the field.
    inputLayout->setRowVisible(edRemark_, m.Mode != stOutPut);
    input->setVisible(!m.ReadOnly);
    main->addWidget(input);

    auto* tip = new QLabel(QString::fromUtf8("提示：已审核或红冲状态下不能编辑"), this);
    tip->setStyleSheet("color: red;");
    tip->setVisible(m.ReadOnly);
    main->addWidget(tip);

    auto* actDelete = new QAction(QString::fromUtf8("删除[&D]"), this);
    actDelete->setObjectName("actDelete");
    actDelete->setShortcut(QKeySequence::Delete);
    auto* actClear = new QAction(QString::fromUtf8("清空[&C]"), this);
    actClear->setObjectName("actClear");
    for (QAction* a : {actDelete, actClear}) {
        a->setVisible(m.CanEditList());
        grid_->addAction(a);
    }
    // The grid's own actions become its context menu, so the two added above need no menu object.
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setObjectName("btnOk");
    ok->setVisible(!m.ReadOnly);
    auto* exit = new QPushButton(QString::fromUtf8("退出"), this);
    exit->setObjectName("btnExit");
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    main->addLayout(buttons);

    // Enter is taken where it is pressed (see eventFilter); elsewhere it confirms
    // the window. No other button stands in as the default.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setDefault(false);
    ok->setDefault(!m.ReadOnly);
    for (QWidget* w : std::initializer_list<QWidget*>{edManual_, edPrefix_, edStart_, edEnd_, edDigits_, edSuffix_, edRemark_})
        w->installEventFilter(this);
    btnAdd_ = btnAdd;
    btnBatch_ = btnBatch;
    ok_ = ok;

    // The default remark is taken over just before each way of adding, so a change applies to the
    // next numbers and not to rows already listed.
    auto remark = [this] { model_.DefaultRemark = edRemark_->text().toStdString(); };
    auto add = [this, remark] {
        remark();
        Run([this] {
            model_.AddCode(edManual_->text().toStdString());
            edManual_->clear();
        });
        edManual_->setFocus();
    };
    connect(btnAdd, &QPushButton::clicked, this, add);
    // After a refused range the cursor goes to the end number, unless the refusal points to an
    // existing row; then Run selects that row instead.
    connect(btnBatch, &QPushButton::clicked, this, [this, remark] {
        remark();
        Run([this] {
            if (!model_.AddRange(edPrefix_->text().toStdString(), edStart_->value(), edEnd_->value(),
                                 edDigits_->value(), edSuffix_->text().toStdString()) &&
                model_.FocusRow < 0)
                edEnd_->setFocus();
        });
    });
    connect(btnFile, &QPushButton::clicked, this, [this, remark] {
        remark();
        const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), "(*.txt)");
        // A cancelled file dialog returns an empty name, and nothing is loaded.
        if (!file.isEmpty()) Run([this, file] { model_.LoadFromFile(file.toStdString()); });
    });
    connect(actDelete, &QAction::triggered, this, [this] {
        std::vector<int> rows;
        for (const QModelIndex& i : grid_->selectionModel()->selectedRows()) rows.push_back(i.row());
        Run([this, rows] { model_.DeleteRows(rows); });
    });
    connect(actClear, &QAction::triggered, this, [this] { Run([this] { model_.ClearRows(); }); });
    // Accept aborts when nothing is selected, after its tip. The dialog's accept is then skipped
    // and the window stays open.
    connect(ok, &QPushButton::clicked, this, [this] {
        try {
            model_.Accept();
            accept();
        } catch (const EAbort&) {
        }
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // Ctrl+S confirms; F10 lists the list's 删除 and 清空 with the buttons.
    if (!m.ReadOnly) SetSaveCommand(ok);
    AddCommands({actDelete, actClear});
    // Fills the footer and sets the state of the delete and clear actions for the first showing.
    Reload();
    resize(560, 520);
    // Numbers are scanned into the serial field from the start.
    if (m.ReadOnly)
        grid_->setFocus();
    else
        edManual_->setFocus();
}

// Handles Enter in the input fields before the widgets see it. Other events and keys, and Enter
// together with Shift, Ctrl or Alt, pass on as usual.
bool TfmSequenceCode::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the number pad carries KeypadModifier, so that flag is masked out and both Enter
    // keys act alike.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() & ~Qt::KeypadModifier)
        return QDialog::eventFilter(watched, event);
    // One Enter, one step: a number typed is added; an empty serial field confirms.
    if (watched == edManual_) {
        if (edManual_->text().trimmed().isEmpty())
            ok_->click();
        else
            btnAdd_->click();
    } else if (watched == edRemark_) {
        // Enter in the remark field returns to the serial field, ready for the next scan.
        edManual_->setFocus();
    } else {
        // The fields left are prefix, start, end, digits and suffix, which all belong to the
        // batch.
        btnBatch_->click();
    }
    // Reporting the key as handled keeps it from reaching the dialog, where it would also press
    // the default OK button.
    return true;
}

// Wraps the steps that change the list. An abort ends the step silently, but the grid is reloaded
// in either case because rows may have been added before it.
void TfmSequenceCode::Run(const std::function<void()>& step) {
    try {
        step();
    } catch (const EAbort&) {
    }
    Reload();
    // Comes after the reload, since resetting the model clears the selection. Selecting the row
    // also makes it the table's current one through the handler set in the constructor.
    if (model_.FocusRow >= 0) grid_->selectRow(model_.FocusRow);
}

void TfmSequenceCode::Reload() {
    static_cast<SequenceRowsModel*>(grid_->model())->Reset();
    footer_->setText(QString::fromStdString(model_.FooterText()));
    const bool any = model_.Rows().RecordCount() > 0;
    // With an empty list there is nothing to delete or clear, so both actions are greyed out.
    for (auto* a : grid_->actions()) a->setEnabled(any);
}

}  // namespace qx
