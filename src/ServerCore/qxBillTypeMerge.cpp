/*
 * Brings the bill types of a template database into an account set. CheckBillTypeKeys compares ids
 * and codes and throws on a conflict without writing. MergeBillTypes repeats that check, then
 * works in dependent steps: new BILLTYPE rows first, then the traits, then the print captions,
 * where the ids gathered in one step select the rows of the next. Tables are copied through the
 * columns both sides store, so the two structures need not be identical. The writes share one
 * transaction on the target and are committed at the end.
 */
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

// The name must be in upper case, as the system tables hold unquoted names that way. The padding
// of the system column does not matter to the comparison, because SQL ignores trailing blanks
// there.
bool HasTable(fb::Transaction& tr, const std::string& table) {
    fb::Statement st(tr, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T");
    st.Set("T", Variant(table));
    st.Execute();
    return st.Fetch() && st.GetInt64(0) > 0;
}

// The stored (not computed) columns of a table, in their order.
std::vector<std::string> StoredColumns(fb::Transaction& tr, const std::string& table) {
    // Computed columns are left out because they cannot be written by an INSERT. TRIM removes the
    // padding of the system names, which would otherwise end up inside the quoted names.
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
    // A column that one side lacks could not be both read and written. The resulting order is used
    // for the select list, the insert list and the row values alike, so position i means the same
    // column in the three.
    const std::vector<std::string> theirs = StoredColumns(to, table);
    std::vector<std::string> both;
    for (const std::string& c : StoredColumns(from, table))
        if (std::find(theirs.begin(), theirs.end(), c) != theirs.end()) both.push_back(c);
    return both;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Columns ID_ and NAME_ give "ID_", "NAME_" with the quotes, so names that are reserved words also
// work.
std::string ColumnList(const std::vector<std::string>& columns) {
    std::string list;
    for (const std::string& c : columns) list += (list.empty() ? "" : ", ") + Quoted(c);
    return list;
}

// Gives one mark per column: 3 gives "?, ?, ?".
std::string Marks(size_t n) {
    std::string marks;
    for (size_t i = 0; i < n; ++i) marks += i == 0 ? "?" : ", ?";
    return marks;
}

using Row = std::vector<Variant>;

// Reads the whole table into memory; value i of a row belongs to columns[i].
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

// Answers columns.size() when the name is absent. Callers must compare the result with the size
// before using it as an index.
size_t IndexOf(const std::vector<std::string>& columns, const std::string& name) {
    return static_cast<size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
}

// The statement must have as many marks as the row has values, in the same order. It is reused
// from row to row, and each call sets every mark again.
void Put(fb::Statement& st, const Row& row) {
    for (size_t i = 0; i < row.size(); ++i) st.Set(static_cast<int>(i), row[i]);
    st.Execute();
}

// Action 12, table "BILL " and field "CODE_" give "12|BILL|CODE_". Trimming keeps stray blanks
// from making two keys of one caption.
std::string AliasKey(int64_t action, const std::string& table, const std::string& field) {
    return std::to_string(action) + "|" + text::Trim(table) + "|" + text::Trim(field);
}

// A type as one side holds it: its id, its code (as written, and in upper case
// to compare) and its name.
struct TypeKey {
    int64_t id = 0;
    std::string code, name, upper;
};

// NULL becomes an empty string; CheckKeys leaves a type with an empty code out of the comparison.
std::string Text(fb::Statement& st, int i) { return st.IsNull(i) ? std::string() : text::Trim(st.GetString(i)); }

// The types a side holds, by its BILLTYPE rows and by its traits rows.
std::vector<TypeKey> TypeKeys(fb::Transaction& tr) {
    // A type with both a BILLTYPE row and a traits row is listed twice, which does no harm because
    // CheckKeys looks for conflicts and does not count.
    std::vector<TypeKey> keys;
    {
        fb::Statement st(tr, "SELECT ID_, CODE_, COALESCE(NAME_, CODE_), UPPER(CODE_) FROM BILLTYPE ORDER BY ID_");
        st.Execute();
        while (st.Fetch()) keys.push_back({st.GetInt64(0), Text(st, 1), Text(st, 2), Text(st, 3)});
    }
    if (HasTable(tr, "BILLTYPETRAIT")) {
        // The left join keeps traits whose type has no BILLTYPE row. The code compared is the one
        // in the traits row, while the code and name shown in a message come from BILLTYPE where
        // it has them.
        fb::Statement st(tr, "SELECT T.BILLTYPE_ID, COALESCE(B.CODE_, T.CODE_), COALESCE(B.NAME_, T.CODE_), "
                             "UPPER(T.CODE_) FROM BILLTYPETRAIT T LEFT JOIN BILLTYPE B ON B.ID_ = T.BILLTYPE_ID "
                             "ORDER BY T.BILLTYPE_ID");
        st.Execute();
        while (st.Fetch()) keys.push_back({st.GetInt64(0), Text(st, 1), Text(st, 2), Text(st, 3)});
    }
    return keys;
}

std::string Named(const TypeKey& t) {
    return "“" + t.name + "”（编号 " + std::to_string(t.id) + "，编码 " + t.code + "）";
}

// BILLTYPE ids with their names.
std::map<int64_t, std::string> TypeNames(fb::Transaction& tr) {
    std::map<int64_t, std::string> names;
    fb::Statement st(tr, "SELECT ID_, COALESCE(NAME_, CODE_) FROM BILLTYPE");
    st.Execute();
    while (st.Fetch()) names[st.GetInt64(0)] = st.GetString(1);
    return names;
}

// Throws when a type of the target and one of the template agree on their id or
// their code but not on both.
void CheckKeys(fb::Transaction& from, fb::Transaction& to) {
    const std::vector<TypeKey> ours = TypeKeys(to);
    for (const TypeKey& t : TypeKeys(from)) {
        if (t.upper.empty()) continue;
        for (const TypeKey& o : ours) {
            // Equal truth values mean no conflict: both agree (the same type) or neither does
            // (unrelated types). Template 5/SALE passes beside 5/sale and 9/RENT, but conflicts
            // with 5/RENT by its id and with 9/SALE by its code.
            if (o.upper.empty() || (o.id == t.id) == (o.upper == t.upper)) continue;
            if (o.id == t.id)
                throw Exception("升级账套失败！账套自己的单据类型" + Named(o) + "与模板账套的单据类型" + Named(t) +
                                "的编号相同，它们不是同一种单据，不能合并。账套没有作任何改动。");
            throw Exception("升级账套失败！账套自己的单据类型" + Named(o) + "与模板账套的单据类型" + Named(t) +
                            "的编码相同，请先修改它的编码再升级。账套没有作任何改动。");
        }
    }
}

}  // namespace

void CheckBillTypeKeys(fb::Attachment& templateDb, fb::Attachment& target) {
    fb::Transaction from(templateDb), to(target);
    // Without BILLTYPE on both sides there is nothing to compare, and the check passes.
    if (!HasTable(from, "BILLTYPE") || !HasTable(to, "BILLTYPE")) return;
    CheckKeys(from, to);
}

std::vector<std::string> MergeBillTypes(fb::Attachment& templateDb, fb::Attachment& target) {
    fb::Transaction from(templateDb), to(target);
    std::vector<std::string> brought;
    if (!HasTable(from, "BILLTYPE") || !HasTable(to, "BILLTYPE")) return brought;
    // a type is matched by its id below: the same id is the same type
    CheckKeys(from, to);
    const std::map<int64_t, std::string> had = TypeNames(to);

    // The types the template adds: their BILLTYPE rows as the template has them.
    const std::vector<std::string> typeColumns = SharedColumns(from, to, "BILLTYPE");
    const size_t typeId = IndexOf(typeColumns, "ID_");
    // Types cannot be matched without a shared ID_ column, so the merge ends here, before it has
    // written anything.
    if (typeId == typeColumns.size()) return brought;
    std::set<int64_t> added;
    {
        // NAME_ and CODE_ are optional. An absent one has an index equal to the row size, which
        // the tests below turn into an empty text.
        const size_t name = IndexOf(typeColumns, "NAME_"), code = IndexOf(typeColumns, "CODE_");
        fb::Statement insert(to, "INSERT INTO BILLTYPE (" + ColumnList(typeColumns) + ") VALUES (" +
                                     Marks(typeColumns.size()) + ")", false);
        for (const Row& row : ReadRows(from, "BILLTYPE", typeColumns)) {
            const int64_t id = row[typeId].AsInt64Def(0);
            // A type the account set already has keeps its BILLTYPE row as it is here; INOUT alone
            // may be set further down.
            if (had.count(id)) continue;
            Put(insert, row);
            // The ids collected here decide later whose captions are copied.
            added.insert(id);
            brought.push_back(Named({id, code < row.size() ? text::Trim(row[code].AsStringDef("")) : std::string(),
                                     name < row.size() ? row[name].AsStringDef("") : std::string(), {}}));
        }
    }

    // The template's traits, each row brought to the template's values; the
    // account set's own rows are no row of the template and stay.
    std::set<int64_t> functions = added;
    // functions holds the values a caption's ACTION_ID may have. It starts with the added types'
    // own ids and takes in their RIGHTID values from the traits below.
    if (HasTable(from, "BILLTYPETRAIT") && HasTable(to, "BILLTYPETRAIT")) {
        const std::vector<std::string> columns = SharedColumns(from, to, "BILLTYPETRAIT");
        const size_t key = IndexOf(columns, "BILLTYPE_ID"), right = IndexOf(columns, "RIGHTID"),
                     direction = IndexOf(columns, "NEWLINEDIRECTION");
        // BILLTYPE_ID must be shared because the merge statement matches on it.
        if (key < columns.size()) {
            // A target row with the same BILLTYPE_ID is overwritten in the shared columns;
            // otherwise a row is inserted. Columns that the target alone has are not touched by
            // the update.
            fb::Statement merge(to, "UPDATE OR INSERT INTO BILLTYPETRAIT (" + ColumnList(columns) + ") VALUES (" +
                                        Marks(columns.size()) + ") MATCHING (BILLTYPE_ID)", false);
            // A type's usual line direction, as the bill windows give a new line.
            const bool inOut = direction < columns.size() &&
                               std::find(typeColumns.begin(), typeColumns.end(), "INOUT") != typeColumns.end();
            fb::Statement setInOut(to, "UPDATE BILLTYPE SET INOUT = ? WHERE ID_ = ?", false);
            for (const Row& row : ReadRows(from, "BILLTYPETRAIT", columns)) {
                Put(merge, row);
                const int64_t id = row[key].AsInt64Def(0);
                // This applies to every template type with a traits row, including those the
                // account set had before, and not just to the added ones.
                if (inOut) {
                    setInOut.Set(0, row[direction]);
                    setInOut.Set(1, Variant(id));
                    setInOut.Execute();
                }
                // If type 101 was added and its RIGHTID is 2005, captions of action 101 and of
                // action 2005 are copied. A RIGHTID of zero or NULL adds nothing.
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
        // An absent column has the index columns.size(), so the largest of the four is below the
        // size only if all four were found.
        if (std::max({id, action, table, field}) < columns.size()) {
            // Both sets start with what the target holds and grow with the rows taken from the
            // template, so those are also checked against each other.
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
            // The row is a copy because its id may be replaced before it is inserted.
            for (Row row : ReadRows(from, "REPORT_ALIASES", columns)) {
                if (!functions.count(row[action].AsInt64Def(0))) continue;
                // insert answers false in second when the key is already there, so a caption the
                // account set has, perhaps reworded, is left alone.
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
    // This is the one commit, so types, traits and captions become visible together. An exception
    // before it leaves none of them committed.
    to.Commit();
    return brought;
}

}  // namespace qx
