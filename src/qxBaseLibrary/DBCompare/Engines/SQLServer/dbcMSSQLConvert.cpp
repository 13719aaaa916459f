// A master model of another engine rewritten into SQL Server: types SQL Server
// has, column defaults as default constraints.
#include "dbcConvert.h"
#include "dbcEngine.h"

namespace qx::dbc {

using namespace convert;

// Rewrites the model in place: types and defaults first, then indexes and constraints. The source
// engine's character set has to be read before SetDatabaseType, because the descriptor is found
// through GetDatabaseType.
void ConvertToMsSQLDb(TDBComparer& cmp) {
    TCustomObjs& m = *cmp.GetMObjs();
    cmp.DoLogNextLine("Convert master-database to MSSQL-database...");
    cmp.NarrowCompareObjects(Bits({coFunction, coGenerator, coException, coProcedure, coTrigger, coGrant, coRoleGrant,
                                   coUserGrant, coObjGrant}));
    const auto dialectOf = EngineDescriptor(m.GetDatabaseType()).ServerDialectAndCharSet;
    const bool charSets = dialectOf != nullptr;
    const std::string dbCharSet = charSets ? UpperCase(dialectOf(m.ServerOptions).CharSet) : std::string();
    auto unicode = [](const std::string& cs) { return cs == "UNICODE_FSS" || cs == "UTF8"; };
    auto type = [&](TFldData& f) {
        const std::string cs = UpperCase(f.CharSet);
        switch (f.FieldType) {
            case iftFloat: case iftDoublePrecision: case iftDouble: f.FieldType = iftFloat; break;
            case iftVarchar:
                // A column without a character set of its own follows the database's: with UTF8
                // there, an empty CharSet turns varchar into nvarchar, while a column marked
                // WIN1252 stays varchar.
                if (charSets && (unicode(cs) || (cs.empty() && unicode(dbCharSet))))
                    f.FieldType = iftNVarChar;
                break;
            case iftDate: case iftTime: case iftTimeStamp: f.FieldType = iftDateTime; break;
            case iftBlob:
                f.FieldType = f.SubType == 1 ? (cs == "UNICODE_FSS" ? iftNText : iftText) : iftImage;
                break;
            default: break;
        }
        f.Description.clear();
        f.CharSet.clear();
        f.Collation.clear();
        // Tested against the new type, so this has to stay below the switch.
        if (!IsNumericType(f.FieldType)) f.Precision = f.Scale = 0;
    };
    m.SetDatabaseType(dbMSSQL);
    for (TDmnData* d : ObjectsOf<TDmnData>(m.Domains)) {
        d->Description.clear();
        if (!d->TypeField) continue;
        type(*d->TypeField);
        d->TypeText = DomainTypeText(*d->TypeField);
    }
    // The new constraints wait here until the table loop is over, so the model is not added to
    // while its tables are walked.
    std::vector<std::unique_ptr<TCtrData>> defaults;
    for (TTblData* tb : ObjectsOf<TTblData>(m.Tables)) {
        tb->Description.clear();
        for (auto& c : tb->Columns) {
            type(*c);
            if (c->DefaultValue.empty()) continue;
            const std::string d = Trim(c->DefaultValue), u = UpperCase(d);
            auto ctr = std::make_unique<TCtrData>(&m);
            ctr->SetCtType(ctDefault);
            ctr->TblName = tb->GetObjName();
            ctr->SetSchema(tb->GetSchema());
            ctr->Fields.push_back(c->GetObjName());
            // CURRENT_DATE becomes (getdate()), 0 becomes (0) and -1 becomes ((-1)); text that
            // already opens with a parenthesis goes through StripParens instead of getting another
            // pair.
            ctr->Body = u == "CURRENT_TIMESTAMP" || u == "CURRENT_DATE" ? "(getdate())"
                        : d.front() == '('                            ? StripParens(d)
                        : d.front() == '-'                            ? "((" + d + "))"
                                                                      : "(" + d + ")";
            // The constraint now holds the default; left on the column too, it would be in the
            // model twice.
            c->DefaultValue.clear();
            defaults.push_back(std::move(ctr));
        }
    }
    for (auto& c : defaults) m.AddObj(std::unique_ptr<TDbObj>(c.release()));
    for (TIdxData* x : ObjectsOf<TIdxData>(m.Indices)) x->Descending = false;
    // This walk comes after the AddObj loop, so it passes over the new default constraints as
    // well, which neither test matches.
    for (TCtrData* c : ObjectsOf<TCtrData>(m.Constraints)) {
        if (c->CtType == ctPKey) c->Clustered = true;
        if (c->CtType == ctFKey) ReduceFkRules(*c);
    }
}

}  // namespace qx::dbc
