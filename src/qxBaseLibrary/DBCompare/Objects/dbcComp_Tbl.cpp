/*
 * Compares the tables of a master model with those of a target and writes the script steps that
 * turn the second into the first, along with steps for schemas and publications. RefObj links an
 * object to its twin on the other side, and CompareTables turns those links into InTarget, created
 * and IsEqual flags. CheckLeftOutForms and KeepTargetTablesWithRows adjust flags so that the
 * create, alter and drop steps pass over what must stay. Both have to run before those steps, and
 * CheckLeftOutForms after CompareTables, which would overwrite IsEqual. ScriptWriter supplies
 * engine-dependent SQL, and TTargetSession asks the target about its rows.
 */
#include "dbcComp_Tbl.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "dbcCompColumn.h"
#include "dbcComp_Ctr.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Viw.h"
#include "dbcDBComparer.h"
#include "dbcKinds.h"
#include "dbcScriptWriter.h"
#include "dbcSQL_Exec.h"

namespace qx::dbc {

namespace {

// TTblData::TypeDef cuts a trailing comma plus this line end by a fixed count of three characters,
// so a change of length here has to be matched there.
const char* const CRLF = "\r\n";

bool IsCharType(TDBFieldType t) { return t == iftVarchar || t == iftChar || t == iftNChar || t == iftCstring; }

}  // namespace

// A field without an owner counts as outside a procedure.
bool InProcedure(const TFldData& f) { return f.OwnerObj && f.OwnerObj->KindCode == kcProcedure; }

std::string Paren(int n) { return std::string("(") + std::to_string(n) + ")"; }

// "(p)" or "(p,s)".
std::string PrecScale(const TFldData& f) {
    // Precision 10 with scale 2 gives "(10,2)", while scale 0 gives "(10)".
    if (f.Scale != 0) return "(" + std::to_string(f.Precision) + "," + std::to_string(f.Scale) + ")";
    return Paren(f.Precision);
}

// Matches the name exactly, letter case included, and returns null when nothing matches. The list
// keeps ownership of the field returned.
TFldData* FindField(const TFieldList& list, const std::string& name) {
    for (const auto& f : list)
        if (f->GetObjName() == name) return f.get();
    return nullptr;
}

// The enum value is the index into the table, so a new type needs its name at the very same
// position. Values from iftDomain on have no fixed name and give an empty string.
std::string FieldTypeName(TDBFieldType type) {
    static const char* const names[] = {
        "? DataType", "INTEGER", "BIGINT", "FLOAT", "DOUBLE PRECISION", "FLOAT4", "FLOAT8", "TINYINT", "REAL",
        "DOUBLE", "NUMBER", "LONG", "LONG RAW", "VARCHAR", "CHAR", "LONG VARCHAR", "VARCHAR2", "DATE", "TIME",
        "TIMESTAMP", "TIME", "TIMESTAMP", "SMALLDATETIME", "GRAPHIC", "VARGRAPHIC", "Geometry", "Point", "Curve",
        "LineString", "Surface", "Polygon", "GeometryCollection", "MultiPoint", "MultiCurve", "MultiLineString",
        "MultiSurface", "MultiPolygon", "BLOB", "CLOB", "DBCLOB", "BINARY", "LONG BINARY", "NUMERIC", "DECIMAL",
        "TEXT", "NCHAR", "NVARCHAR", "NVARCHAR2", "NTEXT", "NCLOB", "SMALLINT", "QUAD", "CSTRING", "NATIONAL CHAR",
        "RAW", "ROWID", "UROWID", "MEDIUMINT", "YEAR", "DATETIME", "TINYBLOB", "MEDIUMBLOB", "LONGBLOB", "TINYTEXT",
        "MEDIUMTEXT", "LONGTEXT", "ENUM", "SET", "BIT", "VARBIT", "MONEY", "SMALLMONEY", "GUID", "VARBINARY",
        "IMAGE", "BFILE", "UNIQUEIDENTIFIER", "SYSNAME", "SQL_VARIANT", "CURSOR", "CURSOR VARYING", "TABLE", "XML",
        "INTERVAL YEAR TO MONTH", "INTERVAL DAY TO SECOND", "SERIAL", "BIGSERIAL", "BYTEA", "INTERVAL", "INT2",
        "INT4", "INT8", "OID", "BOOLEAN", "DATETIME2", "HIERARCHYID", "GEOGRAPHY", "UNICHAR", "UNIVARCHAR", "UNITEXT",
        "BIGDATETIME", "BIGTIME", "BINARY_FLOAT", "BINARY_DOUBLE"};
    // Stops the build when the number of names and the enum drift apart. It checks the count
    // alone, so two swapped names would still compile.
    static_assert(sizeof(names) / sizeof(names[0]) == iftDomain);
    return type < iftDomain ? names[type] : std::string();
}

// The lookup ignores letter case and the first match wins. "TIME" stands at positions 18 and 20 of
// the names, so "time" comes back as type 18. A name not in the table gives iftUnknown.
TDBFieldType FieldTypeByName(const std::string& name) {
    const std::string u = UpperCase(name);
    for (int i = 0; i < iftDomain; ++i)
        if (FieldTypeName(TDBFieldType(i)) == u) return TDBFieldType(i);
    return iftUnknown;
}

// ---------------------------------------------------------------- TSchData

std::string TSchData::Def() const { return ScriptWriter(GetDatabaseType()).SchemaCreate(*this); }

// The statement has no CASCADE, so on engines that refuse to drop a schema with objects in it the
// schema must be empty by then.
std::string TSchData::DropDef() const { return "DROP SCHEMA " + QuoteIdent(GetObjName()); }

// ---------------------------------------------------------------- TFldData

TFldData::TFldData(TCustomObjs* objs) : TDbObj(objs), Generator(std::make_unique<TGnrData>(objs)) {
    KindCode = kcField;
}

TFldData::~TFldData() = default;

// Null when the field belongs to something other than a table, such as a procedure, or has no
// owner; callers test for that.
TTblData* TFldData::ParentTable() const { return dynamic_cast<TTblData*>(OwnerObj); }

// Turns a default kept in double quotes into an SQL string literal: "abc" with its double quotes
// becomes 'abc'. The size test keeps a lone double quote out of the first branch, where size minus
// 2 would wrap around; that one becomes an empty literal instead. Any other default is returned as
// it stands.
std::string TFldData::GetDefValue() const {
    if (DefaultValue.size() >= 2 && DefaultValue.front() == '"' && DefaultValue.back() == '"')
        return QuotedStr(DefaultValue.substr(1, DefaultValue.size() - 2));
    if (DefaultValue == "\"") return "''";
    return DefaultValue;
}

// Takes over the type alone. Nullability, default, position and description are left to Assign, so
// a caller can change a field's type without touching them.
void TFldData::AssignDataType(const TFldData& s) {
    FieldType = s.FieldType;
    BaseType = s.BaseType;
    FieldLength = s.FieldLength;
    CharLength = s.CharLength;
    Precision = s.Precision;
    Scale = s.Scale;
    DomainName = s.DomainName;
    CharSet = s.CharSet;
    CharSetId = s.CharSetId;
    Body = s.Body;
    Collation = s.Collation;
    CollationId = s.CollationId;
    SubType = s.SubType;
    SubTypeName = s.SubTypeName;
    SegmentSize = s.SegmentSize;
    TypeOf = s.TypeOf;
    Unsigned = s.Unsigned;
    LengthInChars = s.LengthInChars;
    WithTimeZone = s.WithTimeZone;
    WithLocalTimeZone = s.WithLocalTimeZone;
}

// Copies the type and the attributes of another field but not its owner or TableName, so the copy
// stays attached where it was.
void TFldData::Assign(const TFldData& s) {
    SetObjName(s.GetObjName());
    AssignDataType(s);
    Nullable = s.Nullable;
    Position = s.Position;
    // The default is stored in its normalised form, so a double-quoted source default arrives here
    // as a quoted literal.
    DefaultValue = s.GetDefValue();
    DefaultWord = s.DefaultWord;
    InTarget = s.InTarget;
    IsEqual = s.IsEqual;
    CheckExpr = s.CheckExpr;
    Description = s.Description;
    ParamType = s.ParamType;
    ByValue = s.ByValue;
    ByDescriptor = s.ByDescriptor;
    ReturnParam = s.ReturnParam;
    SortOrder = s.SortOrder;
}

// Stores character set and collation only as far as they say something the defaults do not.
// FieldType, SubType and the computed state must be set before the call, because they decide which
// values are kept.
void TFldData::GetCharsetCollation(int charSetId, const std::string& charSet, int collationId,
                                   const std::string& collation) {
    const bool text = IsCharType(FieldType) || (FieldType == iftBlob && SubType == 1);
    if (text) {
        CharSetId = charSetId;
        CharSet = charSet;
        CollationId = collationId;
        Collation = collation;
        // A collation named like its character set is the default one and is dropped: "UTF8" with
        // collation "UTF8" keeps only the character set. This has to come before the character set
        // is cleared below, or the two names would no longer match.
        if (Collation == CharSet) {
            Collation.clear();
            CollationId = 0;
        }
        // A character set equal to the database's own is left out as well. When the database's set
        // is unknown, "NONE" takes its place as the value to leave out.
        const std::string db = Objs ? ScriptWriter(GetDatabaseType()).DatabaseCharSet(*Objs) : std::string();
        if ((!db.empty() && CharSet == db) || (db.empty() && CharSet == "NONE")) {
            CharSet.clear();
            CharSetId = 0;
        }
    } else {
        Collation.clear();
        CollationId = 0;
    }
    // A computed column takes its type from its expression, so neither value is kept, even where
    // the type is a text type.
    if (Computed()) {
        CharSet.clear();
        CharSetId = 0;
        Collation.clear();
        CollationId = 0;
    }
}

// A field that stands for a numbered parameter has no type text of its own: ReturnParam 2 gives
// "PARAMETER 2". CompareTables uses this text to decide whether two column types are equal.
std::string TFldData::FieldTypeDef() const {
    if (ReturnParam != 0) return "PARAMETER " + std::to_string(ReturnParam);
    return ScriptWriter(GetDatabaseType()).ColumnTypeText(*this);
}

std::string TFldData::TypeDef() const { return ScriptWriter(GetDatabaseType()).ColumnType(*this); }

// True only for a field of a routine whose Language is filled in; a table column or an ownerless
// field gives false.
bool TFldData::InOutFirst() const {
    auto* p = dynamic_cast<const TPrcData*>(OwnerObj);
    return p && !p->Language.empty();
}

bool TFldData::ArrayBoundsDiff(const TFldData& o) const { return ArrayBounds != o.ArrayBounds; }

std::string TFldData::Def() const { return ScriptWriter(GetDatabaseType()).ColumnDef(*this); }

std::string TFldData::CompareDef() const { return ScriptWriter(GetDatabaseType()).ColumnCompareDef(*this); }

std::string TFldData::CreateDef() const { return ScriptWriter(GetDatabaseType()).ColumnAdd(*this); }

std::string TFldData::DropDef() const {
    return ScriptWriter(GetDatabaseType()).DropColumn(*this, QuoteIdent(TableName), QuoteIdent(GetObjName()));
}

// Makes what the column needs before the column itself is written: first its domain, then, for a
// computed column, the functions its expression calls.
void TFldData::DoBeforeCreate() {
    auto logLine = [this](const char* step) {
        if (Objs && AddToLogSwitch)
            Objs->DoLogNextLine(std::string(step) + ClassName() + ": " + TableName + " / " + GetObjName());
    };
    logLine("DoBedoreCreate1 / ");
    TDbObj::DoBeforeCreate();
    logLine("DoBedoreCreate2 / ");
    // The domain is looked up in the master model by schema and name, not through a dependency
    // link. If the model lacks it or it is already made, nothing is written.
    if (FieldType == iftDomain && Objs)
        if (TCustomObjs* master = Objs->GetObjsMaster())
            if (TDbObj* d = master->Domains.Find(master->KeyOf(DomainSchema, DomainName)); d && !d->GetObjCreated()) d->CreateDependDef();
    if (Computed())
        for (auto& l : DependsOn)
            if (l->Active && l->DependObj && l->DependObj->KindCode == kcFunction) {
                // Each function is made once; when another object has already brought it in, only
                // the link is closed.
                if (!l->DependObj->GetObjCreated()) l->DependObj->CreateDependDef();
                // The dependency is settled, so later walks over the active links pass it by.
                l->Active = false;
            }
}

// Clears away whatever would stop the column from being dropped. Procedures are emptied rather
// than dropped, so they remain callable by name, while computed columns, indexes, constraints and
// publications that use the column are dropped outright. Users of other kinds keep their active
// link.
void TFldData::DoBeforeDrop() {
    TCustomSQLExec* exec = GetSQLExec();
    const std::string me = TableName + "(" + GetObjName() + ")";
    for (auto& l : UsedBy) {
        TDbObj* d = l->DependObj;
        // A link to the column itself must be skipped, or the drop would call itself.
        if (!l->Active || !d || d == this) continue;
        if (auto* p = dynamic_cast<TPrcData*>(d)) {
            // A body that is already empty is not emptied again, which avoids a second statement
            // when several columns of one table go.
            if (p->Body != p->EmptyBody()) {
                if (exec) exec->AddComment(GenComment("Empty " + p->GetObjName() + " for drop " + me));
                p->AssignEmptyBody(true);
            }
            // Closed in both cases, since an empty body no longer reads the column.
            l->Active = false;
        } else if (auto* c = dynamic_cast<TFldData*>(d); c && c->Computed()) {
            if (exec)
                exec->AddComment(GenComment("Drop " + c->TableName + "(" + c->GetObjName() + ") for drop " + me));
            c->DropDependDef();
            l->Active = false;
        } else if (d->KindCode == kcIndex || dynamic_cast<TCtrData*>(d) || d->KindCode == kcPublication) {
            d->DropDependDef();
            l->Active = false;
        }
    }
    // Views are taken from the target model, where they stand now; without a target the column's
    // own model serves.
    TCustomObjs* target = Objs ? Objs->GetObjsTarget() : nullptr;
    if (!target) target = Objs;
    // Views are found through their own DependsOn links instead of this column's UsedBy. A view
    // counts as soon as it reads the table or any column of it, not just the column being dropped.
    if (target)
        for (const auto& e : target->Views) {
            TDbObj* v = e.obj.get();
            bool uses = false;
            for (auto& l : v->DependsOn) {
                if (!l->Active || !l->DependObj) continue;
                const TDbObj* d = l->DependObj;
                const std::string owner = dynamic_cast<const TFldData*>(d) ? static_cast<const TFldData*>(d)->TableName
                                                                          : std::string();
                // A column link is matched by its TableName, and ParentTable() rules out fields
                // that belong to something other than a table, such as a procedure parameter with
                // the same TableName.
                if ((d->KindCode == kcTable && d->GetObjName() == TableName) ||
                    (!owner.empty() && owner == TableName && dynamic_cast<const TFldData*>(d)->ParentTable())) {
                    // The walk goes on after a match so that every link of the view to this table
                    // is closed before the view is dropped once below.
                    l->Active = false;
                    uses = true;
                }
            }
            if (uses) v->DropDependDef();
        }
    TDbObj::DoBeforeDrop();
}

void TFldData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    // The columns behind the dropped one move up, so the table is flagged for the position step.
    if (TTblData* t = ParentTable()) t->SetUpdFldPos(true);
}

// ---------------------------------------------------------------- TTblData

TTblData::TTblData(TCustomObjs* objs) : TDbObj(objs) {
    KindCode = kcTable;
}

TTblData::~TTblData() {
    for (auto& c : Columns) {
        try {
            c.reset();
        } catch (const std::exception& e) {
            ShowMessage("Destroy " + ClassName() + ": " + e.what());
        }
    }
}

// Appends a field that already knows its table and owner. The table owns it, and the returned
// pointer stays valid while more fields are added, because each field is its own heap object. A
// name that exists already is not checked for.
TFldData* TTblData::AddField(const std::string& name) {
    auto f = std::make_unique<TFldData>(Objs);
    f->SetObjName(name);
    f->TableName = GetObjName();
    f->OwnerObj = this;
    Columns.push_back(std::move(f));
    return Columns.back().get();
}

// Builds the table text from the column definitions, with the head, the keys and the closing
// clauses supplied by the engine's writer. With SkipComputedDef set, computed columns are left out
// so that they can be added later.
std::string TTblData::TypeDef() const {
    const TScriptWriter& w = ScriptWriter(GetDatabaseType());
    std::string r = Temporary ? "GLOBAL TEMPORARY " : "";
    r += "TABLE " + GetObjFullName() + w.TableHead(*this);
    if (!Columns.empty()) {
        std::string cols;
        for (const auto& c : Columns) {
            if (c->Computed() && SkipComputedDef) continue;
            cols += c->Def() + "," + CRLF;
        }
        // These keys go into the same list as the columns, so a non-empty result has to end in the
        // same comma and line end that follows each column.
        cols += w.TableColumnKeys(*this);
        // Cuts the last separator: "a INT,\r\n" becomes "(a INT)". If every column was skipped and
        // there are no keys, the brackets are left out too.
        if (!cols.empty()) r += "(" + cols.substr(0, cols.size() - 3) + ")";
    }
    return r + w.TableClauses(*this);
}

std::string TTblData::CreateDef() const { return ScriptWriter(GetDatabaseType()).TableCreate(*this); }

std::string TTblData::DropDef() const { return "DROP TABLE " + GetObjFullName(); }

// Works in two phases, driven by SkipComputedDef. For a table not made yet it writes the whole
// CREATE. For one already made, with the flag off, it adds the computed columns still missing. A
// made table with the flag on is left alone, which is what lets GenScriptTablCreate call this
// twice.
void TTblData::CreateDependDef() {
    if (GetObjCreated() && !SkipComputedDef) {
        bool any = false;
        for (auto& c : Columns)
            if (c->Computed() && !c->GetObjCreated() && !c->UseOfActive()) {
                c->CreateDependDef();
                any = true;
            }
        // Columns added afterwards land at the end of the table, so their positions may differ
        // from the master's.
        if (any) SetUpdFldPos(true);
    } else if (!GetObjCreated()) {
        DoBeforeCreate();
        // Asked again because the preparation makes other objects, and one of them may have
        // brought this table in through its own dependencies. Without the second look the table
        // could be written twice.
        if (!GetObjCreated()) {
            if (TCustomSQLExec* exec = GetSQLExec()) {
                exec->Add(CreateDef(), stStatement, GetObjName(), dboTable, odbCreate);
                const TScriptWriter& w = ScriptWriter(GetDatabaseType());
                // Some engines need further statements for a column once the table exists. They
                // follow the CREATE directly and leave out computed columns that are not in it
                // yet.
                for (const auto& c : Columns)
                    if (!c->Computed() || !SkipComputedDef)
                        for (const auto& st : w.AfterColumnMade(*c, true))
                            exec->Add(st, stStatement, c->GetObjName(), dboField, odbAlter, GetObjName());
                exec->AddComment(CRLF);
            }
            // Set even without a script to write to, so that other objects' dependency walks see
            // the table as made.
            SetObjCreated(true);
            DoAfterCreate();
        }
    }
}

// Prepares the CREATE: routines first, then the columns' flags.
void TTblData::DoBeforeCreate() {
    if (Objs && AddToLogSwitch) Objs->DoLogNextLine(ClassName() + ": " + GetObjName());
    // a routine a column's default calls is made first (where routines are made whole)
    if (ScriptWriter(GetDatabaseType()).RoutineCreatedWhole()) CreateRoutinesUsedBy(*this);
    // The CREATE brings these columns along. Marking them now keeps GenScriptTblFldCreate from
    // adding them again; computed columns that are skipped stay unmarked and are added later.
    for (auto& c : Columns)
        if (!c->Computed() || !SkipComputedDef) c->SetObjCreated(true);
    // Runs after all columns are marked. The computed columns go into the CREATE as well, so the
    // functions they call must be made first.
    if (!SkipComputedDef)
        for (auto& c : Columns)
            if (c->Computed()) c->DoBeforeCreate();
}

// Removes what hangs on the table before the table goes. Where the engine's DROP TABLE takes keys
// and indexes with it, these are only marked as gone; elsewhere each gets its own drop.
void TTblData::DoBeforeDrop() {
    // the table's own keys and indexes go with it where DROP TABLE takes them
    const bool whole = ScriptWriter(GetDatabaseType()).DropsTableWhole();
    TCustomObjs* target = Objs ? Objs->GetObjsTarget() : nullptr;
    if (!target) target = Objs;
    if (target) {
        // Collected first and dropped afterwards, so no drop runs while the model's lists are
        // being walked. Triggers are matched by owner and must still exist, indexes by table name.
        std::vector<TDbObj*> triggers, indices;
        for (const auto& e : target->Triggers)
            if (auto* t = dynamic_cast<TTrgData*>(e.obj.get()); t && t->OwnObj == this && t->GetObjCreated())
                triggers.push_back(t);
        for (const auto& e : target->Indices)
            if (auto* i = dynamic_cast<TIdxData*>(e.obj.get()); i && i->TableName == GetObjName()) indices.push_back(i);
        for (TDbObj* t : triggers) t->DropDependDef();
        for (TDbObj* i : indices)
            if (whole) i->SetObjCreated(false);
            else i->DropDependDef();
    }
    for (auto& l : UsedBy) {
        TDbObj* d = l->DependObj;
        if (!d) continue;
        // A link of the table to itself needs no drop, and following it would lead back here. It
        // is closed even if it was active.
        if (d == this) {
            l->Active = false;
        } else if (!l->Active) {
            continue;
        } else if (auto* c = dynamic_cast<TCtrData*>(d)) {
            // Only the table's own constraints vanish with it. One that belongs to another table,
            // such as a foreign key pointing here, would block the drop and therefore gets its own
            // statement on every engine.
            if (whole && c->TblName == GetObjName()) c->SetObjCreated(false);
            else d->DropDependDef();
            l->Active = false;
        } else if (auto* c = dynamic_cast<TFldData*>(d); c && c->Computed()) {
            c->DropDependDef();
        } else if (d->KindCode == kcPublication) {
            d->DropDependDef();
            l->Active = false;
        }
    }
    // Computed columns get their drop preparation here without a drop of their own, so that
    // procedures and views using them are dealt with before the table goes.
    for (auto& c : Columns)
        if (c->Computed() && c->GetObjCreated()) c->DoBeforeDrop();
    TDbObj::DoBeforeDrop();
}

// Flags the table for the column position step and marks its twin as well, so the need shows in
// both models.
void TTblData::SetUpdFldPos(bool value) {
    UpdFldPos = value;
    if (auto* twin = dynamic_cast<TTblData*>(RefObj)) twin->UpdFldPos = true;
}

// Marks the views that read this table for re-creation. A view may be linked to the table itself
// or only to one of its columns, so both sets of links are walked. Inactive links count too.
void TTblData::SetViewsReCreateFlag() {
    auto mark = [](const std::vector<std::unique_ptr<TDependObj>>& links) {
        for (const auto& l : links)
            if (auto* v = dynamic_cast<TViwData*>(l->DependObj)) v->SetReCreate(true);
    };
    mark(UsedBy);
    for (const auto& c : Columns) mark(c->UsedBy);
}

bool TTblData::HasIdentity() const {
    return std::any_of(Columns.begin(), Columns.end(), [](const auto& c) { return c->Identity; });
}

bool TTblData::HasComputedColumns() const {
    return std::any_of(Columns.begin(), Columns.end(), [](const auto& c) { return c->Computed(); });
}

// Adds the computed columns that are still missing; those already made are passed by, so a
// repeated call writes nothing more for them.
void TTblData::CreateComputedFields() {
    for (auto& c : Columns)
        if (c->Computed() && !c->GetObjCreated()) c->CreateDependDef();
}

// ---------------------------------------------------------------- publications

TPblArtData* TPblData::AddArticle(const std::string& owner, const std::string& table) {
    auto a = std::make_unique<TPblArtData>();
    a->Publication = this;
    a->TblOwner = owner;
    a->TblName = table;
    const std::string key = owner + "." + table;
    // Inserts before the first greater key, which keeps the list sorted by owner and table:
    // "dbo.B" lands between "dbo.A" and "dbo.C". The order therefore does not depend on the order
    // of loading, and an equal key goes behind the one already there.
    auto pos = std::find_if(Articles.begin(), Articles.end(),
                            [&key](const auto& x) { return x->TblOwner + "." + x->TblName > key; });
    return Articles.insert(pos, std::move(a))->get();
}

// A publication can name only tables and columns that exist, so those it depends on and that are
// not made yet are created first. Other kinds of dependency are not handled here.
void TPblData::DoBeforeCreate() {
    TDbObj::DoBeforeCreate();
    for (auto& l : DependsOn)
        if (TDbObj* d = l->DependObj; d && !d->GetObjCreated() && (d->KindCode == kcTable || d->KindCode == kcField))
            d->CreateDependDef();
}

// ---------------------------------------------------------------- steps

namespace {

// The target model's engine decides which SQL is written; the comparer's own setting counts only
// when there is no target model.
TDatabaseType Engine(const TCustomDBComparer& cmp) {
    if (TCustomObjs* t = cmp.GetTObjs()) return t->GetDatabaseType();
    return cmp.DatabaseType;
}

bool Compares(const TCustomDBComparer& cmp, TCmpObjType t) { return InCmpSet(cmp.GetCompareObjects(), t); }

template <class T>
std::vector<T*> ListOf(TCustomObjs* m, TObjList TCustomObjs::*list) {
    // The result is a snapshot of pointers, so callers may create or drop objects in their loops
    // without walking the live list. The model still owns the objects. A missing model gives an
    // empty list, which is why callers do not test for one, and entries of another type are left
    // out.
    std::vector<T*> r;
    if (!m) return r;
    for (const auto& e : m->*list)
        if (auto* o = dynamic_cast<T*>(e.obj.get())) r.push_back(o);
    return r;
}

// Compares the normalised defaults, so a default in double quotes equals the same one written as a
// literal.
bool SameDefault(const TFldData& a, const TFldData& b) { return a.GetDefValue() == b.GetDefValue(); }

// Table drop and create around a change of the temporary flag: the old table
// goes with its dependants (which the later steps create again).
void ForceDrop(TTblData* t) {
    if (!t->GetObjCreated()) return;
    t->DoBeforeDrop();
    // Asked again because the preparation may already have dropped the table through one of its
    // dependants.
    if (t->GetObjCreated()) {
        // The columns go with the table, so their flags must not claim that they still exist.
        for (auto& f : t->Columns) f->SetObjCreated(false);
        if (TCustomSQLExec* exec = t->GetSQLExec())
            exec->Add(t->DropDef(), stStatement, t->GetObjName(), dboTable, odbDrop);
        t->SetObjCreated(false);
    }
    t->DoAfterDrop();
}

}  // namespace

// Sets the flags the later steps work by, for each master table that has a twin. RefObj must be
// linked beforehand; a table without a twin keeps its flags and is left for GenScriptTablCreate.
// Columns that only the target has do not touch IsEqual, because GenScriptTablDrop looks for them
// itself.
void CompareTables(TCustomDBComparer& cmp) {
    const TDatabaseType e = Engine(cmp);
    for (TTblData* m : ListOf<TTblData>(cmp.GetMObjs(), &TCustomObjs::Tables)) {
        auto* t = dynamic_cast<TTblData*>(m->RefObj);
        if (!t) continue;
        m->InTarget = true;
        m->SetObjCreated(true);
        m->IsEqual = m->Description == t->Description;
        if (!ScriptWriter(e).SameTableOptions(*m, *t)) m->IsEqual = false;
        for (auto& mc : m->Columns) {
            TFldData* tc = FindField(t->Columns, mc->GetObjName());
            // The column's created flag is left alone here, and that is how GenScriptTblFldCreate
            // later recognises it as one to add.
            if (!tc) {
                m->IsEqual = false;
                continue;
            }
            mc->InTarget = true;
            mc->SetObjCreated(true);
            tc->SetObjCreated(true);
            // Each side learns the other's position, so a moved column can be seen from either
            // model.
            mc->TwinPosition = tc->Position;
            tc->TwinPosition = mc->Position;
            // The cases go from the most specific to the general one. If either column is
            // computed, the expression decides; if both use a domain, the domain name does;
            // otherwise type, length, nullability, domain and default must all agree.
            if (mc->Computed() || tc->Computed())
                mc->IsEqual = mc->Body == tc->Body;
            else if (mc->FieldType == iftDomain && tc->FieldType == iftDomain)
                mc->IsEqual = mc->DomainName == tc->DomainName;
            else
                mc->IsEqual = mc->FieldTypeDef() == tc->FieldTypeDef() && mc->FieldLength == tc->FieldLength &&
                              mc->Nullable == tc->Nullable && mc->DomainName == tc->DomainName && SameDefault(*mc, *tc);
            if (!mc->IsEqual) m->IsEqual = false;
        }
    }
}

// Notes on both tables that they are tied by inheritance. This fills LeftOutForm, which makes
// CheckLeftOutForms refuse changes to either of them.
void MarkInheritance(TTblData& child, TTblData& parent) {
    const auto add = [](TTblData& t, const TTblData& kin) {
        const std::string name = TableCaption(kin);
        // The first relative gives "kept in an inheritance (s.a)". A second is inserted before the
        // closing bracket, giving "(s.a, s.b)", so the text has to go on ending in that bracket. A
        // name already in the text is not added again.
        if (t.LeftOutForm.empty()) t.LeftOutForm = "kept in an inheritance (" + name + ")";
        else if (t.LeftOutForm.find(name) == std::string::npos) t.LeftOutForm.insert(t.LeftOutForm.size() - 1, ", " + name);
    };
    add(child, parent);
    add(parent, child);
}

std::string TableCaption(const std::string& schema, const std::string& name) {
    return schema.empty() ? name : schema + "." + name;
}

std::string TableCaption(const TDbObj& t) { return TableCaption(t.GetSchema(), t.GetObjName()); }

namespace {

// Whether the target table t differs from the master's m in anything the table steps write
// but its comment.
bool TableChanged(const TTblData& m, const TTblData& t) {
    // With equal column counts, finding every master column in the target below also proves that
    // the target has none of its own.
    if (m.Columns.size() != t.Columns.size() || !ScriptWriter(m.GetDatabaseType()).SameTableOptions(m, t)) return true;
    if (m.LeftOutForm != t.LeftOutForm || m.PartitionColumns != t.PartitionColumns || m.Partitions != t.Partitions)
        return true;
    for (const auto& c : m.Columns) {
        const TFldData* tc = FindField(t.Columns, c->GetObjName());
        if (!tc || tc->CompareDef() != c->CompareDef()) return true;
    }
    return false;
}

}  // namespace

namespace {

// A refused object stays as the target has it: the master's is taken as made.
void RefuseUnchanged(TCustomDBComparer& cmp, TDbObj* o) {
    // The mark goes on either side, but only a master object is also flagged as made. That keeps
    // create steps from writing it, while a target object keeps the flag it had.
    o->Refused = true;
    if (o->Objs == cmp.GetMObjs()) o->SetObjCreated(true);
}

// What belongs to a table whose changes are refused stays as the target has it too: its
// keys, checks, indexes and triggers, on either side.
void RefuseWhatBelongsTo(TCustomDBComparer& cmp, const std::string& schema, const std::string& name) {
    // Both models are walked because an object may exist on one side alone: the master's would be
    // created, the target's dropped. Name and schema must both match, so a table of the same name
    // in another schema is not affected.
    for (TCustomObjs* model : {cmp.GetMObjs(), cmp.GetTObjs()}) {
        for (TCtrData* c : ListOf<TCtrData>(model, &TCustomObjs::Constraints))
            if (c->TblName == name && c->GetSchema() == schema) RefuseUnchanged(cmp, c);
        for (TIdxData* x : ListOf<TIdxData>(model, &TCustomObjs::Indices))
            if (x->TableName == name && x->GetSchema() == schema) RefuseUnchanged(cmp, x);
        for (TTrgData* g : ListOf<TTrgData>(model, &TCustomObjs::Triggers))
            if (g->OwnName == name && g->GetSchema() == schema) RefuseUnchanged(cmp, g);
    }
}

// The table stays as it stands: nothing is made, added, altered or dropped, nor its keys,
// checks, indexes and triggers.
void LeaveAsItStands(TCustomDBComparer& cmp, TTblData& m, TTblData* t) {
    // Each flag switches off one step: the created flag stops GenScriptTablCreate, IsEqual stops
    // GenScriptTablAlter, and the columns' flags stop GenScriptTblFldCreate. All of them are
    // needed to keep the table untouched.
    m.SetObjCreated(true);
    m.IsEqual = true;
    m.ReCreated = true;
    m.Refused = true;
    for (auto& c : m.Columns) c->SetObjCreated(true);
    if (t) {
        t->Refused = true;
        // GenScriptTablDrop drops target-only columns that are flagged as existing. Clearing the
        // flag takes them out of its reach.
        for (auto& c : t->Columns)
            if (!FindField(m.Columns, c->GetObjName())) c->SetObjCreated(false);
    }
    RefuseWhatBelongsTo(cmp, m.GetSchema(), m.GetObjName());
}

}  // namespace

// Looks for changes that cannot be carried out and takes them out of the run before any step is
// written. It goes through routines, domains, tables, then keys and checks, and finally target
// tables due to be dropped. A refusal is reported through refuse() and takes effect only through
// the flags set next to it.
void CheckLeftOutForms(TCustomDBComparer& cmp) {
    const TScriptWriter& w = ScriptWriter(Engine(cmp));
    // one session with the target's server for every question below
    TTargetSession session(cmp.GetSQLExec());
    // Reports the reason three ways: as a message tied to the object, as an error to the user, and
    // in the log. It changes no flags, so the caller has to do that.
    auto refuse = [&](TDbObj* about, const std::string& text) {
        cmp.MsgManager.AddMsg(text, mt_Err, about);
        cmp.DoErrorMessage(text);
        cmp.DoLogNextLine("Error: " + text);
    };
    const bool tables = Compares(cmp, coTable);
    // a routine the engine would refuse to change stays as it is, with what uses it
    if (Compares(cmp, coProcedure) || Compares(cmp, coFunction))
        for (TPrcData* M : ListOf<TPrcData>(cmp.GetMObjs(), &TCustomObjs::Procedures))
            if (auto* T = dynamic_cast<TPrcData*>(M->RefObj))
                if (const std::string why = w.RoutineChangeRefused(cmp, *M, *T); !why.empty()) {
                    refuse(M, "Cannot be done: " + why + ": the changes of " +
                                  (M->IsFunction ? "function " : "procedure ") + TableCaption(*M) + " are not written.");
                    // Both sides are marked, so neither the master's version is written nor the
                    // target's one treated as changed.
                    RefuseUnchanged(cmp, M);
                    RefuseUnchanged(cmp, T);
                }
    // a domain that the rows of a column of it keep from becoming NOT NULL stays as it is
    if (Compares(cmp, coDomain))
        for (TDmnData* M : ListOf<TDmnData>(cmp.GetMObjs(), &TCustomObjs::Domains))
            if (auto* T = dynamic_cast<TDmnData*>(M->RefObj))
                if (const std::string why = DomainNullsRefused(cmp, *M, *T); !why.empty()) {
                    refuse(M, "Cannot be done: " + why + ": the changes of domain " + TableCaption(*M) +
                                  " are not written.");
                    RefuseUnchanged(cmp, M);
                    RefuseUnchanged(cmp, T);
                }
    for (TTblData* m : ListOf<TTblData>(cmp.GetMObjs(), &TCustomObjs::Tables)) {
        auto* t = dynamic_cast<TTblData*>(m->RefObj);
        // The master's form takes precedence and the target's is used only when the master's is
        // empty. A table with such a form on just one side is therefore caught as well.
        const std::string& form = !m->LeftOutForm.empty() ? m->LeftOutForm : t ? t->LeftOutForm : m->LeftOutForm;
        const std::string name = TableCaption(*m);
        if (tables && !form.empty()) {
            // A left-out form does no harm while nothing would be written for the table, so an
            // unchanged one passes without a message.
            if (t && !TableChanged(*m, *t)) continue;
            refuse(m, "Cannot be done: table " + name + " is " + form +
                          ", a form the comparer leaves out: its changes are not written.");
        } else if (std::string why; tables && (!(why = w.TableChangeRefused(cmp, *m, t)).empty() ||
                                                (t && !(why = NarrowingRefused(cmp, *m, *t)).empty()) ||
                                                !(why = NullsRefused(cmp, *m, t)).empty() ||
                                                (t && !(why = w.ValuesRefused(cmp, *m, *t)).empty()))) {
            // The reasons are asked for in order and the first one found ends the search, so only
            // one is reported. The checks that compare with a twin are skipped for a new table.
            refuse(m, "Cannot be done: " + why + ": the changes of table " + name + " are not written.");
        } else {
            continue;
        }
        LeaveAsItStands(cmp, *m, t);
    }
    // the keys and checks the rows would refuse, table by table (a pass of foreign keys alone
    // reads no table: the keys name theirs)
    std::vector<std::pair<std::string, std::string>> keyed;
    // Collects each table once, however many keys and indexes name it, so its rows are asked about
    // a single time.
    const auto named = [&](const std::string& schema, const std::string& table) {
        if (std::find(keyed.begin(), keyed.end(), std::pair{schema, table}) == keyed.end())
            keyed.emplace_back(schema, table);
    };
    for (TCtrData* c : ListOf<TCtrData>(cmp.GetMObjs(), &TCustomObjs::Constraints)) named(c->GetSchema(), c->TblName);
    for (TIdxData* x : ListOf<TIdxData>(cmp.GetMObjs(), &TCustomObjs::Indices)) named(x->GetSchema(), x->TableName);
    for (const auto& [schema, table] : keyed) {
        TCustomObjs* master = cmp.GetMObjs();
        TCustomObjs* target = cmp.GetTObjs();
        auto* m = dynamic_cast<TTblData*>(master->Tables.Find(master->KeyOf(schema, table)));
        auto* t = m ? dynamic_cast<TTblData*>(m->RefObj) : nullptr;
        // When the master model holds no such table, the target's is looked up by key, so the rows
        // can still be checked.
        if (!m && target) t = dynamic_cast<TTblData*>(target->Tables.Find(target->KeyOf(schema, table)));
        // Passed over are tables refused already, tables of a left-out form, and master tables
        // without a twin, which have no rows that could refuse a key.
        if ((m && (m->Refused || !m->LeftOutForm.empty())) || (t && !t->LeftOutForm.empty()) || (m && !t)) continue;
        if (const std::string why = RowsRefused(cmp, schema, table, t); !why.empty()) {
            const std::string name = TableCaption(schema, table);
            refuse(m, "Cannot be done: " + why + ": the changes of table " + name + " are not written.");
            // With a master table the whole table is frozen; without one, only the keys, checks,
            // indexes and triggers can be held back.
            if (m) LeaveAsItStands(cmp, *m, t);
            else RefuseWhatBelongsTo(cmp, schema, table);
        }
    }
    // a table of such a form that only the target has is not dropped, nor one the engine would refuse to drop
    TCustomObjs* master = cmp.GetMObjs();
    if (!tables) return;
    for (TTblData* t : ListOf<TTblData>(cmp.GetTObjs(), &TCustomObjs::Tables)) {
        // Only tables without any counterpart in the master are candidates for a drop. The lookup
        // by key catches one that exists there but was not linked.
        if (t->RefObj || (master && master->Tables.Find(t->ObjKeyDef()))) continue;
        if (!t->LeftOutForm.empty())
            refuse(t, "Cannot be done: table " + TableCaption(*t) + " is " + t->LeftOutForm +
                          ", a form the comparer leaves out: it is not dropped.");
        else if (const std::string why = w.TableDropRefused(cmp, *t); !why.empty())
            refuse(t, "Cannot be done: " + why + ": table " + TableCaption(*t) + " is not dropped.");
        else
            continue;
        // GenScriptTablDrop passes over a table that is not flagged as existing, so this is what
        // prevents the drop.
        t->SetObjCreated(false);
    }
}

// Writes the master tables that are not made yet, with their descriptions behind them.
void GenScriptTablCreate(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TStepHeading heading(exec, GenCommentText(cmp.DatabaseType, "Create Table..."));
    for (TTblData* m : ListOf<TTblData>(cmp.GetMObjs(), &TCustomObjs::Tables)) {
        if (m->GetObjCreated()) continue;
        heading.Write();
        // The first call writes the table without computed columns; the second, with the flag off,
        // finds the table made and adds them. Functions that those columns call are thus created
        // when the table already exists.
        m->SetSkipComputedDef(true);
        m->CreateDependDef();
        m->SetSkipComputedDef(false);
        m->CreateDependDef();
        // Descriptions refer to the table and its columns, so they can only follow the creation.
        if (Compares(cmp, coDescription) && exec) {
            if (!m->Description.empty()) exec->AddDescription(m);
            for (auto& c : m->Columns)
                if (!c->Description.empty()) exec->AddDescription(c.get());
        }
    }
}

namespace {

// A column that fails is reported and the loop over the others goes on.
void CreateColumn(TTblData* t, TFldData* c) {
    try {
        c->CreateDependDef();
    } catch (const std::exception& e) {
        ShowMessage("Create field: " + t->GetObjName() + "/" + c->GetObjName() + ": " + e.what());
    }
}

}  // namespace

// Adds missing columns to tables that exist on both sides, in two passes over all tables. The
// second takes up whatever the first left unmade, at a point where every table has had its first
// pass.
void GenScriptTblFldCreate(TCustomDBComparer& cmp) {
    // generated columns wait for the columns they read where the writer says so
    const bool generatedLast = ScriptWriter(Engine(cmp)).AddsGeneratedColumnsLast();
    // Columns held back here are added by GenScriptTablAlter, after the existing columns have been
    // altered.
    const auto later = [&](const TFldData& c) { return generatedLast && !c.GenerationExpr.empty(); };
    const auto tables = ListOf<TTblData>(cmp.GetMObjs(), &TCustomObjs::Tables);
    for (TTblData* m : tables) {
        if (!m->RefObj) continue;
        m->SetSkipComputedDef(true);
        bool any = false;
        for (auto& c : m->Columns)
            if (!c->GetObjCreated() && !later(*c)) {
                CreateColumn(m, c.get());
                any = true;
            }
        if (any) m->SetUpdFldPos(true);
    }
    for (TTblData* m : tables) {
        m->SetSkipComputedDef(false);
        for (auto& c : m->Columns)
            if (!c->GetObjCreated() && !later(*c)) CreateColumn(m, c.get());
    }
}

// Alters the tables that CompareTables found different, then their columns, then adds the
// generated columns that were held back, and at the end flags tables whose columns stand in
// another order.
void GenScriptTablAlter(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    const TDatabaseType e = Engine(cmp);
    for (TTblData* m : ListOf<TTblData>(cmp.GetMObjs(), &TCustomObjs::Tables)) {
        auto* t = dynamic_cast<TTblData*>(m->RefObj);
        if (!m->InTarget || m->IsEqual || !t) continue;
        if (Compares(cmp, coDescription) && m->Description != t->Description && exec) exec->AddDescription(m);
        // Two temporary tables that differ in what happens at commit are rebuilt, just like a
        // table whose temporary flag changed.
        const bool onCommitOnly = m->Temporary && t->Temporary && m->OnCommit != t->OnCommit;
        if (m->Temporary != t->Temporary || onCommitOnly) {
            // Making a permanent table temporary would cost its rows, so the change is reported
            // and the rest of this table's option changes is skipped. The opposite direction goes
            // on to the rebuild.
            if (m->Temporary && !t->Temporary) {
                const std::string text = "Cannot be done: table " + m->GetObjName() +
                                         " would become a temporary table and lose its rows.";
                cmp.MsgManager.AddMsg(text, mt_Err);
                cmp.DoErrorMessage(text);
                continue;
            }
            // a temporary table holds no rows to keep: it goes with its dependants
            ForceDrop(t);
            m->ReCreated = true;
            m->CreateDependDef();
            if (Compares(cmp, coDescription) && exec)
                for (auto& c : m->Columns)
                    if (!c->Description.empty()) exec->AddDescription(c.get());
        }
        if (const std::string text = ScriptWriter(e).TableAlterOptions(*m, *t); !text.empty() && exec)
            exec->Add(text, stStatement, m->GetObjName(), dboTable, odbAlter);
    }
    // Comes before the generated columns below, so that these read columns already in their new
    // form.
    GenScriptColumnsAlter(cmp);
    if (ScriptWriter(e).AddsGeneratedColumnsLast())
        for (TTblData* m : ListOf<TTblData>(cmp.GetMObjs(), &TCustomObjs::Tables))
            for (auto& c : m->Columns)
                if (m->RefObj && !c->GetObjCreated() && !c->GenerationExpr.empty()) CreateColumn(m, c.get());
    for (TTblData* m : ListOf<TTblData>(cmp.GetMObjs(), &TCustomObjs::Tables)) {
        auto* t = dynamic_cast<TTblData*>(m->RefObj);
        // Only tables with the same set of columns are looked at here; adding or dropping a column
        // sets the position flag in its own step.
        if (!t || m->Columns.size() != t->Columns.size()) continue;
        bool moved = false, missing = false;
        for (auto& c : m->Columns) {
            TFldData* tc = FindField(t->Columns, c->GetObjName());
            if (!tc) missing = true;
            else if (tc->Position != c->Position) moved = true;
        }
        // Master order a, b, c against target order a, c, b sets the flag. A column missing in the
        // target does not count as moved.
        if (moved && !missing) m->SetUpdFldPos(true);
    }
}

// Opens the target's connection for the life of the object, if there is one. An exec that is not a
// TSQLExec, a missing connection or a failed connect leaves c_ null, and every question is then
// answered with "unknown" instead of an exception.
TTargetSession::TTargetSession(TCustomSQLExec* exec) {
    auto* run = dynamic_cast<TSQLExec*>(exec);
    TDBCCustomConnection* c = run ? run->GetConnection() : nullptr;
    if (!c) return;
    try {
        // Remembers whether the connection was open already. Sessions can therefore be nested: an
        // inner one finds it open and leaves it so.
        was_ = c->GetConnected();
        if (!was_) c->SetConnected(true);
        c_ = c;
    } catch (const std::exception&) {
    }
}

// Closes only what the constructor opened. Errors are swallowed, since an exception leaving a
// destructor would end the program.
TTargetSession::~TTargetSession() {
    try {
        if (c_ && !was_) c_->SetConnected(false);
    } catch (const std::exception&) {
    }
}

// An empty optional means no connection or a failed statement. An empty string means that the
// statement ran but gave no row, or that no result was asked for. Otherwise the text is the first
// field of the first row.
std::optional<std::string> TTargetSession::Ask(const std::string& sql, bool query) {
    if (!c_) return std::nullopt;
    try {
        auto q = c_->CreateQuery();
        q->SetParamCheck(false);
        q->SetSQL(sql);
        if (!query) {
            q->ExecSQL();
            return std::string();
        }
        q->Open();
        const auto* f = q->GetFields();
        std::string r = f && !f->empty() && !q->GetEof() ? (*f)[0].AsString() : std::string();
        q->Close();
        return r;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Gives no value on failure and an empty row when the query finds nothing. A NULL field becomes an
// empty string, so callers who must tell the two apart need Rows.
std::optional<std::vector<std::string>> TTargetSession::FirstRow(const std::string& sql, std::string& error) {
    auto rows = Rows(sql, 1, error);
    if (!rows) return std::nullopt;
    std::vector<std::string> row;
    if (!rows->empty())
        for (auto& v : rows->front()) row.push_back(v.value_or(std::string()));
    return row;
}

// Returns an empty list both for a failure and for a query without rows; the error text is
// dropped.
std::vector<std::vector<std::optional<std::string>>> TTargetSession::FirstRows(const std::string& sql, size_t most) {
    std::string error;
    return Rows(sql, most, error).value_or(std::vector<std::vector<std::optional<std::string>>>());
}

std::optional<std::vector<std::vector<std::optional<std::string>>>> TTargetSession::Rows(const std::string& sql,
                                                                                         size_t most, std::string& error) {
    // Emptied first, so that on a missing value the caller can tell the cases apart: an empty text
    // means there is no connection, any other text is the server's refusal.
    error.clear();
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (!c_) return std::nullopt;
    try {
        auto q = c_->CreateQuery();
        q->SetParamCheck(false);
        q->SetSQL(sql);
        q->Open();
        // no row fetched past the last one wanted
        while (rows.size() < most && !q->GetEof()) {
            auto& row = rows.emplace_back();
            if (const auto* f = q->GetFields())
                for (const auto& field : *f)
                    row.push_back(field.IsNull() ? std::nullopt : std::optional<std::string>(field.AsString()));
            // Moves on only when another row is wanted: with most at 1, a single row is read and
            // Next is never called.
            if (rows.size() < most) q->Next();
        }
        q->Close();
    } catch (const std::exception& e) {
        error = e.what();
        // Keeps a failure from looking like a missing connection when the exception carries no
        // text.
        if (error.empty()) error = "the server refuses the query";
        return std::nullopt;
    }
    return rows;
}

// Returns -1 when the rows cannot be counted, and callers must keep that apart from 0:
// KeepTargetTablesWithRows keeps such a table, and WarnDroppedData calls its count unknown.
int64_t TargetRowCount(TCustomSQLExec* exec, const TTblData& t) {
    const auto n = TTargetSession(exec).Ask("SELECT COUNT(*) FROM " + t.GetObjFullName());
    return n && !n->empty() ? std::strtoll(n->c_str(), nullptr, 10) : -1;
}

namespace {

// A column or table only the target has goes with its data: a warning in the
// log and in the script says which and how many rows it held.
void WarnDroppedData(TCustomDBComparer& cmp, const std::string& what, int64_t rows) {
    // Twelve rows give "(12 rows)", a negative count gives "(row count unknown)".
    const std::string text = "Warning: " + what + " is dropped with its data (" +
                             (rows < 0 ? std::string("row count unknown") : std::to_string(rows) + " rows") + ")";
    cmp.MsgManager.AddMsg(text, mt_Wrn);
    cmp.DoLogNextLine(text);
    if (TCustomSQLExec* exec = cmp.GetSQLExec()) exec->AddComment(GenCommentText(cmp.DatabaseType, text));
}

}  // namespace

namespace {

std::string KindWord(const TDbObj& o) {
    switch (DbObjectOfKind(o)) {
        case dboTable: return "table";
        case dboView: return "view";
        case dboDomain: return "domain";
        case dboProcedure: return "procedure";
        case dboFunction: return "function";
        case dboTrigger: return "trigger";
        case dboIndex: return "index";
        case dboGenerator: return "generator";
        case dboException: return "exception";
        case dboPKey: return "primary key";
        case dboUnique: return "unique key";
        case dboFKey: return "foreign key";
        case dboCheck: return "check";
        case dboRole: return "role";
        case dboGrant: return "grant";
        default: return "object";
    }
}

// Keeps `o` and, through what it depends on, the target objects without a twin it uses.
void KeepWithWhatItUses(TCustomDBComparer& cmp, TDbObj* o, const TDbObj* keptFor, const std::string& why) {
    // A filled Kept doubles as the mark of a visited object. It ends the recursion when objects
    // use each other, and the first reason found stands. The reason passed in must therefore not
    // be empty.
    if (!o || !o->Kept.empty()) return;
    o->Kept = why;
    o->KeptFor = keptFor;
    const std::string caption = KindWord(*o) + " " + o->GetCaption();
    // Columns are marked without a message.
    if (!dynamic_cast<TFldData*>(o)) {
        const std::string text = "Warning: " + caption + " is kept: " + why;
        cmp.MsgManager.AddMsg(text, mt_Wrn);
        cmp.DoLogNextLine(text);
        if (TCustomSQLExec* exec = cmp.GetSQLExec()) exec->AddComment(GenCommentText(cmp.DatabaseType, text));
    }
    std::vector<TDbObj*> uses;
    auto collect = [&](TDbObj* x) {
        for (auto& l : x->DependsOn) {
            TDbObj* d = l->DependObj;
            auto* column = dynamic_cast<TFldData*>(d);
            // A column is kept by keeping the table it belongs to, so the link is redirected to
            // its owner.
            if (d) uses.push_back(column && column->OwnerObj ? column->OwnerObj : d);
        }
    };
    collect(o);
    // A table's columns have dependencies of their own, such as domains, which must stay for the
    // table to stay.
    if (auto* t = dynamic_cast<TTblData*>(o))
        for (auto& c : t->Columns) collect(c.get());
    const std::string user = "kept " + caption + " uses it";
    // An object with a twin exists in the master too and is not up for dropping, so the walk stops
    // there. It also stays within one model.
    for (TDbObj* d : uses)
        if (d != o && !d->RefObj && d->Objs == o->Objs) KeepWithWhatItUses(cmp, d, o, user);
}

}  // namespace

// Marks target tables that the master lacks as kept if they hold rows, then the views on them and
// whatever belongs to either. GenScriptTablDrop and TableDroppedWhole read these marks, so this
// has to run before them.
void KeepTargetTablesWithRows(TCustomDBComparer& cmp) {
    TCustomObjs* t = cmp.GetTObjs();
    TCustomObjs* m = cmp.GetMObjs();
    if (!t) return;
    std::vector<TTblData*> kept;
    for (TTblData* tt : ListOf<TTblData>(t, &TCustomObjs::Tables)) {
        if (tt->RefObj || (m && m->Tables.Find(tt->ObjKeyDef()))) continue;
        const int64_t rows = TargetRowCount(cmp.GetSQLExec(), *tt);
        // Only a table known to be empty may go. A count of -1 does not match, so a table that
        // cannot be counted is kept.
        if (rows == 0) continue;
        KeepWithWhatItUses(cmp, tt, nullptr,
                           (rows < 0 ? std::string("its rows cannot be counted") : "it holds " + std::to_string(rows) + " rows") +
                               " and the master lacks it");
        kept.push_back(tt);
    }
    // a view the master lacks that reads only kept tables (and kept views) stays with them; the
    // domains of its columns may be the master's too
    std::vector<TDbObj*> relations(kept.begin(), kept.end());
    // Repeats until a round keeps nothing new, because a view may read another view that is kept
    // only later. If V2 reads V1 and V1 reads kept table T, V1 makes V2 eligible. Each further
    // round needs a newly kept view, so the loop ends.
    for (bool more = true; more;) {
        more = false;
        for (TViwData* v : ListOf<TViwData>(t, &TCustomObjs::Views)) {
            if (v->RefObj || !v->Kept.empty() || (m && m->Views.Find(v->ObjKeyDef()))) continue;
            TDbObj* read = nullptr;
            bool onlyKept = true;
            for (auto& l : v->DependsOn) {
                TDbObj* d = l->DependObj;
                if (auto* column = dynamic_cast<TFldData*>(d); column && column->OwnerObj) d = column->OwnerObj;
                if (!d || d == v) continue;
                const bool relation = dynamic_cast<TTblData*>(d) || dynamic_cast<TViwData*>(d);
                // A kept table or view speaks for keeping the view, and the first one is named as
                // the reason. Of the things not kept, only a domain with a twin is tolerated;
                // anything else means the view would lose something it reads.
                if (!d->Kept.empty()) {
                    if (!read && relation) read = d;
                } else if (relation || !d->RefObj || !dynamic_cast<TDmnData*>(d)) {
                    onlyKept = false;
                }
            }
            // A view that reads no kept table or view is not kept, even if nothing speaks against
            // it.
            if (!onlyKept || !read) continue;
            KeepWithWhatItUses(cmp, v, read, "it reads only what is kept (" + KindWord(*read) + " " + TableCaption(*read) + ")");
            // Adding the view here lets the loop below keep its grants and triggers as well.
            relations.push_back(v);
            more = true;
        }
    }
    // what belongs to a kept table or view goes with it: its keys, indexes, grants and triggers (and
    // what they use: the generator a trigger numbers its rows by)
    for (TDbObj* tt : relations) {
        const std::string why = "it belongs to kept " + KindWord(*tt) + " " + TableCaption(*tt);
        for (TCtrData* c : ListOf<TCtrData>(t, &TCustomObjs::Constraints))
            if (!c->RefObj && c->TblName == tt->GetObjName() && c->GetSchema() == tt->GetSchema())
                KeepWithWhatItUses(cmp, c, tt, why);
        for (TIdxData* x : ListOf<TIdxData>(t, &TCustomObjs::Indices))
            if (!x->RefObj && x->TableName == tt->GetObjName() && x->GetSchema() == tt->GetSchema())
                KeepWithWhatItUses(cmp, x, tt, why);
        // Grants are matched by object name alone, unlike the keys, indexes and triggers, which
        // must agree in schema too.
        for (TGntData* g : ListOf<TGntData>(t, &TCustomObjs::Grants))
            if (!g->RefObj && g->GrantObjName == tt->GetObjName()) KeepWithWhatItUses(cmp, g, tt, why);
        for (TTrgData* g : ListOf<TTrgData>(t, &TCustomObjs::Triggers))
            if (!g->RefObj && g->OwnName == tt->GetObjName() && g->GetSchema() == tt->GetSchema() &&
                !(m && m->Triggers.Find(g->ObjKeyDef())))
                KeepWithWhatItUses(cmp, g, tt, why);
    }
}

// Tells whether a target table will go in one DROP that takes its keys and indexes along, so they
// need no drops of their own. Tables must be part of the comparison, the table must be missing in
// the master, and it must not be kept, so KeepTargetTablesWithRows has to have run.
bool TableDroppedWhole(TCustomDBComparer& cmp, const std::string& schema, const std::string& table) {
    TCustomObjs* t = cmp.GetTObjs();
    TCustomObjs* m = cmp.GetMObjs();
    if (!t || !InCmpSet(cmp.GetCompareObjects(), coTable) || !ScriptWriter(t->GetDatabaseType()).DropsTableWhole())
        return false;
    const std::string key = t->KeyOf(schema, table);
    TDbObj* tt = t->Tables.Find(key);
    return tt && !tt->RefObj && tt->Kept.empty() && !(m && m->Tables.Find(key));
}

// Drops target-only columns of tables that stay, then the target-only tables. Every drop is
// preceded by a warning with the number of rows affected.
void GenScriptTablDrop(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    const auto targets = ListOf<TTblData>(cmp.GetTObjs(), &TCustomObjs::Tables);
    {
        TStepHeading heading(exec, GenCommentText(cmp.DatabaseType, "Drop table-fields..."));
        for (TTblData* t : targets) {
            auto* m = dynamic_cast<TTblData*>(t->RefObj);
            if (!m) continue;
            std::vector<TFldData*> gone;
            // The created flag leaves out columns that LeaveAsItStands took out of the run and
            // those already dropped on behalf of another object.
            for (auto& c : t->Columns)
                if (c->GetObjCreated() && !FindField(m->Columns, c->GetObjName())) gone.push_back(c.get());
            // The rows are counted once per table, and only if a column really goes, which spares
            // the target a query for every unchanged table.
            const int64_t rows = gone.empty() ? 0 : TargetRowCount(exec, *t);
            for (TFldData* c : gone) {
                heading.Write();
                WarnDroppedData(cmp, "column " + TableCaption(*t) + "." + c->GetObjName(), rows);
                c->DropDependDef();
                m->SetUpdFldPos(true);
            }
        }
    }
    bool first = true;
    for (TTblData* t : targets) {
        // Passes over tables with a twin, those already gone or refused by CheckLeftOutForms, and
        // those kept for their rows.
        if (t->RefObj || !t->GetObjCreated() || !t->Kept.empty()) continue;
        if (master && master->Tables.Find(t->ObjKeyDef())) continue;
        // The reconnect and the heading are written once, before the first table that is really
        // dropped, so a run without drops leaves no trace in the script.
        if (first && exec) {
            exec->AddReConnect();
            exec->AddComment(GenCommentText(cmp.DatabaseType, "Drop tables..."));
        }
        first = false;
        WarnDroppedData(cmp, "table " + TableCaption(*t), TargetRowCount(exec, *t));
        t->DropDependDef();
    }
    if (!first && exec) exec->AddComment(CRLF);
}

void GenScriptTblFldPosition(TCustomDBComparer& cmp) { ScriptWriter(Engine(cmp)).UpdateColumnPositions(cmp); }

// Writes master schemas that the target lacks. Engines without schemas get nothing, and built-in
// ones are left out because they exist already.
void GenScriptSchCreate(TCustomDBComparer& cmp) {
    const TScriptWriter& w = ScriptWriter(Engine(cmp));
    if (!w.HasSchemas()) return;
    for (TSchData* s : ListOf<TSchData>(cmp.GetMObjs(), &TCustomObjs::Schemas))
        if ((!s->RefObj || !s->GetObjCreated()) && !w.BuiltInSchema(*s)) s->CreateDependDef();
}

void GenScriptSchAlter(TCustomDBComparer& cmp) {
    const TScriptWriter& w = ScriptWriter(Engine(cmp));
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!w.HasSchemas() || !exec) return;
    // A schema present on both sides can differ only in its description here, so that is all this
    // step writes.
    for (TSchData* s : ListOf<TSchData>(cmp.GetMObjs(), &TCustomObjs::Schemas))
        if (s->RefObj && s->Description != s->RefObj->Description && w.DescribesSchema(*s)) exec->AddDescription(s);
}

// Drops schemas that only the target has. Since DropDef has no CASCADE, this belongs after the
// drops of the objects inside them.
void GenScriptSchDrop(TCustomDBComparer& cmp) {
    const TScriptWriter& w = ScriptWriter(Engine(cmp));
    if (!w.HasSchemas()) return;
    for (TSchData* s : ListOf<TSchData>(cmp.GetTObjs(), &TCustomObjs::Schemas))
        if (!s->RefObj && s->GetObjCreated() && !w.BuiltInSchema(*s)) s->DropDependDef();
}

void GenScriptPblCreate(TCustomDBComparer& cmp) {
    for (TPblData* p : ListOf<TPblData>(cmp.GetMObjs(), &TCustomObjs::Publications))
        if (!p->RefObj || !p->GetObjCreated()) p->CreateDependDef();
}

// A publication is compared by its whole definition text and replaced when that differs: the
// target's is dropped first, so the master's can take its name.
void GenScriptPblAlter(TCustomDBComparer& cmp) {
    for (TPblData* p : ListOf<TPblData>(cmp.GetMObjs(), &TCustomObjs::Publications))
        if (auto* t = dynamic_cast<TPblData*>(p->RefObj); t && t->Def() != p->Def()) {
            t->DropDependDef();
            p->CreateDependDef();
        }
}

// Drops publications without a twin, unless the drop of a table or column has already taken them
// along.
void GenScriptPblDrop(TCustomDBComparer& cmp) {
    for (TPblData* p : ListOf<TPblData>(cmp.GetTObjs(), &TCustomObjs::Publications))
        if (!p->RefObj && p->GetObjCreated()) p->DropDependDef();
}

}  // namespace qx::dbc
