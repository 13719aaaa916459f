/*
 * Presents the settlement editor's records as a Qt table. Rebuild takes a list of record numbers
 * from the editor, and later calls turn a view row back into a record number through that list.
 * Cell values, edit permission and the red mark are asked of the editor on each call, so no cell
 * value is kept here. Edits travel the other way, from setData to the editor's setters. The list
 * is a snapshot, so Rebuild has to run again once the editor gains or loses rows.
 */
#include "qxMaterialFlowSettlementModel.h"

#include <QColor>

#include "fuActionForm.h"
#include "qxClientUtils.h"
#include "qxDateTime.h"

#include "qxMaterialFlowBillSupport.h"
#include "qxMaterialFlowSettlementEditor.h"

namespace qx {

using namespace materialflowbill;

const std::vector<TqxSettlementModel::Col>& TqxSettlementModel::Cols() const {
    static const std::vector<Col> receive = {{"REFBILLCODE", "单据编号"},    {"REFBILLTYPENAME", "单据类型"},
                                             {"REFBILLDATE", "单据日期"},    {"REFBILLMONEY", "代收总金额"},
                                             {"OLDMONEY", "已付金额"},       {"CURLEFTMONEY", "未结金额"},
                                             {"MONEY", "本次结算金额"},      {"ASSIGNALL", "全部结算"},
                                             {"REMARK", "备 注"}};
    // A copy of the collection columns with the caption at index 3, REFBILLMONEY, replaced; moving
    // that column in the list above means changing this index too.
    static const std::vector<Col> pay = [] {
        auto c = receive;
        c[3].Caption = "代付总金额";
        return c;
    }();
    return e_.Kind.Collection ? receive : pay;
}

// Gives -1 for a field the grid does not have, so test the result before making a model index of
// it.
int TqxSettlementModel::Column(const char* field) const {
    for (size_t i = 0; i < Cols().size(); ++i)
        if (text::SameText(Cols()[i].Field, field)) return static_cast<int>(i);
    return -1;
}

void TqxSettlementModel::Rebuild(bool showRedWord) {
    // A full reset, because the new list may differ from the old one anywhere; views drop their
    // current cell and selection with it.
    beginResetModel();
    rows_ = e_.Shown(showRedWord);
    endResetModel();
}

QVariant TqxSettlementModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return QString::fromUtf8(Cols().at(static_cast<size_t>(section)).Caption);
}

Variant TqxSettlementModel::Cell(int recNo, const char* field) const { return e_.Cell(recNo, field); }

bool TqxSettlementModel::Editable(int column, int recNo) const {
    return e_.Editable(Cols().at(static_cast<size_t>(column)).Field, recNo);
}

QVariant TqxSettlementModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int rec = RecNo(index.row());
    const char* field = Cols().at(static_cast<size_t>(index.column())).Field;
    const Variant v = Cell(rec, field);
    if (role == Qt::ForegroundRole && e_.RedWord(rec)) return QColor(Qt::red);
    const bool money = text::SameText(field, "REFBILLMONEY") || text::SameText(field, "OLDMONEY") ||
                       text::SameText(field, "CURLEFTMONEY") || text::SameText(field, "MONEY");
    if (role == Qt::TextAlignmentRole && money) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (text::SameText(field, "ASSIGNALL")) {
        // Only a stored 1 is checked; null counts as 0. The other roles get nothing, so no number
        // is drawn beside the box.
        if (role == Qt::CheckStateRole) return v.AsInt64Def(0) == 1 ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    if (money) {
        // The cell editor opens on the plain amount and not on the styled text, since setData has
        // to parse what comes back.
        if (role == Qt::EditRole) return v.IsEmptyOrNull() ? QString() : Q(MoneyOf(v).ToString());
        auto style = Styles.find(Cols().at(static_cast<size_t>(index.column())).Field);
        return Q(StyledMoney(v, style == Styles.end() ? std::string() : style->second));
    }
    if (auto* d = v.Get<TDateTime>()) return Q(DateToStr(*d));
    return v.IsEmptyOrNull() ? QString() : Q(v.AsString());
}

Qt::ItemFlags TqxSettlementModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    const int rec = RecNo(index.row());
    if (!Editable(index.column(), rec)) return fl;
    // Checkable but not editable: a click toggles the box and no text editor opens over it.
    if (text::SameText(Cols().at(static_cast<size_t>(index.column())).Field, "ASSIGNALL"))
        return fl | Qt::ItemIsUserCheckable;
    return fl | Qt::ItemIsEditable;
}

bool TqxSettlementModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    const int rec = RecNo(index.row());
    const char* field = Cols().at(static_cast<size_t>(index.column())).Field;
    bool ok = false;
    if (role == Qt::CheckStateRole && text::SameText(field, "ASSIGNALL")) {
        RunGuarded([&] { e_.SetAssignAll(rec, value.toInt() == Qt::Checked); });
        ok = true;
    } else if (role == Qt::EditRole && text::SameText(field, "MONEY")) {
        Currency c;
        if (!ParseMoney(value.toString().toStdString(), c)) {
            TqxClientUtils::ShowTip("请输入正确的金额！");
            return false;
        }
        // ok stays false when the editor refuses the amount, which tells the view that the cell
        // was not changed.
        RunGuarded([&] { ok = e_.SetMoney(rec, c); });
    } else if (role == Qt::EditRole && text::SameText(field, "REMARK")) {
        RunGuarded([&] {
            e_.SetRemark(rec, value.toString().toStdString());
            ok = true;
        });
    }
    if (AfterEdit) AfterEdit();
    return ok;
}

}  // namespace qx
