/*
 * Searches base-information datasets and answers the found rows as a stream. The query methods
 * share one path: create the dataset for a logical name, add conditions to its where builder,
 * write it out. A text search splits its field list with BuildFieldList and turns it into one
 * condition with BindQueryFields; a class search takes its column from ClassColumn. The methods
 * keep no state between calls.
 */
#include "qxBaseInfoQueryHelper.h"

#include <cctype>

namespace qx {

namespace {

// An empty string counts as blank too. The cast is needed because isspace is undefined for
// negative values, which bytes of non-ASCII text have where char is signed.
bool Blank(const std::string& s) {
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::vector<std::string> TqxBaseInfoQueryHelper::BuildFieldList(const std::string& fieldText) {
    std::vector<std::string> r;
    size_t start = 0;
    // The last part sets start to size + 1, which ends the loop. "a;;b" gives "a" and "b"; "a;"
    // comes round once more with start equal to size, where substr is still valid and gives an
    // empty part that is dropped.
    while (start <= fieldText.size()) {
        size_t end = fieldText.find(';', start);
        if (end == std::string::npos) end = fieldText.size();
        std::string part = fieldText.substr(start, end - start);
        if (!Blank(part)) r.push_back(std::move(part));
        start = end + 1;
    }
    return r;
}

void TqxBaseInfoQueryHelper::BindQueryFields(data::Dataset& ds, const std::vector<std::string>& fields,
                                             const std::string& text) {
    std::vector<std::string> cols;
    for (const auto& f : fields) {
        // The parts come with their blanks: "Name_; Code_" splits into "Name_" and " Code_", and
        // the second must lose its space to match a column.
        std::string t = f;
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
        size_t b = 0;
        while (b < t.size() && std::isspace(static_cast<unsigned char>(t[b]))) ++b;
        cols.push_back(t.substr(b));
    }
    // A field text of ";" passes the callers' Blank test but yields no columns, and then no group
    // is added.
    if (!cols.empty()) ds.Where().AddContaining(cols, text);
}

std::string TqxBaseInfoQueryHelper::ClassColumn(const std::string& logicalName) {
    const std::string n = Upper(logicalName);
    if (n == "GOODS") return "GoodsClass_Id";
    if (n == "PARTNER") return "PartnerClass_Id";
    if (n == "EMPLOYEES") return "Department_Id";
    if (n == "STOREHOUSE") return "StorehouseClass_Id";
    if (n == "SCOREVIPCARD" || n == "VIPCARD") return "VIPCARDCLASS_ID";
    if (n == "REPAIRFAULT") return "RepairFaultClassId";
    if (n == "FACTORY") return "FactoryClass_Id";
    return {};
}

std::string TqxBaseInfoQueryHelper::ClassTreeType(const std::string& logicalName) {
    const std::string n = Upper(logicalName);
    // The tree type is the name in upper case plus "CLASS": "goods" gives "GOODSCLASS".
    for (const char* kind : {"GOODS", "PARTNER", "STOREHOUSE", "FACTORY", "REPAIRFAULT"})
        if (n == kind) return n + "CLASS";
    return {};
}

Bytes TqxBaseInfoQueryHelper::QueryAnyBaseInfo(const std::string& logicalName, const std::string& fieldText,
                                               const std::string& queryText, const std::string& extraWhere) {
    auto ds = NewDataSet(logicalName);
    if (!Blank(fieldText) && !Blank(queryText)) {
        BindQueryFields(*ds, BuildFieldList(fieldText), queryText);
        // Here the extra condition follows the search group and needs its own AND; in the branch
        // below it stands first and must not have one.
        if (!Blank(extraWhere)) ds->Where().AddText("AND " + extraWhere);
    } else if (!Blank(extraWhere)) {
        ds->Where().AddText(extraWhere);
    }
    return WriteDataSets({ds.get()});
}

Bytes TqxBaseInfoQueryHelper::QueryBaseInfoByClassId(const std::string& logicalName, int64_t classId) {
    auto ds = NewDataSet(logicalName);
    const std::string col = ClassColumn(logicalName);
    // A logical name without a class column gets no condition, so classId does not narrow the
    // result.
    if (!col.empty()) ds->Where().Add(col, data::Condition::pcEqual, Variant(classId));
    return WriteDataSets({ds.get()});
}

Bytes TqxBaseInfoQueryHelper::QueryBaseInfoByClassIds(const std::string& logicalName,
                                                      const std::vector<int64_t>& classIds) {
    auto ds = NewDataSet(logicalName);
    const std::string col = ClassColumn(logicalName);
    if (!col.empty()) {
        std::string ids;
        for (int64_t id : classIds) ids += (ids.empty() ? "" : ",") + std::to_string(id);
        // Ids 3 and 7 become "3,7". An empty list becomes "-1", so that the IN condition still has
        // a value.
        ds->Where().Add(col, data::Condition::pcIn, Variant(ids.empty() ? std::string("-1") : ids));
    }
    return WriteDataSets({ds.get()});
}

Bytes TqxBaseInfoQueryHelper::QueryGoods(const std::string& fieldText, const std::string& queryText, bool baseGoodsOnly) {
    auto ds = NewDataSet("Goods");
    if (baseGoodsOnly) ds->Where().AddText("Id_ = BaseGoodsId");
    if (!Blank(fieldText) && !Blank(queryText)) BindQueryFields(*ds, BuildFieldList(fieldText), queryText);
    return WriteDataSets({ds.get()});
}

}  // namespace qx
