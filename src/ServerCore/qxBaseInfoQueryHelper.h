// The base-information service's helper: free-text search over any schema dataset
// of base information, rows by class, and goods by text. Column names are checked
// against the dataset's fields, the search text is a bound value, and the extra
// condition goes through the where builder's restricted text form, so no client
// text reaches the SQL. Results are data streams (schema and all rows).
#pragma once
#include <string>
#include <vector>

#include "qxSuperService.h"

namespace qx {

class TqxBaseInfoQueryHelper : public TqxServiceHelper {
public:
    using TqxServiceHelper::TqxServiceHelper;

    // The parts of fieldText split at ";" (unchanged, empty parts dropped).
    static std::vector<std::string> BuildFieldList(const std::string& fieldText);
    // One group: (f1 CONTAINING text OR f2 CONTAINING text ...).
    static void BindQueryFields(data::Dataset& ds, const std::vector<std::string>& fields, const std::string& text);
    // The class column of a logical name; empty when none.
    static std::string ClassColumn(const std::string& logicalName);
    // The CLASSTYPE of the SYSCLASSES tree a logical name is classed by; empty for
    // the kinds classed otherwise (employees by department, VIP cards).
    static std::string ClassTreeType(const std::string& logicalName);

    Bytes QueryAnyBaseInfo(const std::string& logicalName, const std::string& fieldText,
                           const std::string& queryText, const std::string& extraWhere);
    Bytes QueryBaseInfoByClassId(const std::string& logicalName, int64_t classId);
    // The rows of any of the classes (a class and its sub-classes); none for an empty list.
    Bytes QueryBaseInfoByClassIds(const std::string& logicalName, const std::vector<int64_t>& classIds);
    Bytes QueryGoods(const std::string& fieldText, const std::string& queryText, bool baseGoodsOnly);
};

}  // namespace qx
