// A master model of another engine rewritten into PostgreSQL: names that need
// no quotes in lower case, types and defaults PostgreSQL has.
#include "dbcConvert.h"
#include "dbcPGSQLParser.h"
#include "dbcEngine.h"

namespace qx::dbc {

using namespace convert;

void ConvertToPGSQLDb(TDBComparer& cmp) {
    TCustomObjs& m = *cmp.GetMObjs();
    cmp.DoLogNextLine("Convert master-database to PostgreSQL-database...");
    cmp.NarrowCompareObjects(Bits({coFunction, coGenerator, coException, coView, coProcedure, coTrigger, coRole,
                                   coGrant, coRoleGrant, coUserGrant, coObjGrant}));
    m.SetDatabaseType(dbPostgreSQL);
    // another engine's owners are no logins of this server: a made object takes the connecting one
    for (TObjList* list : {&m.Schemas, &m.Tables, &m.Views, &m.Procedures, &m.Domains})
        for (const auto& e : *list) e.obj->OwnerName.clear();
    // A plain name needs no quotes once in lower case: no reserved word, no character outside a name's.
    auto plain = [](const std::string& n) {
        const std::string lower = LowerCase(n);
        return PGSQLQuoteIdent(lower) == lower;
    };
    auto rule = [&](const std::string& n) { return plain(n) ? LowerCase(n) : n; };
    auto type = [](TFldData& f) {
        f.CharSet.clear();
        f.Collation.clear();
        f.Body.clear();
        switch (f.FieldType) {
            case iftVarChar2: f.FieldType = iftVarchar; break;
            case iftLongText: f.FieldType = iftText; break;
            case iftBlob: f.FieldType = f.SubType == 1 ? iftText : iftByteA; break;
            case iftNumber: f.FieldType = f.Scale != 0 ? iftNumeric : iftInteger; break;
            default: break;
        }
        if (!IsNumericType(f.FieldType)) f.Precision = f.Scale = 0;
        // seconds keep PostgreSQL's six digits
        if (f.FieldType == iftTime || f.FieldType == iftTimeStamp || f.FieldType == iftTimeTZ ||
            f.FieldType == iftTimeStampTZ || f.FieldType == iftInterval)
            f.Precision = 6;
        const std::string u = UpperCase(Trim(f.DefaultValue));
        if (u == "CURRENT_TIMESTAMP" || u == "'NOW'") f.DefaultValue = "current_timestamp";
        if (u == "CURRENT_DATE" || u == "'TODAY'") f.DefaultValue = "current_date";
    };
    for (TDmnData* d : ObjectsOf<TDmnData>(m.Domains)) {
        d->SetObjName(rule(d->GetObjName()));
        if (d->TypeField) type(*d->TypeField);
    }
    for (TTblData* tb : ObjectsOf<TTblData>(m.Tables)) {
        if (plain(tb->GetObjName())) {
            tb->SetObjName(LowerCase(tb->GetObjName()));
            if (tb->GetSchema().empty()) tb->SetSchema("public");
        }
        for (auto& c : tb->Columns) {
            // another engine's generator is no sequence of PostgreSQL's: the server names its own
            c->Generator = std::make_unique<TGnrData>(&m);
            c->SetObjName(rule(c->GetObjName()));
            c->TableName = rule(c->TableName);
            c->DomainName = rule(c->DomainName);
            type(*c);
        }
    }
    for (TIdxData* x : ObjectsOf<TIdxData>(m.Indices)) {
        x->SetObjName(rule(x->GetObjName()));
        x->TableName = rule(x->TableName);
        for (auto& f : x->Fields) f = rule(f);
        x->Descending = false;
    }
    for (TCtrData* c : ObjectsOf<TCtrData>(m.Constraints)) {
        if (c->GetSchema().empty()) c->SetSchema("public");
        if (plain(c->GetObjName())) c->SetObjName(LowerCase(c->GetObjName()));
        if (plain(c->TblName)) c->TblName = LowerCase(c->TblName);
        if (plain(c->RefTblName)) c->RefTblName = LowerCase(c->RefTblName);
        for (auto& f : c->Fields) f = rule(f);
        for (auto& f : c->RefFields) f = rule(f);
    }
}

}  // namespace qx::dbc
