/*
 * Guards the balance rows of partners and logistics companies around a save. The partner keeper
 * examines the deltas in its constructor, refuses forbidden changes and remembers the stored rows
 * they name. The logistics keeper takes no deltas: it snapshots its whole table and compares that
 * with a second snapshot in Settle. Both measure how far the initial amounts moved, so the
 * constructor must run before the deltas are applied and Settle after them, or there would be no
 * difference to carry into the balances.
 */
#include "qxKeptFigures.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "qxException.h"
#include "qxFbStatement.h"
#include "qxText.h"

namespace qx {

namespace {

// Whether the shop's business is opened, asked once per shop.
class OpenedShops {
public:
    explicit OpenedShops(fb::Transaction& tr) : tr_(tr) {}
    // The map is asked first, so rows sharing a shop cost one query; an answer holds for the life
    // of the object, here one Settle call.
    bool operator()(int64_t shop) {
        auto o = opened_.find(shop);
        if (o == opened_.end()) {
            fb::Statement st(tr_, "SELECT COALESCE(F_GETCONFIG('BusinessOpened', :SHOP), '0') FROM RDB$DATABASE");
            st.Set("SHOP", Variant(shop));
            st.Execute();
            // Only the text 1 counts as opened; a null setting has become 0 in the query, and a
            // missing row also means not opened.
            const bool isOpened = st.Fetch() && text::Trim(st.GetString(0)) == "1";
            st.Close();
            o = opened_.emplace(shop, isOpened).first;
        }
        return o->second;
    }

private:
    fb::Transaction& tr_;
    std::map<int64_t, bool> opened_;
};

// ---- partners

const char* const kPartnerKept = "往来单位的应收应付款由单据记账产生，不能直接修改！";
const char* const kPartnerMoved = "往来单位的应收应付记录不能转到其他单位或门店！";
const char* const kPartnerSecond = "该往来单位在此门店已有应收应付记录，请刷新后再保存！";
const char* const kPartnerDelete = "往来单位已有应收应付款，不能删除它的应收应付记录！";

// The columns of a partner's row a client writes; every other one is the server's.
bool ClientColumn(const std::string& AColumn) {
    // Names are compared without regard to case. A column absent from this list is treated as the
    // server's, so a newly editable column must be added here or saves that change it are refused.
    static const char* const columns[] = {"ID_",          "CD_",        "MD_",         "CODE_",
                                          "SHOP_ID",      "PARTNER_ID", "INIRECIEVE",  "INIPAY",
                                          "CREDITEDGE",   "PAYLIMITDAYS", "RECIEVELIMITDAYS", "MAXPAY",
                                          "MAXRECIEVE",   "MAXDELTA",   "SALEPRICEID", "SALEDISCID"};
    return std::any_of(std::begin(columns), std::end(columns),
                       [&](const char* c) { return text::SameText(c, AColumn); });
}

// The stored figure of a server's column; none for a column it does not read.
const Currency* StoredFigure(const TqxPartnerFigures::Row& r, const std::string& AColumn) {
    // The pointers lead into the caller's row, so the result lives no longer than that row.
    const std::pair<const char*, const Currency*> figures[] = {
        {"INIREMAIN", &r.IniRemain}, {"RECIEVE", &r.Recieve}, {"PAY", &r.Pay}, {"REMAIN", &r.Remain}};
    for (const auto& [name, value] : figures)
        if (text::SameText(name, AColumn)) return value;
    // The constructor takes null as a refusal, which keeps columns unknown to both lists from
    // being changed.
    return nullptr;
}

// A value sent for a figure says the same amount (none counts as 0).
bool SameFigure(const Variant& v, Currency stored) {
    // Clearing a balance passes only where it is already zero; an empty value against a stored
    // 5.00 is a change.
    if (v.IsEmptyOrNull()) return stored.raw == 0;
    if (!v.IsNumeric()) return false;
    try {
        return v.AsCurrency().raw == stored.raw;
    } catch (const std::exception&) {
        return false;
    }
}

// One nonzero amount is enough, so a row with 100 receivable, 100 payable and a remainder of 0
// still holds amounts.
bool HoldsAmounts(const TqxPartnerFigures::Row& r) {
    for (Currency c : {r.IniRecieve, r.IniPay, r.IniRemain, r.Recieve, r.Pay, r.Remain})
        if (c.raw != 0) return true;
    return false;
}

int64_t IdOf(const Variant& v) { return v.IsNumeric() ? v.AsInt64Def(0) : 0; }

}  // namespace

TqxPartnerFigures::TqxPartnerFigures(fb::Transaction& tr, const std::vector<const data::Delta*>& ARows) : tr_(tr) {
    for (const data::Delta* d : ARows) {
        const int id = d->IndexOf("ID_"), partner = d->IndexOf("PARTNER_ID"), shop = d->IndexOf("SHOP_ID");
        if (id < 0) continue;  // the processor refuses a delta without its key
        // Each row is read once and kept in before_, where Settle later finds its old amounts. The
        // returned pointer stays valid while more rows are added, because a std::map does not move
        // its elements.
        auto stored = [&](int64_t rowId) -> const Row* {
            auto at = before_.find(rowId);
            if (at == before_.end()) {
                fb::Statement st(tr_, "SELECT PARTNER_ID, SHOP_ID, INIRECIEVE, INIPAY, RECIEVE, PAY, REMAIN, INIREMAIN "
                                      "FROM PARTNERFINACIAL WHERE ID_ = :ID");
                st.Set("ID", Variant(rowId));
                st.Execute();
                if (!st.Fetch()) return nullptr;
                Row r{st.GetInt64(0),       st.GetInt64(1),       st.GetCurrency(2), st.GetCurrency(3),
                      st.GetCurrency(4),    st.GetCurrency(5),    st.GetCurrency(6), st.GetCurrency(7)};
                st.Close();
                at = before_.emplace(rowId, r).first;
            }
            return &at->second;
        };
        // Pairs added by earlier changes of this delta; the table cannot show them, as nothing has
        // been applied yet.
        std::set<std::pair<int64_t, int64_t>> added;
        for (const auto& c : d->changes) {
            // A new row has its key in the new values; updates and deletes are identified by the
            // old ones.
            const auto& values = c.kind == data::ChangeKind::Insert ? c.newValues : c.oldValues;
            const int64_t rowId = IdOf(values[static_cast<size_t>(id)]);
            switch (c.kind) {
                case data::ChangeKind::Insert: {
                    // A new row's balances start at zero, whatever the client sent.
                    for (size_t i = 0; i < d->fields.size(); ++i)
                        if (!ClientColumn(d->fields[i].name) && !SameFigure(c.newValues[i], Currency()))
                            throw Exception(kPartnerKept);
                    const int64_t owner = partner < 0 ? 0 : IdOf(c.newValues[static_cast<size_t>(partner)]);
                    const Variant& s = shop < 0 ? Variant() : c.newValues[static_cast<size_t>(shop)];
                    const int64_t inShop = s.IsEmptyOrNull() ? 2 : IdOf(s);  // the table's default shop
                    fb::Statement st(tr_, "SELECT 1 FROM PARTNERFINACIAL WHERE PARTNER_ID = :P AND SHOP_ID = :S");
                    st.Set("P", Variant(owner));
                    st.Set("S", Variant(inShop));
                    st.Execute();
                    const bool exists = st.Fetch();
                    st.Close();
                    // The emplace fails for a pair seen before, so two new rows for partner 7 in
                    // shop 2 are refused at the second, even if the table has none.
                    if (exists || !added.emplace(owner, inShop).second) throw Exception(kPartnerSecond);
                    touched_.insert(rowId);
                    break;
                }
                case data::ChangeKind::Update: {
                    const Row* was = stored(rowId);
                    if (!was) break;  // the processor reports the row as gone
                    for (size_t i = 0; i < d->fields.size(); ++i) {
                        if (!c.Changed(i)) continue;  // written only where it changed
                        const std::string& name = d->fields[i].name;
                        // The key may not change at all, while partner and shop pass if the value
                        // sent still equals the stored id.
                        if (text::SameText(name, "ID_") ||
                            (text::SameText(name, "PARTNER_ID") && IdOf(c.newValues[i]) != was->Partner) ||
                            (text::SameText(name, "SHOP_ID") && IdOf(c.newValues[i]) != was->Shop))
                            throw Exception(kPartnerMoved);
                        if (ClientColumn(name)) continue;
                        const Currency* figure = StoredFigure(*was, name);
                        // The comparison is with the stored balance, not the change's old value:
                        // with 120.00 stored, 120 passes and 100 is refused.
                        if (!figure || !SameFigure(c.newValues[i], *figure)) throw Exception(kPartnerKept);
                    }
                    touched_.insert(rowId);
                    break;
                }
                case data::ChangeKind::Delete:
                    if (const Row* was = stored(rowId); was && HoldsAmounts(*was)) throw Exception(kPartnerDelete);
                    break;
            }
        }
    }
}

// Must run once per save: the balances are raised by increments, so a second call before opening
// would add the same difference again.
void TqxPartnerFigures::Settle() {
    OpenedShops opened(tr_);
    for (int64_t id : touched_) {
        fb::Statement now(tr_, "SELECT SHOP_ID, INIRECIEVE, INIPAY FROM PARTNERFINACIAL WHERE ID_ = :ID");
        now.Set("ID", Variant(id));
        now.Execute();
        if (!now.Fetch()) continue;
        const int64_t shop = now.GetInt64(0);
        const Currency iniRecieve = now.GetCurrency(1), iniPay = now.GetCurrency(2);
        now.Close();
        const auto was = before_.find(id);
        // A row without an entry, such as an inserted one, starts from zero amounts, so its full
        // initial amounts count as the change.
        const Row old = was == before_.end() ? Row{} : was->second;
        // Until the business is opened the balances are the initial amounts and what was posted on them.
        Currency dRecieve, dPay;
        // Example before opening: initial receivable goes from 100 to 150 with initial payable 20.
        // RECIEVE and REMAIN rise by 50, PAY stays, and INIREMAIN becomes 130. After opening, both
        // differences stay zero and only INIREMAIN follows.
        if (!opened(shop)) {
            dRecieve = iniRecieve - old.IniRecieve;
            dPay = iniPay - old.IniPay;
        }
        fb::Statement st(tr_, "UPDATE PARTNERFINACIAL SET INIREMAIN = :IM, RECIEVE = COALESCE(RECIEVE, 0) + :R, "
                              "PAY = COALESCE(PAY, 0) + :P, REMAIN = COALESCE(REMAIN, 0) + :M WHERE ID_ = :ID");
        st.Set("IM", Variant(iniRecieve - iniPay));
        st.Set("R", Variant(dRecieve));
        st.Set("P", Variant(dPay));
        st.Set("M", Variant(dRecieve - dPay));
        st.Set("ID", Variant(id));
        st.Execute();
    }
}

// ---- logistics companies

TqxLogisticsFigures::TqxLogisticsFigures(fb::Transaction& tr) : tr_(tr) {
    // Row is filled by position below, so the column order here must match the order of its
    // members.
    fb::Statement st(tr_, "SELECT ID_, MATERIALFLOWCOMPANY_ID, SHOP_ID, INIRECIEVE, INIPAY, RECIEVE, PAY, REMAIN "
                          "FROM MATERIALFLOWFINACIAL");
    st.Execute();
    while (st.Fetch())
        before_[st.GetInt64(0)] = {st.GetInt64(1), st.GetInt64(2), st.GetCurrency(3), st.GetCurrency(4),
                                   st.GetCurrency(5), st.GetCurrency(6), st.GetCurrency(7)};
    st.Close();
}

void TqxLogisticsFigures::Settle() {
    // The same constructor takes the second snapshot, now showing what the save left in the table.
    const TqxLogisticsFigures after(tr_);
    OpenedShops opened(tr_);
    for (const auto& [id, now] : after.before_) {
        const auto old = before_.find(id);
        // A new row borrows its own company and shop so that it passes the move check, and starts
        // from zero amounts.
        const Row was = old == before_.end() ? Row{now.Company, now.Shop, {}, {}, {}, {}, {}} : old->second;
        if (was.Company != now.Company || was.Shop != now.Shop)
            throw Exception("物流公司的应收应付记录不能转到其他公司或门店！");
        const Currency dRecieve = now.IniRecieve - was.IniRecieve, dPay = now.IniPay - was.IniPay;
        // A new row with initial amounts is refused here too once its shop is opened, since its
        // difference is the whole amount.
        if ((dRecieve.raw != 0 || dPay.raw != 0) && opened(now.Shop))
            throw Exception("系统已经开账，不能修改物流公司的期初应收应付款！");
        // Unlike the partners' update this writes absolute figures, built from the first snapshot.
        // With 300 stored, an initial receivable raised from 100 to 150 and 999 sent by the
        // client, RECIEVE becomes 350.
        fb::Statement st(tr_, "UPDATE MATERIALFLOWFINACIAL SET INIREMAIN = :IM, RECIEVE = :R, PAY = :P, "
                              "REMAIN = :M WHERE ID_ = :ID");
        st.Set("IM", Variant(now.IniRecieve - now.IniPay));
        st.Set("R", Variant(was.Recieve + dRecieve));
        st.Set("P", Variant(was.Pay + dPay));
        st.Set("M", Variant(was.Remain + dRecieve - dPay));
        st.Set("ID", Variant(id));
        st.Execute();
    }
    // Looks for rows that vanished during the save; one whose receivable and payable were both
    // zero may go.
    for (const auto& [id, was] : before_) {
        if (after.before_.count(id) || (was.Recieve.raw == 0 && was.Pay.raw == 0)) continue;
        // The company is looked up after the save, so rows removed together with their company are
        // accepted.
        fb::Statement st(tr_, "SELECT 1 FROM MATERIALFLOWCOMPANY WHERE ID_ = :ID");
        st.Set("ID", Variant(was.Company));
        st.Execute();
        const bool companyStays = st.Fetch();
        st.Close();
        if (companyStays) throw Exception("物流公司已有应收应付款，不能删除它的应收应付记录！");
    }
}

}  // namespace qx
