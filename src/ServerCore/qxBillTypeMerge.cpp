#include "qxBillTypeMerge.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "qxException.h"
#include "qxFbStatement.h"
#include "qxText.h"

namespace qx {

namespace {

bool HasTable(fb::Transaction& tr, const std::string& table) {
    fb::Statement st(tr, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T");
    st.Set("T", Variant(table));
    st.Execute();
    return st.Fetch() && st.GetInt64(0) > 0;
}

// The stored (not computed) columns of a table, in their order.
std::vector<std::string> StoredColumns(fb::Transaction& tr, const std::string& table) {
    fb::Statement st(tr, "SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                         "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = :T AND "
                         "F.RDB$COMPUTED_BLR IS NULL ORDER BY RF.RDB$FIELD_POSITION");
    st.Set("T", Variant(table));
    st.Execute();
    std::vector<std::string> names;
    while (st.Fetch()) names.push_back(st.GetString(0));
    return names;
}

// The columns both sides store, in the template's order.
std::vector<std::string> SharedColumns(fb::Transaction& from, fb::Transaction& to, const std::string& table) {
    const std::vector<std::string> theirs = StoredColumns(to, table);
    std::vector<std::string> both;
    for (const std::string& c : StoredColumns(from, table))
        if (std::find(theirs.begin(), theirs.end(), c) != theirs.end()) both.push_back(c);
    return both;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string ColumnList(const std::vector<std::string>& columns) {
    std::string list;
    for (const std::string& c : columns) list += (list.empty() ? "" : ", ") + Quoted(c);
    return list;
}

std::string Marks(size_t n) {
    std::string marks;
    for (size_t i = 0; i < n; ++i) marks += i == 0 ? "?" : ", ?";
    return marks;
}

using Row = std::vector<Variant>;

std::vector<Row> ReadRows(fb::Transaction& tr, const std::string& table, const std::vector<std::string>& columns) {
    fb::Statement st(tr, "SELECT " + ColumnList(columns) + " FROM " + Quoted(table), false);
    st.Execute();
    std::vector<Row> rows;
    while (st.Fetch()) {
        Row r;
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) r.push_back(st.Get(i));
        rows.push_back(std::move(r));
    }
    return rows;
}

size_t IndexOf(const std::vector<std::string>& columns, const std::string& name) {
    return static_cast<size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
}

void Put(fb::Statement& st, const Row& row) {
    for (size_t i = 0; i < row.size(); ++i) st.Set(static_cast<int>(i), row[i]);
    st.Execute();
}

std::string AliasKey(int64_t action, const std::string& table, const std::string& field) {
    return std::to_string(action) + "|" + text::Trim(table) + "|" + text::Trim(field);
}

struct TypeName {
    int64_t id = 0;
    std::string name;
};

// BILLTYPE ids with their names.
std::map<int64_t, std::string> TypeNames(fb::Transaction& tr) {
    std::map<int64_t, std::string> names;
    fb::Statement st(tr, "SELECT ID_, COALESCE(NAME_, CODE_) FROM BILLTYPE");
    st.Execute();
    while (st.Fetch()) names[st.GetInt64(0)] = st.GetString(1);
    return names;
}

// The codes (upper case) a side's types hold, in BILLTYPE and in their traits.
std::map<std::string, TypeName> TypeCodes(fb::Transaction& tr) {
    std::map<std::string, TypeName> codes;
    {
        fb::Statement st(tr, "SELECT UPPER(CODE_), ID_, COALESCE(NAME_, CODE_) FROM BILLTYPE");
        st.Execute();
        while (st.Fetch()) codes[text::Trim(st.GetString(0))] = {st.GetInt64(1), st.GetString(2)};
    }
    if (HasTable(tr, "BILLTYPETRAIT")) {
        fb::Statement st(tr, "SELECT UPPER(T.CODE_), T.BILLTYPE_ID, COALESCE(B.NAME_, T.CODE_) FROM BILLTYPETRAIT T "
                             "LEFT JOIN BILLTYPE B ON B.ID_ = T.BILLTYPE_ID");
        st.Execute();
        while (st.Fetch()) codes.emplace(text::Trim(st.GetString(0)), TypeName{st.GetInt64(1), st.GetString(2)});
    }
    return codes;
}

}  // namespace

void CheckBillTypeCodes(fb::Attachment& templateDb, fb::Attachment& target) {
    fb::Transaction from(templateDb), to(target);
    if (!HasTable(from, "BILLTYPE") || !HasTable(to, "BILLTYPE")) return;
    const std::map<int64_t, std::string> have = TypeNames(to);
    const std::map<std::string, TypeName> theirs = TypeCodes(to);
    for (const auto& [code, type] : TypeCodes(from)) {
        if (have.count(type.id)) continue;
        const auto clash = theirs.find(code);
        if (clash == theirs.end() || clash->second.id == type.id) continue;
        throw Exception("升级账套失败！账套自己的单据类型“" + clash->second.name + "”（" +
                        std::to_string(clash->second.id) + "）的编码“" + code + "”与模板账套新增的单据类型“" +
                        type.name + "”（" + std::to_string(type.id) + "）相同，请先修改它的编码再升级。");
    }
}

void MergeBillTypes(fb::Attachment& templateDb, fb::Attachment& target) {
    fb::Transaction from(templateDb), to(target);
    if (!HasTable(from, "BILLTYPE") || !HasTable(to, "BILLTYPE")) return;
    const std::map<int64_t, std::string> had = TypeNames(to);

    // The types the template adds: their BILLTYPE rows as the template has them.
    const std::vector<std::string> typeColumns = SharedColumns(from, to, "BILLTYPE");
    const size_t typeId = IndexOf(typeColumns, "ID_");
    if (typeId == typeColumns.size()) return;
    std::set<int64_t> added;
    {
        fb::Statement insert(to, "INSERT INTO BILLTYPE (" + ColumnList(typeColumns) + ") VALUES (" +
                                     Marks(typeColumns.size()) + ")", false);
        for (const Row& row : ReadRows(from, "BILLTYPE", typeColumns)) {
            const int64_t id = row[typeId].AsInt64Def(0);
            if (had.count(id)) continue;
            Put(insert, row);
            added.insert(id);
        }
    }

    // The template's traits, each row brought to the template's values; the
    // account set's own rows are no row of the template and stay.
    std::set<int64_t> functions = added;
    if (HasTable(from, "BILLTYPETRAIT") && HasTable(to, "BILLTYPETRAIT")) {
        const std::vector<std::string> columns = SharedColumns(from, to, "BILLTYPETRAIT");
        const size_t key = IndexOf(columns, "BILLTYPE_ID"), right = IndexOf(columns, "RIGHTID"),
                     direction = IndexOf(columns, "NEWLINEDIRECTION");
        if (key < columns.size()) {
            fb::Statement merge(to, "UPDATE OR INSERT INTO BILLTYPETRAIT (" + ColumnList(columns) + ") VALUES (" +
                                        Marks(columns.size()) + ") MATCHING (BILLTYPE_ID)", false);
            // A type's usual line direction, as the bill windows give a new line.
            const bool inOut = direction < columns.size() &&
                               std::find(typeColumns.begin(), typeColumns.end(), "INOUT") != typeColumns.end();
            fb::Statement setInOut(to, "UPDATE BILLTYPE SET INOUT = ? WHERE ID_ = ?", false);
            for (const Row& row : ReadRows(from, "BILLTYPETRAIT", columns)) {
                Put(merge, row);
                const int64_t id = row[key].AsInt64Def(0);
                if (inOut) {
                    setInOut.Set(0, row[direction]);
                    setInOut.Set(1, Variant(id));
                    setInOut.Execute();
                }
                if (added.count(id) && right < columns.size() && row[right].AsInt64Def(0) > 0)
                    functions.insert(row[right].AsInt64Def(0));
            }
        }
    }

    // The print captions of the added types' functions the account set does not hold yet.
    if (!added.empty() && HasTable(from, "REPORT_ALIASES") && HasTable(to, "REPORT_ALIASES")) {
        const std::vector<std::string> columns = SharedColumns(from, to, "REPORT_ALIASES");
        const size_t id = IndexOf(columns, "ID_"), action = IndexOf(columns, "ACTION_ID"),
                     table = IndexOf(columns, "TABLENAME"), field = IndexOf(columns, "FIELDNAME");
        if (std::max({id, action, table, field}) < columns.size()) {
            std::set<int64_t> ids;
            std::set<std::string> keys;
            {
                fb::Statement st(to, "SELECT ID_, ACTION_ID, TABLENAME, FIELDNAME FROM REPORT_ALIASES");
                st.Execute();
                while (st.Fetch()) {
                    ids.insert(st.GetInt64(0));
                    keys.insert(AliasKey(st.GetInt64(1), st.GetString(2), st.GetString(3)));
                }
            }
            fb::Statement insert(to, "INSERT INTO REPORT_ALIASES (" + ColumnList(columns) + ") VALUES (" +
                                         Marks(columns.size()) + ")", false);
            for (Row row : ReadRows(from, "REPORT_ALIASES", columns)) {
                if (!functions.count(row[action].AsInt64Def(0))) continue;
                if (!keys.insert(AliasKey(row[action].AsInt64Def(0), row[table].AsStringDef(""), row[field].AsStringDef("")))
                         .second)
                    continue;
                // The template's id unless the account set gave it to a row of its own.
                if (!ids.insert(row[id].AsInt64Def(0)).second)
                    row[id] = Variant(fb::NextValue(to, "GEN_VELLIFORM_ID"));
                Put(insert, row);
            }
        }
    }
    to.Commit();
}

}  // namespace qx
