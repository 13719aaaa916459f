/*
 * Runs four stored procedures on one bill in a fixed order and turns the first non-empty text into
 * an exception, so a later check runs only when the earlier ones found nothing.
 */
#include "qxBillObjectChecks.h"

#include "qxException.h"
#include "qxFbStatement.h"

namespace qx {

void CheckBillObjects(fb::Transaction& tr, int64_t billId, const std::string& suffix) {
    for (const char* sql : {"EXECUTE PROCEDURE P_CHECKBILLOBJECTS(:ID)", "EXECUTE PROCEDURE P_CHECKBILLUSABLE(:ID)",
                            "EXECUTE PROCEDURE P_CHECKBILLLINES(:ID)"}) {
        fb::Statement st(tr, sql);
        st.Set("ID", Variant(billId));
        st.Execute();
        const std::string e = st.GetString(0);
        if (!e.empty()) throw Exception(e + suffix);
    }
    // The freight answers in the bill window's own words.
    fb::Statement freight(tr, "EXECUTE PROCEDURE P_CHECKBILLFREIGHT(:ID)");
    freight.Set("ID", Variant(billId));
    freight.Execute();
    // Thrown as it stands, without the suffix the first three get.
    if (const std::string e = freight.GetString(0); !e.empty()) throw Exception(e);
}

}  // namespace qx
