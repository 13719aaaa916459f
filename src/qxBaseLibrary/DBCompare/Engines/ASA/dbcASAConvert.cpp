// A master model of another engine rewritten into SQL Anywhere: every object
// owned by DBA, types SQL Anywhere has.
#include "dbcConvert.h"
#include "dbcEngine.h"

namespace qx::dbc {

using namespace convert;

// Rewrites the master model in place. Owners are set before the lists are rekeyed at the end,
// because the new keys contain the owner.
void ConvertToSybaseDb(TDBComparer& cmp) {
    TCustomObjs& m = *cmp.GetMObjs();
    m.SetDatabaseType(dbSybaseASA);
    cmp.DoLogNextLine("Convert master-database to Sybase-database...");
    cmp.NarrowCompareObjects(Bits({coFunction, coGenerator, coException, coView, coProcedure, coTrigger, coGrant}));
    // The blob case must run before the clearing below, since it reads CharSet: subtype 1 in
    // UNICODE_FSS becomes iftNText, subtype 1 in another set iftLongVarchar, and other subtypes
    // iftLongBinary. Precision and scale are judged last, by the new type.
    auto type = [](TFldData& f) {
        switch (f.FieldType) {
            case iftDoublePrecision: f.FieldType = iftDouble; break;
            case iftBlob:
                f.FieldType = f.SubType == 1 ? (UpperCase(f.CharSet) == "UNICODE_FSS" ? iftNText : iftLongVarchar)
                                             : iftLongBinary;
                break;
            default: break;
        }
        f.Description.clear();
        f.CharSet.clear();
        f.Collation.clear();
        f.Body.clear();
        if (!IsNumericType(f.FieldType)) f.Precision = f.Scale = 0;
    };
    for (TDmnData* d : ObjectsOf<TDmnData>(m.Domains)) {
        d->OwnerName = "DBA";
        if (!d->TypeField) continue;
        type(*d->TypeField);
        // Built from the converted field, so it has to follow the type call.
        d->TypeText = DomainTypeText(*d->TypeField);
    }
    for (TTblData* tb : ObjectsOf<TTblData>(m.Tables)) {
        tb->OwnerName = "DBA";
        for (auto& c : tb->Columns) type(*c);
    }
    for (TIdxData* x : ObjectsOf<TIdxData>(m.Indices)) {
        x->OwnerName = "DBA";
        x->Descending = false;
    }
    for (TCtrData* c : ObjectsOf<TCtrData>(m.Constraints)) {
        c->OwnerName = "DBA";
        if (c->CtType == ctPKey) c->Clustered = true;
        if (c->CtType == ctFKey) {
            c->RefOwner = "DBA";
            ReduceFkRules(*c);
            // The name is saved as the role before it is cleared; the other order would lose it.
            c->FKeyRole = c->GetObjName();
            c->SetObjName({});
        }
        // Columns of a unique constraint are made not null and listed in table order: for a table
        // (A, B, C), unique (C, A) becomes (A, C).
        if (c->CtType == ctUnique) {
            TTblData* tb = FindTable(m, c->TblName);
            if (!tb) continue;
            TStrings ordered;
            for (auto& col : tb->Columns)
                if (std::find(c->Fields.begin(), c->Fields.end(), col->GetObjName()) != c->Fields.end()) {
                    col->Nullable = false;
                    ordered.push_back(col->GetObjName());
                }
            // If a field matched no table column, the counts differ and the original list is kept,
            // so no field drops out.
            if (ordered.size() == c->Fields.size()) c->Fields = ordered;
        }
    }
    // ASA tables, views, procedures and triggers are filed under owner "." name
    for (TObjList* l : {&m.Tables, &m.Views, &m.Procedures, &m.Triggers})
        l->Rekey([](const TDbObj& o) { return o.ObjKeyDef(); });
}

}  // namespace qx::dbc
