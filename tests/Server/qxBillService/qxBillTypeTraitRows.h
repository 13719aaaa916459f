// The traits of the seeded bill types as the table holds them, recorded in
// billtype_traits.txt beside this file: the columns' names on the first line,
// then one row per type, '|' between values, NULL for a null. The compiled
// traits, a new account set's rows and an upgraded one's are compared with it.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qxFbAttachment.h"
#include "qxFbStatement.h"

namespace qx::test {

struct RecordedTraitRows {
    std::vector<std::string> columns;
    std::string rows;  // one line per type, in type order
};

inline std::vector<std::string> SplitTraitRow(const std::string& line) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(line);
    while (std::getline(in, item, '|')) out.push_back(item);
    if (!line.empty() && line.back() == '|') out.emplace_back();
    return out;
}

inline RecordedTraitRows ReadRecordedTraitRows() {
    std::ifstream in(QX_BILLTYPE_TRAIT_ROWS, std::ios::binary);
    RecordedTraitRows r;
    std::string line;
    if (!std::getline(in, line)) return r;
    r.columns = SplitTraitRow(line);
    while (std::getline(in, line))
        if (!line.empty()) r.rows += line + "\n";
    return r;
}

// The rows of BILLTYPETRAIT in the recorded form, of the columns named; `where`
// narrows them ("BILLTYPE_ID <> 1700").
inline std::string TraitRowsOf(fb::Attachment& att, const std::vector<std::string>& columns,
                               const std::string& where = "") {
    std::string select;
    for (const std::string& c : columns)
        select += (select.empty() ? "" : ", ") + std::string("COALESCE(CAST(\"") + c + "\" AS VARCHAR(200)), 'NULL')";
    fb::Transaction tr(att);
    fb::Statement st(tr, "SELECT " + select + " FROM BILLTYPETRAIT" + (where.empty() ? "" : " WHERE " + where) +
                             " ORDER BY BILLTYPE_ID");
    st.Execute();
    std::string out;
    while (st.Fetch()) {
        for (int i = 0; i < st.ColumnCount(); ++i) out += (i ? "|" : "") + st.GetString(i);
        out += "\n";
    }
    tr.Commit();
    return out;
}

}  // namespace qx::test
