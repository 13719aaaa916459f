// The script writer of the engines read through OLE DB (Access and any other
// provider): their texts are the base's, but an index name belongs to its table.
#include "dbcScriptWriter.h"

#include "dbcComp_Idx.h"

namespace qx::dbc {

namespace {

class TOLEDBWriter : public TScriptWriter {
public:
    std::string IndexKey(const TIdxData& x) const override { return x.TableName + "." + x.GetObjName(); }
};

}  // namespace

const TScriptWriter& OLEDBScriptWriter() {
    static const TOLEDBWriter writer;
    return writer;
}

}  // namespace qx::dbc
