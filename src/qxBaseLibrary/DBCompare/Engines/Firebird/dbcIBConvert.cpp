// A master model of another engine rewritten into Firebird or InterBase: names
// cut to 31 characters without a schema, types and defaults Firebird has.
#include "dbcConvert.h"
#include "dbcEngine.h"
#include "dbcIBOptions.h"

namespace qx::dbc {

using namespace convert;

// Gives the default to write for the target, or an empty text when the field must lose it. Outer
// parentheses go first, so "(getdate())" is recognised as GETDATE(). The other values come back
// unchanged apart from those parentheses.
std::string TDBComparer::ConvertIBDefault(const std::string& value) const {
    const std::string s = StripParens(value);
    const std::string u = UpperCase(Trim(s));
    if (u == "GETDATE()") {
        // GETDATE() has a time of day: the current time stamp, not the date.
        const TCustomObjs* t = GetTObjs();
        // Without a target model the newer server is assumed, which gives CURRENT_TIMESTAMP;
        // InterBase 4 and 5 get the 'NOW' literal instead.
        const TIBSQLServerVersionType v = t ? IBOptions(t->ServerOptions).GetServerVersion() : st_FireBird_2x;
        return v == st_InterBase_4x || v == st_InterBase_5x ? "'NOW'" : "CURRENT_TIMESTAMP";
    }
    // The empty result removes the default, as the callers store whatever comes back.
    if (u == "NEWID()") return {};
    return s;
}

// Rewrites the master model in place; the target model only supplies the server version. Tables
// are renamed before constraints are handled, because default constraints look their table up
// under its converted name.
void ConvertToIB_Db(TDBComparer& cmp) {
    TCustomObjs& m = *cmp.GetMObjs();
    TCustomObjs& t = *cmp.GetTObjs();
    cmp.DoLogNextLine("Convert master-database to IB/FB-database...");
    cmp.NarrowCompareObjects(Bits({coFunction, coView, coProcedure, coTrigger, coGrant, coDefault, coCtrDefault}));
    const std::string national = IBOptions(t.ServerOptions).GetServerVersion() == st_FireBird_2x ? "UTF8" : "UNICODE_FSS";
    // Read before any change, since the last step switches the model's database type to InterBase.
    const bool unboundedTypes = EngineDescriptor(m.GetDatabaseType()).UnboundedVarchar;
    auto name = [](TDbObj& o) {
        o.SetObjName(CutName(o.GetObjName(), 31));
        o.SetSchema({});
    };
    // Replaces the type of one field. N-types lose their mark here, so callers remember
    // iftNVarChar beforehand and set the national character set afterwards.
    auto column = [&](TFldData& f) {
        switch (f.FieldType) {
            case iftTinyInt: case iftBoolean: f.FieldType = iftSmallInt; break;
            case iftBit:
                f.FieldType = iftSmallInt;
                // A bit becomes SMALLINT, so a default such as (1) stays while one that is no
                // integer is dropped.
                if (!f.DefaultValue.empty() && !IsInteger(StripParens(f.DefaultValue))) f.DefaultValue.clear();
                break;
            case iftReal: f.FieldType = iftFloat; break;
            case iftDouble: f.FieldType = iftDoublePrecision; break;
            case iftVarchar: case iftNVarChar:
                // A length of -1 stands for an unbounded text where the source engine has such
                // types; it becomes a text BLOB with its length reset to 0.
                if (f.CharLength == -1 && unboundedTypes) {
                    f.FieldType = iftBlob;
                    f.SubType = 1;
                    f.CharLength = 0;
                } else {
                    f.FieldType = iftVarchar;
                }
                break;
            case iftNChar: f.FieldType = iftChar; f.CharSet = national; break;
            case iftText: f.FieldType = iftBlob; f.SubType = 1; break;
            case iftNText: case iftXml: f.FieldType = iftBlob; f.SubType = 1; f.CharSet = national; break;
            case iftDateTime: f.FieldType = iftTimeStamp; break;
            case iftMoney: f.FieldType = iftNumeric; f.Precision = 18; f.Scale = 4; break;
            case iftSmallMoney: f.FieldType = iftNumeric; f.Precision = 9; f.Scale = 4; break;
            case iftVarBinary: case iftImage: f.FieldType = iftBlob; break;
            case iftUniqueIdent: f.FieldType = iftVarchar; f.CharLength = 38; break;
            default: break;
        }
        if (!f.DefaultValue.empty()) f.DefaultValue = cmp.ConvertIBDefault(f.DefaultValue);
        f.Collation.clear();
    };
    for (TDmnData* d : ObjectsOf<TDmnData>(m.Domains)) {
        name(*d);
        if (!d->TypeField) continue;
        const bool nchar = d->TypeField->FieldType == iftNVarChar;
        column(*d->TypeField);
        if (nchar) d->TypeField->CharSet = national;
        if (d->GetXmlSchemaCollection()) d->TypeField->FieldType = iftBlob;
        d->TypeField->SubType = 1;
    }
    for (TTblData* tb : ObjectsOf<TTblData>(m.Tables)) {
        name(*tb);
        for (auto& c : tb->Columns) {
            // SYSNAME is spelled out as VARCHAR(256) and its domain name cleared, so the column no
            // longer refers to a type of the source engine.
            if (unboundedTypes && (UpperCase(c->DomainName) == "SYSNAME" || c->FieldType == iftSysName)) {
                c->FieldType = iftVarchar;
                c->CharLength = 256;
                c->CharSet = national;
                c->DomainName.clear();
            }
            const bool nchar = c->FieldType == iftNVarChar;
            column(*c);
            if (nchar) c->CharSet = national;
            // Taken after the table was renamed, so that column and table agree on the cut name.
            c->TableName = tb->GetObjName();
        }
    }
    for (TIdxData* x : ObjectsOf<TIdxData>(m.Indices)) {
        name(*x);
        // Cut by the same rule as the table's own name, or the index would no longer find its
        // table.
        x->TableName = CutName(x->TableName, 31);
    }
    for (TCtrData* c : ObjectsOf<TCtrData>(m.Constraints)) {
        name(*c);
        c->SysName = CutName(c->SysName, 31);
        c->TblName = CutName(c->TblName, 31);
        c->RefTblName = CutName(c->RefTblName, 31);
        c->RefSchema.clear();
        // A default constraint is moved onto its column: the body is converted and stored as the
        // field's default, and the constraint is marked as created.
        if (c->CtType == ctDefault && !c->Fields.empty()) {
            // Found under its converted name: the schema is gone.
            TTblData* tb = FindTable(m, c->TblName);
            if (TFldData* f = tb ? FindField(tb->Columns, c->Fields.front()) : nullptr)
                f->DefaultValue = cmp.ConvertIBDefault(c->Body);
            c->SetObjCreated(true);
        }
    }
    m.SetDatabaseType(dbInterBase);
}

}  // namespace qx::dbc
