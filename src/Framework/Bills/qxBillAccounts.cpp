/*
 * Turns the account codes given for a money bill into the list of accounts it may name, and
 * resolves typed text against that list. BillAccounts splits the codes, walks the framework's
 * lookup table and returns the matching leaf rows. FindBillAccount and AccountOfText work only on
 * the list they are handed, so the caller builds it first. BillAccountName goes to the table
 * itself; nothing is cached between calls.
 */
#include "qxBillAccounts.h"

#include <algorithm>
#include <set>

#include "qxDataTable.h"
#include "qxException.h"
#include "qxFramework.h"
#include "qxText.h"

namespace qx {

std::vector<std::string> SplitAccountCodes(const std::string& codes) {
    std::vector<std::string> out;
    size_t from = 0;
    // The last part starts at or before size(), and substr at size() is legal and empty. Without a
    // further comma the next start is size() + 1, which ends the loop: "1001, ,1002" gives "1001"
    // and "1002".
    while (from <= codes.size()) {
        const size_t comma = std::min(codes.find(',', from), codes.size());
        if (std::string t = text::Trim(codes.substr(from, comma - from)); !t.empty()) out.push_back(t);
        from = comma + 1;
    }
    return out;
}

bool UnderAccountCodes(const std::string& code, const std::vector<std::string>& codes) {
    for (const std::string& p : codes)
        if (code.rfind(p, 0) == 0) return true;
    return false;
}

std::vector<TqxBillAccount> BillAccounts(const std::string& ACodes) {
    std::vector<TqxBillAccount> out;
    const std::vector<std::string> codes = SplitAccountCodes(ACodes);
    data::DataTable* t = TqxFramework::HasInstance() ? Framework().GetLookupInterface().GetAccountLookupTable() : nullptr;
    if (codes.empty() || !t || !t->Active()) return out;
    const int id = t->FindField("ID_"), name = t->FindField("NAME_"), code = t->FindField("CODE_"),
              py = t->FindField("PY_"), up = t->FindField("PARENT_ID");
    if (id < 0 || name < 0 || code < 0) return out;
    auto at = [&](int row, int f) { return f < 0 ? Variant() : t->RowValues(row).at(static_cast<size_t>(f)); };
    // Only accounts without sub-accounts take money.
    std::set<int64_t> parents;
    // A row naming itself as its parent stays a leaf. Without a PARENT_ID column the loop does not
    // run and no account is left out as a parent.
    for (int i = 0; up >= 0 && i < t->RecordCount(); ++i)
        if (const int64_t p = at(i, up).AsInt64Def(0); p != at(i, id).AsInt64Def(0)) parents.insert(p);
    for (int i = 0; i < t->RecordCount(); ++i) {
        const std::string c = at(i, code).AsStringDef("");
        const int64_t self = at(i, id).AsInt64Def(0);
        if (!UnderAccountCodes(c, codes) || parents.count(self)) continue;
        out.push_back({self, at(i, name).AsStringDef(""), c, at(i, py).AsStringDef("")});
    }
    return out;
}

int64_t FindBillAccount(const std::vector<TqxBillAccount>& AAccounts, const std::string& AText) {
    const std::string text = text::Trim(AText);
    if (text.empty()) return 0;
    // An exact name or code wins before any partial match is counted, so typing "1001" finds that
    // account even when "100101" is listed too.
    for (const TqxBillAccount& a : AAccounts)
        if (a.Name == text || a.Code == text) return a.Id;
    const std::string up = text::UpperAscii(text);
    int64_t found = 0;
    int count = 0;
    for (const TqxBillAccount& a : AAccounts)
        if (a.Name.find(text) != std::string::npos || text::UpperAscii(a.Py).find(up) != std::string::npos ||
            a.Code.rfind(text, 0) == 0) {
            found = a.Id;
            ++count;
        }
    // found holds the last match and counts only when it was the sole one: "10" against 1001 and
    // 1002 gives 0.
    return count == 1 ? found : 0;
}

std::string BillAccountName(int64_t AId) {
    data::DataTable* t = TqxFramework::HasInstance() ? Framework().GetLookupInterface().GetAccountLookupTable() : nullptr;
    if (!t || !t->Active() || AId <= 0) return {};
    const int f = t->FindField("ID_"), n = t->FindField("NAME_");
    for (int i = 0; f >= 0 && n >= 0 && i < t->RecordCount(); ++i)
        if (t->RowValues(i).at(static_cast<size_t>(f)).AsInt64Def(0) == AId)
            return t->RowValues(i).at(static_cast<size_t>(n)).AsStringDef("");
    return std::to_string(AId);
}

int64_t AccountOfText(const std::vector<TqxBillAccount>& AAccounts, const std::string& AText) {
    const int64_t id = FindBillAccount(AAccounts, AText);
    if (id <= 0) throw Exception("“" + text::Trim(AText) + "”不是可选的账户，请输入账户名称！");
    return id;
}

}  // namespace qx
