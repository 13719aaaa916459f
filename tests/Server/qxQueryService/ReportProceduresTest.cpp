// Every report procedure of the account set, written out whole: its parameters
// and result columns with their types, and the rows it answers on a copy of the
// demo account set with a few more bills posted (an exchange, a retail return,
// gains and gifts, a consignment settled, a fee, a price protection), and
// compared with the recording report_procedures.txt beside this file, so that
// how the report families are declared and which bills their types are
// changes no report. QX_UPDATE_GOLDEN=1 writes the recording.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxTestSupport.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

struct Param {
    std::string name;
    int type = 0, length = 0, scale = 0;
};

// The report procedures: the query service's families and their workers.
bool IsReport(const std::string& name) {
    for (const char* prefix : {"P_REPORT_", "P_R_", "P_RPT_", "P_INI_", "CUSTOMIZE_"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// Answers on the day they run (time limits, days left), so not recorded by their rows.
bool DependsOnToday(const std::string& name) { return name == "P_R_FOODREPORT" || name == "P_REPORT_STOCK_HISTORY"; }

// A value as text; a time stamp the demo's rows took when the account set was
// made (within the hour of its creation) as "made".
std::string ValueText(fb::Statement& st, int i, bool timeStamp, double made) {
    if (st.IsNull(i)) return "-";
    std::string v = st.GetString(i);
    if (timeStamp && std::abs(std::strtod(v.c_str(), nullptr) - made) < 1.0 / 24) return "made";
    // doubles as their engine text may differ in the last digit from one plan to another
    if (v.find('e') != std::string::npos || v.find('E') != std::string::npos) {
        std::ostringstream o;
        o.precision(10);
        o << std::strtod(v.c_str(), nullptr);
        return o.str();
    }
    return v;
}

// A bill of the type on a fixed date with lines of goods (rate 1 rows), posted.
struct Poster {
    fb::Attachment& att;
    int64_t next = 950000;
    std::string Post(int64_t type, int64_t partner, double total, double cur,
                     const std::vector<std::tuple<int64_t, double, double, int>>& lines) {
        const int64_t id = ++next;
        att.ExecuteImmediate("INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, SRCSHOP_ID, PARTNER_ID, "
                             "SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, TOTALMONEY, CURMONEY, CODE_) VALUES (" +
                             std::to_string(id) + ", " + std::to_string(type) + ", 0, '2026-01-30 10:00:00', 2, " +
                             (partner ? std::to_string(partner) : "NULL") + ", 1, 1, " + std::to_string(total) +
                             ", " + std::to_string(cur) + ", 'R" + std::to_string(id) + "')");
        for (const auto& [goods, qty, price, inout] : lines)
            att.ExecuteImmediate("INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, "
                                 "TOTALMONEY, INOUT, DESTSTOREHOUSE_ID) SELECT " + std::to_string(++next) + ", " +
                                 std::to_string(id) + ", ID_, BASEGOODSID, RATE, " + std::to_string(qty) + ", " +
                                 std::to_string(price) + ", " + std::to_string(qty * price) + ", " +
                                 std::to_string(inout) + ", 1 FROM GOODS WHERE ID_ = " + std::to_string(goods));
        fb::Transaction tr(att);
        fb::Statement st(tr, "EXECUTE PROCEDURE P_AUDITBILL_EX(:B, 0, '', 0, 1)");
        st.Set("B", Variant(id));
        st.Execute();
        const std::string refused = st.IsNull(0) ? std::string() : st.GetString(0);
        tr.Commit();
        return std::to_string(type) + ": " + (refused.empty() ? "posted" : refused) + "\n";
    }
};

}  // namespace

TEST(ReportProcedures, EveryReportKeepsItsParametersColumnsAndRows) {
    test::TempDir dir;
    fs::copy_file(fs::path(QX_DB_OUT) / "Data/Demo.QDB", dir / "Demo.QDB");
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (dir / "Demo.QDB").string();
    att.Attach(p);
    std::ostringstream out;
    Poster post{att};
    out << post.Post(1672, 10404, 5, 0, {{10301, 5, 2.5, -1}, {10301, 2, 2.5, 1}})
        << post.Post(1671, 0, 3, 3, {{10301, 1, 3, 1}}) << post.Post(1621, 0, 0, 0, {{10301, 3, 0, 1}})
        << post.Post(1626, 0, 0, 0, {{10303, 4, 1.5, 1}}) << post.Post(1627, 0, 0, 0, {{10303, 1, 0, -1}})
        << post.Post(1628, 10401, 100, 0, {{10306, 20, 5, 1}}) << post.Post(1684, 10401, 60, 0, {{10306, 10, 6, 1}})
        << post.Post(1692, 10401, 10, 0, {}) << post.Post(1608, 10404, 20, 20, {});
    att.ExecuteImmediate("INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, SRCSHOP_ID, PARTNER_ID, "
                         "TOTALMONEY, CURMONEY, CODE_) VALUES (959000, 118, 0, '2026-01-30 11:00:00', 2, 10402, 30, 30, "
                         "'R959000')");
    att.ExecuteImmediate("INSERT INTO BILLDETAIL (ID_, BILL_ID, ACCOUNT_ID, TOTALMONEY) SELECT 959001, 959000, ID_, 30 "
                         "FROM ACCOUNT WHERE CODE_ = '5502' AND SHOP_ID = 2");
    {
        fb::Transaction tr(att);
        fb::Statement st(tr, "EXECUTE PROCEDURE P_AUDITBILL_EX(959000, 0, '', 0, 1)");
        st.Execute();
        out << "118: " << (st.IsNull(0) || st.GetString(0).empty() ? "posted" : st.GetString(0)) << "\n";
        tr.Commit();
    }

    fb::Transaction tr(att);
    const double made = std::strtod(fb::QueryValue(tr, "SELECT MON$CREATION_DATE FROM MON$DATABASE").AsStringDef("0").c_str(), nullptr);
    std::vector<std::string> names;
    {
        fb::Statement st(tr, "SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                             "ORDER BY 1");
        st.Execute();
        while (st.Fetch())
            if (IsReport(st.GetString(0))) names.push_back(st.GetString(0));
    }
    fb::Statement params(tr, "SELECT TRIM(P.RDB$PARAMETER_NAME), P.RDB$PARAMETER_TYPE, F.RDB$FIELD_TYPE, "
                             "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), COALESCE(F.RDB$FIELD_SCALE, 0) "
                             "FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
                             "WHERE P.RDB$PROCEDURE_NAME = :N ORDER BY P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER");
    for (const std::string& name : names) {
        std::vector<Param> in, cols;
        params.Set("N", Variant(name));
        params.Execute();
        while (params.Fetch())
            (params.GetInt64(1) == 0 ? in : cols)
                .push_back({params.GetString(0), int(params.GetInt64(2)), int(params.GetInt64(3)), int(params.GetInt64(4))});
        params.Close();
        out << "procedure " << name << "\n";
        for (const auto& x : in) out << "  in " << x.name << " " << x.type << " " << x.length << " " << x.scale << "\n";
        for (const auto& x : cols) out << "  out " << x.name << " " << x.type << " " << x.length << " " << x.scale << "\n";
        if (cols.empty() || DependsOnToday(name) || name.rfind("P_RPT_", 0) == 0) continue;
        // Run with the whole of 2026 and shop 2; every other parameter left to its procedure.
        std::string sql = "SELECT * FROM " + name + "(";
        for (size_t i = 0; i < in.size(); ++i) {
            const std::string& n = in[i].name;
            std::string v = "NULL";
            if (n.find("START") != std::string::npos || n.find("BEGIN") != std::string::npos || n == "AFROM")
                v = "'2026-01-01'";
            else if (n.find("END") != std::string::npos || n == "ATO") v = "'2027-01-01'";
            else if (n == "SHOPID" || n == "ASHOPID") v = "2";
            sql += (i ? ", " : "") + v;
        }
        sql += ")";
        try {
            fb::Transaction run(att);
            fb::Statement st(run, sql);
            st.Execute();
            int rows = 0;
            while (st.Fetch() && rows < 200) {
                ++rows;
                out << "  row";
                for (int c = 0; c < st.ColumnCount(); ++c)
                    out << " " << ValueText(st, c, c < int(cols.size()) && cols[size_t(c)].type == 35, made);
                out << "\n";
            }
            run.Rollback();
        } catch (const std::exception& e) {
            out << "  refused " << e.what() << "\n";
        }
    }
    tr.Commit();
    att.Detach();

    const fs::path want = fs::path(QX_SOURCE_DIR) / "tests/Server/qxQueryService/report_procedures.txt";
    if (std::getenv("QX_UPDATE_GOLDEN")) test::WriteFile(want, out.str());
    EXPECT_EQ(test::ReadFile(want), out.str());
}
