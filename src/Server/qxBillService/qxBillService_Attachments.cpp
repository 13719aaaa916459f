// Files attached to bills: fetching one, sharing or deleting it, and uploads
// through UpdateData, which the bill service opens for its attachment table
// alone. A private file goes to its owner only; sharing and deleting are his.
// An upload only inserts: the server sets the owner (the caller), the size (the
// bytes received) and keeps the file name's last part.
#include "qxBillService_Impl.h"
#include "qxDataStream.h"
#include "qxFbStatement.h"
#include "qxText.h"

namespace qx {

namespace {

struct AttachmentRow {
    bool found = false;
    int64_t billId = 0, owner = -1;
    bool toAll = false;
};

AttachmentRow ReadAttachment(TqxSuperService& s, int64_t id) {
    fb::Statement st(s.GetConnection().Transaction(),
                     "SELECT BILLID, FILEOWNER, TOALL FROM ATTACHMENT WHERE ID_ = :ID");
    st.Set("ID", Variant(id));
    st.Execute();
    AttachmentRow r;
    if (st.Fetch()) {
        r.found = true;
        r.billId = st.IsNull(0) ? 0 : st.GetInt64(0);
        r.owner = st.IsNull(1) ? -1 : st.GetInt64(1);
        r.toAll = !st.IsNull(2) && st.Get(2).AsInt64Def(0) == 1;
    }
    st.Close();
    return r;
}

// The last part of a path of either kind of separator.
std::string BaseFileName(const std::string& name) {
    const size_t cut = name.find_last_of("/\\");
    return text::Trim(cut == std::string::npos ? name : name.substr(cut + 1));
}

// Whether the text fits the account set's GB 2312 columns.
bool FitsGb2312(const std::string& utf8) {
    std::string gbk;
    try {
        gbk = text::Utf8ToGbkStrict(utf8);
    } catch (const std::exception&) {
        return false;
    }
    for (size_t i = 0; i < gbk.size(); ++i) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) continue;
        const auto t = i + 1 < gbk.size() ? static_cast<unsigned char>(gbk[i + 1]) : 0;
        if (b < 0xA1 || b > 0xF7 || t < 0xA1 || t > 0xFE) return false;
        ++i;
    }
    return true;
}

// The field's index in the delta, added (null in every change) when absent.
size_t EnsureField(data::Delta& d, const char* name, data::DataType type) {
    int i = d.IndexOf(name);
    if (i >= 0) return static_cast<size_t>(i);
    d.fields.push_back({name, type, 0, data::ffNone});
    for (auto& c : d.changes)
        if (!c.newValues.empty()) c.newValues.push_back(Variant::Null());
    return d.fields.size() - 1;
}

}  // namespace

std::unique_ptr<remoting::Binary> TqxBillService::GetBillAttachment(int64_t AttachmentId) {
    const AttachmentRow a = ReadAttachment(*this, AttachmentId);
    if (a.found) {
        if (!a.toAll && a.owner != SessionObject->UserId) Refuse("您无权查看此附件！");
        RequireReadBill(a.billId);
    }
    // An unknown id answers the table without rows (an upload starts from it).
    data::Dataset ds(BillServiceSchema().Dataset("Attachment"));
    ds.Where().Add("ID_", data::Condition::pcEqual, Variant(AttachmentId));
    return std::make_unique<remoting::Binary>(WriteDataSets({&ds}));
}

void TqxBillService::AttachmentControl(int32_t AControlType, int64_t AId, int32_t AToAll) {
    // 0 shares or unshares an attachment, 1 deletes it; no other kind exists.
    if (AControlType != 0 && AControlType != 1)
        throw Exception("未知的附件操作类型：" + std::to_string(AControlType));
    const AttachmentRow a = ReadAttachment(*this, AId);
    if (!a.found) throw Exception("附件不存在，可能已被删除！");
    if (a.owner != SessionObject->UserId) Refuse("只有上传此附件的用户才能删除或公开它！");
    const BillOwner bill = ReadBillOwner(a.billId);
    if (bill.found && !Rights().IsAdmin()) RequireBillPermit(bill.typeCode, ptAttachment);
    InTransaction([&](fb::Transaction& tr) {
        fb::Statement st(tr, AControlType == 0 ? "UPDATE ATTACHMENT SET TOALL = :T WHERE ID_ = :ID"
                                               : "DELETE FROM ATTACHMENT WHERE ID_ = :ID");
        if (AControlType == 0) st.Set("T", Variant(AToAll ? 1 : 0));
        st.Set("ID", Variant(AId));
        st.Execute();
    });
}

bool TqxBillService::CanUpdateDataset(const data::DatasetDef& dataset) const {
    return text::SameText(dataset.targetTable, "ATTACHMENT");
}

std::unique_ptr<remoting::Binary> TqxBillService::UpdateData(const remoting::Binary* aDelta) {
    if (!aDelta) throw Exception("不支持的操作：UpdateData");
    data::DataStreamReader reader(aDelta->data);
    std::vector<data::Delta> deltas;
    for (const auto& name : reader.DeltaNames()) {
        const data::DatasetDef* def = BillServiceSchema().FindDataset(name);
        if (!def || !CanUpdateDataset(*def)) throw Exception("不支持的操作：UpdateData(" + name + ")");
        deltas.push_back(reader.ReadDelta(name));
        CheckNoPasswordField(deltas.back());
    }
    for (auto& d : deltas) {
        const size_t owner = EnsureField(d, "FILEOWNER", data::DataType::Int64);
        const size_t size = EnsureField(d, "FILESIZE", data::DataType::Integer);
        const int bill = d.IndexOf("BILLID"), name = d.IndexOf("FILENAME"), file = d.IndexOf("FILE_");
        for (auto& c : d.changes) {
            if (c.kind != data::ChangeKind::Insert) Refuse("附件只能上传，不能修改或删除！");
            const int64_t billId = bill < 0 ? 0 : c.newValues[static_cast<size_t>(bill)].AsInt64Def(0);
            const BillOwner o = ReadBillOwner(billId);
            if (!o.found) throw Exception("此单尚未保存，请先保存单据!");
            if (!Rights().IsAdmin()) {
                RequireReadBill(billId);
                RequireBillPermit(o.typeCode, ptAttachment);
            }
            const std::string base =
                name < 0 ? std::string() : BaseFileName(c.newValues[static_cast<size_t>(name)].AsStringDef(""));
            if (base.empty() || base == "." || base == "..") throw Exception("附件的文件名不能为空！");
            if (text::Utf8ToUtf32(base).size() > 255) throw Exception("附件的文件名太长（最多255个字），请改名后再上传！");
            if (!FitsGb2312(base)) throw Exception("附件的文件名“" + base + "”含有账套不能保存的字符，请改名后再上传！");
            c.newValues[static_cast<size_t>(name)] = Variant(base);
            const Variant& bytes = file < 0 ? Variant::Null() : c.newValues[static_cast<size_t>(file)];
            const size_t length = bytes.IsEmptyOrNull() ? 0 : bytes.AsBytes().size();
            c.newValues[size] = Variant(int64_t(length));
            c.newValues[owner] = Variant(SessionObject->UserId);
        }
    }
    ApplyDeltas(deltas);
    return std::make_unique<remoting::Binary>(data::DataStreamWriter().Finish());
}

}  // namespace qx
