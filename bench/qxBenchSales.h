// Sale lines for the report benches, and a procedure run straight on the file.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>

#include "qxFbAttachment.h"
#include "qxFbStatement.h"

namespace qx::bench {

// Posted sales of 2026 with ten lines each (status 1, the cost booked on the
// line and in the posting journal, which the reports read), written in one block
// so that the file holds `lines` more sale lines. `operatorOf` is
// the handler of sale :I as an expression of I.
inline void GrowSaleLines(const std::filesystem::path& file, int lines,
                          const std::string& operatorOf = "10001 + MOD(:I, 4)") {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    att.ExecuteImmediate(
        "EXECUTE BLOCK AS\n"
        "DECLARE I INTEGER = 0;\n"
        "DECLARE J INTEGER;\n"
        "DECLARE B BIGINT;\n"
        "DECLARE G BIGINT;\n"
        "BEGIN\n"
        "  WHILE (I < " + std::to_string(lines / 10) + ") DO\n"
        "  BEGIN\n"
        "    B = 20000000 + I * 20;\n"
        "    INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, "
        "SRCSHOP_ID, OPERATOR_ID, PARTNER_ID, TOTALMONEY, CURMONEY, LEFTMONEY) VALUES (:B, 'BENCH-' || :I, "
        "DATEADD(MOD(:I, 360) DAY TO TIMESTAMP '2026-01-01 10:00:00'), 109, 1, 1, 1, 2, " + operatorOf + ", "
        "10404 + MOD(:I, 3), 100, 100, 0);\n"
        "    J = 0;\n"
        "    WHILE (J < 10) DO\n"
        "    BEGIN\n"
        "      G = DECODE(MOD(:I + :J, 6), 0, 10301, 1, 10303, 2, 10305, 3, 10306, 4, 10307, 10311);\n"
        "      INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, "
        "DISCRATE, DISCPRICE, TAXPRICE, TAX, TOTALMONEY, COSTPRICE, COSTSUM, INOUT) VALUES (:B + 1 + :J, :B, 109, :G, "
        ":G, 1, 1 + MOD(:J, 3), 5, 100, 5, 5, 0, 5 * (1 + MOD(:J, 3)), 3, 3 * (1 + MOD(:J, 3)), -1);\n"
        "      INSERT INTO STOCKMOVE (ID_, BILL_ID, BILLDETAIL_ID, GOODSID, STOREHOUSE_ID, QTY, COSTSUM) VALUES "
        "(:B + 1 + :J, :B, :B + 1 + :J, :G, 1, -(1 + MOD(:J, 3)), -3 * (1 + MOD(:J, 3)));\n"
        "      J = J + 1;\n"
        "    END\n"
        "    I = I + 1;\n"
        "  END\n"
        "END");
    att.Detach();
}

// Runs the procedure directly `runs` times, fetching every value; answers the
// mean time in ms and the rows of one run.
inline double RunDirect(const std::filesystem::path& file, const std::string& proc, const char* params, int runs, int& rows) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    double total = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        fb::Transaction tr(att);
        fb::Statement st(tr, params ? "SELECT * FROM " + proc + params : proc);
        st.Execute();
        rows = 0;
        while (st.Fetch()) {
            for (int c = 0; c < st.ColumnCount(); ++c) (void)st.Get(c);
            ++rows;
        }
        tr.Commit();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    att.Detach();
    return total / runs;
}

}  // namespace qx::bench
