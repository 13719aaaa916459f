// Every report dataset of the query service, written out whole (statement,
// parameters, fields) and compared with the recording query_schema.txt beside
// this file, so that a change to how the column and parameter sets are declared
// changes no dataset. QX_UPDATE_GOLDEN=1 writes the recording.
#include <gtest/gtest.h>

#include <sstream>

#include "qxQueryService_Impl.h"
#include "qxTestSupport.h"

using namespace qx;

namespace {

std::string Describe(const data::Schema& s) {
    std::ostringstream out;
    for (const std::string& name : QueryServiceDatasetNames()) {
        const data::DatasetDef& d = s.Dataset(name);
        out << "dataset " << d.name << " " << int(d.statementType) << " " << d.targetTable << "\n  text "
            << d.text << "\n";
        for (const auto& p : d.params)
            out << "  param " << p.name << " " << data::DataTypeName(p.type) << " " << p.size << " "
                << int(p.direction) << " " << p.defaultValue.AsStringDef("-") << "\n";
        for (const auto& f : d.fields)
            out << "  field " << f.name << " " << data::DataTypeName(f.type) << " " << f.size << " " << int(f.flags)
                << "\n";
    }
    const data::CommandDef& c = s.Command("P_REPAIRCONTROLS");
    out << "command " << c.name << " " << int(c.statementType) << " " << c.text << "\n";
    for (const auto& p : c.params)
        out << "  param " << p.name << " " << data::DataTypeName(p.type) << " " << p.size << "\n";
    return out.str();
}

TEST(QueryServiceSchema, EveryDatasetKeepsItsStatementParametersAndColumns) {
    const data::Schema& s = QueryServiceSchema();
    EXPECT_EQ(s.DatasetCount(), QueryServiceDatasetNames().size());
    const std::string got = Describe(s);
    const std::filesystem::path want = std::filesystem::path(QX_SOURCE_DIR) / "tests/Server/qxQueryService/query_schema.txt";
    if (std::getenv("QX_UPDATE_GOLDEN")) test::WriteFile(want, got);
    EXPECT_EQ(test::ReadFile(want), got);
}

}  // namespace
