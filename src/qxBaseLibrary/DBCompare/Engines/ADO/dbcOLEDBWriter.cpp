// The script writer of the engines read through OLE DB (Access and any other
// provider): their texts are the base's, but an index name belongs to its table.
#include "dbcScriptWriter.h"

#include "dbcClasses.h"
#include "dbcComp_Idx.h"

namespace qx::dbc {

namespace {

class TOLEDBWriter : public TScriptWriter {
public:
    std::string IndexKey(const TIdxData& x) const override { return x.TableName + "." + x.GetObjName(); }
};

// Another provider's names are quoted as its settings say.
class TCustomOLEDBWriter : public TOLEDBWriter {
public:
    std::string ModelQuoteIdent(const TCustomObjs& objs, const std::string& name) const override {
        switch (objs.IdentQuoteType) {
            case iqSingleQuote: return "'" + name + "'";
            case iqDoubleQuote: return "\"" + name + "\"";
            case iqBrackQuote: return "[" + name + "]";
            default: return name;
        }
    }
};

}  // namespace

const TScriptWriter& OLEDBScriptWriter() {
    static const TOLEDBWriter writer;
    return writer;
}

const TScriptWriter& CustomOLEDBScriptWriter() {
    static const TCustomOLEDBWriter writer;
    return writer;
}

}  // namespace qx::dbc
