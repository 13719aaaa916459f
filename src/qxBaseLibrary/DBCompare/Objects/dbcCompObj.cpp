/*
 * Looks up the objects of a database model by key and writes the model, or one table of it, as a
 * DDL script. ExtractMetadata runs the Extract steps in an order that puts objects before those
 * standing on them, and WriteObjects does the work for many of the steps: definition, terminator,
 * then owner and description lines. Wherever engines differ, the ScriptWriter for the model's
 * database type is asked. Terminator and the two SET option flags are shared by the steps, so
 * Terminator has to be set before a step runs on its own. Helpers for paths, type codes and line
 * breaks close the file.
 */
#include "dbcCompObj.h"

#include "dbcComp_Dmn.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Rol.h"
#include "dbcComp_Tbl.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

std::atomic<bool> TerminateRunning{false};
// Starts as a function that does nothing, so callers may call it without a test. An empty
// std::function in its place would throw std::bad_function_call at the first message.
std::function<void(const std::string&)> AddToLog = [](const std::string&) {};

namespace {
const char* const CRLF = "\r\n";

// Finds an object by key and gives it back as T, or nullptr when the key is unknown or names an
// object of another class.
template <class T>
T* FindAs(const TObjs& objs, const TObjList& list, const std::string& key) {
    // keys without owner: "owner.name" finds "name"
    const size_t dot = key.rfind('.');
    // For an engine that keys objects without owner, "dbo.ORDERS" is first looked up as "ORDERS",
    // the part after the last dot. When that finds nothing of type T, the whole key is tried
    // below, so a key that itself holds a dot is still found.
    if (dot != std::string::npos && ScriptWriter(objs.GetDatabaseType()).KeyWithoutOwner())
        if (T* r = dynamic_cast<T*>(list.Find(key.substr(dot + 1)))) return r;
    return dynamic_cast<T*>(list.Find(key));
}
}  // namespace

TObjs::TObjs() : ScriptOptions(std::make_unique<TScriptOptions>()) {}

// Virtual calls made in a destructor go no further down than this class, and the qualified name
// makes that plain: an override of Clear in a derived class does not run here.
TObjs::~TObjs() { TObjs::Clear(); }

void TObjs::Clear() { TCustomObjs::Clear(); }

// Takes the present definition of views, procedures and triggers as both source and current text,
// so the two are equal until something changes one of them. Objects of other kinds are left as
// they are.
void TObjs::SetSourceDefinition() {
    for (TObjList* l : {&Views, &Procedures, &Triggers})
        for (const auto& e : *l) {
            e.obj->SourceDefinition = e.obj->Def();
            e.obj->CurrentDefinition = e.obj->SourceDefinition;
        }
}

// ---- lookups

TDmnData* TObjs::GetDomain(const std::string& k) const { return FindAs<TDmnData>(*this, Domains, k); }
TTblData* TObjs::GetTable(const std::string& k) const { return FindAs<TTblData>(*this, Tables, k); }
TViwData* TObjs::GetView(const std::string& k) const { return FindAs<TViwData>(*this, Views, k); }
TPrcData* TObjs::GetProcedure(const std::string& k) const { return FindAs<TPrcData>(*this, Procedures, k); }
TTrgData* TObjs::GetTrigger(const std::string& k) const { return FindAs<TTrgData>(*this, Triggers, k); }
TGnrData* TObjs::GetGenerator(const std::string& k) const { return FindAs<TGnrData>(*this, Generators, k); }
TExcData* TObjs::GetException(const std::string& k) const { return FindAs<TExcData>(*this, Exceptions, k); }
TIdxData* TObjs::GetIndex(const std::string& k) const { return FindAs<TIdxData>(*this, Indices, k); }
TUdfData* TObjs::GetFunction(const std::string& k) const { return FindAs<TUdfData>(*this, UDFs, k); }
TPkgData* TObjs::GetPackage(const std::string& k) const { return FindAs<TPkgData>(*this, Packages, k); }
TCtrData* TObjs::GetConstraint(const std::string& k) const { return FindAs<TCtrData>(*this, Constraints, k); }
TPblData* TObjs::GetPublication(const std::string& k) const { return FindAs<TPblData>(*this, Publications, k); }
TSchData* TObjs::GetSchema(const std::string& k) const { return FindAs<TSchData>(*this, Schemas, k); }
TOprData* TObjs::GetOperator(const std::string& k) const { return FindAs<TOprData>(*this, Operators, k); }
TEvtData* TObjs::GetEvent(const std::string& k) const { return FindAs<TEvtData>(*this, Events, k); }

// Roles holds roles, logins and users together, and the same name may occur once as each, so the
// name alone does not decide. The list is scanned for name and type, and the names must match
// exactly, case included.
TRolData* TObjs::FindRole(const std::string& name, TUserType type) const {
    for (const auto& e : Roles)
        if (auto* r = dynamic_cast<TRolData*>(e.obj.get()); r && r->GetObjName() == name && r->UserType == type)
            return r;
    return nullptr;
}
TRolData* TObjs::GetRole(const std::string& n) const { return FindRole(n, usrRol); }
TRolData* TObjs::GetLogin(const std::string& n) const { return FindRole(n, usrLgn); }
TRolData* TObjs::GetUser(const std::string& n) const { return FindRole(n, usrUsr); }

// Gives nullptr both for an unknown table and for an unknown column, so a caller cannot tell the
// two apart from the result.
TFldData* TObjs::GetTableField(const std::string& t, const std::string& f) const {
    TTblData* tbl = GetTable(t);
    return tbl ? FindField(tbl->Columns, f) : nullptr;
}
TFldData* TObjs::GetViewField(const std::string& v, const std::string& f) const {
    TViwData* viw = GetView(v);
    return viw ? FindField(viw->Columns, f) : nullptr;
}
// Input parameters are searched first: a name that stands in both lists gives the input parameter.
TFldData* TObjs::GetProcParam(const std::string& p, const std::string& n) const {
    TPrcData* prc = GetProcedure(p);
    if (!prc) return nullptr;
    if (TFldData* f = FindField(prc->InParams, n)) return f;
    return FindField(prc->OutParams, n);
}

// ---- writer

void TObjs::ExtractMetadata() {
    const TScriptWriter& w = ScriptWriter(DatabaseType);
    // The writer may change the description mode for the length of the script. The value it
    // returns must reach RestoreDescriptionMode at the end, or the model would keep the changed
    // mode.
    const TUpdateDescriptionType saved = w.AdaptDescriptionMode(*this);
    DescriptionScript.clear();
    // Set before the first step, since the steps append Terminator to each statement as they write
    // it.
    Terminator = w.ScriptTerminator();
    TStrings& s = DescriptionScript;
    ExtractScriptHeader(s);
    s.push_back("");
    ExtractSch(s);
    s.push_back("");
    ExtractUdf(s);
    s.push_back("");
    // stand-alone rules and defaults come before the types and tables bound to them
    if (w.WritesRulesAndDefaults()) {
        WriteObjects(s, Rules, true, false, true);
        WriteObjects(s, Defaults, true, false, true);
    }
    ExtractDmn(s);
    // Tables come before the indexes and constraints, which are written as statements of their own
    // where the engine does not put them inside CREATE TABLE. A foreign key can then name a table
    // that comes later in the list.
    ExtractTbl(s);
    ExtractIdx(s);
    ExtractPkg(s);
    ExtractCtr(s);
    ExtractExc(s);
    s.push_back("");
    ExtractGnr(s);
    s.push_back("");
    ExtractViw(s);
    ExtractPrc(s);
    // PostgreSQL operators and their classes stand on the functions
    WriteObjects(s, Operators, false, false, true);
    WriteObjects(s, OperatorClasses, false, false, true);
    ExtractTrg(s);
    s.push_back("");
    ExtractPbl(s);
    ExtractEvt(s);
    ExtractRol(s);
    s.push_back("");
    ExtractGnt(s);
    s.push_back("");
    // Forgets the SET options this script ended with, so the next script does not leave out a SET
    // line because an earlier script had written it.
    msQuotedIdentifier_ = msAnsiNulls_ = false;
    w.RestoreDescriptionMode(*this, saved);
}

// Uses DescriptionScript as a buffer and empties it again afterwards. The caller's lines stay in
// front of the new ones, while whatever DescriptionScript held before is lost.
void TObjs::ExtractMetadata(TStrings& script) {
    DescriptionScript.clear();
    ExtractMetadata();
    script.insert(script.end(), DescriptionScript.begin(), DescriptionScript.end());
    DescriptionScript.clear();
}

void TObjs::ExtractScriptHeader(TStrings& s) { ScriptWriter(DatabaseType).ScriptHeader(*this, s); }

// Marks both options as on and then asks for off. Both therefore differ from the request, and
// MsCheckOptions writes both SET lines whatever was noted before, provided the writer has a text
// for them. From then on the flags agree with what the script has set.
void TObjs::MsOptionsOn(TStrings& s) {
    msQuotedIdentifier_ = msAnsiNulls_ = true;
    MsCheckOptions(s, false, false);
}

// Writes what follows an object's definition: the change of owner where the writer gives one, the
// object's description, then those of a table's columns or a procedure's parameters. It has to
// come after the definition, because these statements name an object that must already exist. A
// null object writes nothing.
void TObjs::ExtractDescription(TDbObj* obj, TStrings& s) {
    if (!obj) return;
    if (const std::string owner = ScriptWriter(DatabaseType).OwnerAlter(*obj); !owner.empty()) {
        s.push_back(owner + Terminator);
        s.push_back("");
    }
    auto describe = [&](TDbObj* o) {
        if (o->Description.empty()) return;
        std::string d = o->DescriptionDef();
        // An object may have a description for which DescriptionDef gives no text; without this
        // test a lone terminator would go into the script.
        if (d.empty()) return;
        s.push_back(d + Terminator);
        s.push_back("");
    };
    describe(obj);
    if (auto* t = dynamic_cast<TTblData*>(obj))
        for (auto& f : t->Columns) describe(f.get());
    if (auto* p = dynamic_cast<TPrcData*>(obj)) {
        for (auto& f : p->InParams) describe(f.get());
        for (auto& f : p->OutParams) describe(f.get());
    }
}

// Writes a SET line only when the wanted option differs from the one the script last set, so a run
// of objects with equal options gets one line, not one each. With both flags false, objects
// wanting true, true and false give two lines: on before the first, off before the third.
void TObjs::MsCheckOptions(TStrings& s, bool quotedIdentifier, bool ansiNulls) {
    const TScriptWriter& w = ScriptWriter(DatabaseType);
    if (quotedIdentifier != msQuotedIdentifier_) {
        const std::string set = w.QuotedIdentifierSet(quotedIdentifier);
        // An engine with no text for this option has nothing to set, so the method ends here and
        // the flag keeps its value.
        if (set.empty()) return;
        s.push_back(set + Terminator + CRLF);
        msQuotedIdentifier_ = quotedIdentifier;
    }
    if (ansiNulls != msAnsiNulls_) {
        const std::string set = w.AnsiNullsSet(ansiNulls);
        if (set.empty()) return;
        s.push_back(set + Terminator + CRLF);
        msAnsiNulls_ = ansiNulls;
    }
}

// Writes each object of the list, followed directly by its owner and description lines. With ms
// the SET options the object was made under come first, since they must be in force when its
// statement runs; create takes CreateDef in place of Def; emptyLine puts a blank line after the
// statement.
void TObjs::WriteObjects(TStrings& s, TObjList& list, bool ms, bool create, bool emptyLine) {
    for (const auto& e : list) {
        TDbObj* o = e.obj.get();
        if (ms) MsCheckOptions(s, o->QuotedIdentifier, o->AnsiNulls);
        s.push_back((create ? o->CreateDef() : o->Def()) + Terminator);
        if (emptyLine) s.push_back("");
        ExtractDescription(o, s);
    }
}

void TObjs::ExtractSch(TStrings& s) {
    for (const auto& e : Schemas) {
        TDbObj* o = e.obj.get();
        // A built-in schema exists in a new database already, so its CREATE is left out, but its
        // owner and description are still written below.
        if (!ScriptWriter(DatabaseType).BuiltInSchema(*o)) {
            s.push_back(o->Def() + Terminator);
            s.push_back("");
        }
        ExtractDescription(o, s);
    }
}

void TObjs::ExtractUdf(TStrings& s) { WriteObjects(s, UDFs, false, false, true); }
void TObjs::ExtractDmn(TStrings& s) { WriteObjects(s, Domains, true, false, true); }
void TObjs::ExtractTbl(TStrings& s) {
    WriteObjects(s, Tables, true, false, true);
    // Bindings are written once all tables stand. ExtractMetadata has written the stand-alone
    // rules and defaults earlier, so both sides of a binding exist by then.
    ScriptWriter(DatabaseType).TableRuleBindings(*this, s);
}
void TObjs::ExtractExc(TStrings& s) { WriteObjects(s, Exceptions, true, false, true); }
void TObjs::ExtractViw(TStrings& s) { WriteObjects(s, Views, true, false, true); }
void TObjs::ExtractPbl(TStrings& s) { WriteObjects(s, Publications, true, false, true); }
void TObjs::ExtractGnr(TStrings& s) { WriteObjects(s, Generators, true, false, false); }
void TObjs::ExtractIdx(TStrings& s) {
    // Where keys and indexes are not part of CREATE TABLE, each index gets its own statement here.
    // In the other case only the indexes whose table is missing from the model are left to write,
    // as no CREATE TABLE carries them.
    if (!ScriptWriter(DatabaseType).KeysInsideCreateTable()) return WriteObjects(s, Indices, true, false, false);
    // the indexes of a table in the model are written inside its CREATE TABLE
    for (const auto& e : Indices)
        if (auto* i = dynamic_cast<TIdxData*>(e.obj.get()); i && !Tables.Find(KeyOf(i->GetSchema(), i->TableName))) {
            s.push_back(i->Def() + Terminator);
            ExtractDescription(i, s);
        }
}
void TObjs::ExtractEvt(TStrings& s) { WriteObjects(s, Events, true, true, false); }
void TObjs::ExtractRol(TStrings& s) {
    const TScriptWriter& w = ScriptWriter(DatabaseType);
    if (!w.RolesBeforeUsers()) return WriteObjects(s, Roles, true, true, false);
    // roles first, then users with their access and memberships
    for (const TUserType type : {usrRol, usrLgn, usrUsr})
        for (const auto& e : Roles) {
            auto* r = dynamic_cast<TRolData*>(e.obj.get());
            if (!r || r->UserType != type) continue;
            MsCheckOptions(s, r->QuotedIdentifier, r->AnsiNulls);
            s.push_back(r->CreateDef() + Terminator);
            w.RoleAfterCreate(*r, Terminator, s);
            ExtractDescription(r, s);
        }
}
void TObjs::ExtractGnt(TStrings& s) { WriteObjects(s, Grants, false, true, false); }

void TObjs::ExtractPkg(TStrings& s) {
    const TScriptWriter& w = ScriptWriter(DatabaseType);
    if (!w.WritesPackages()) return;
    for (const auto& e : Packages) {
        auto* p = dynamic_cast<TPkgData*>(e.obj.get());
        if (!p) continue;
        // A package ends with the writer's body terminator rather than Terminator, and its header
        // goes before its body, which needs the header's declarations. The description lines after
        // it use Terminator as usual.
        s.push_back(p->HeaderDef() + w.BodyTerminator());
        s.push_back("");
        s.push_back(p->BodyDef() + w.BodyTerminator());
        s.push_back("");
        ExtractDescription(p, s);
    }
}

// Writes the constraints type by type instead of in list order. The types not named in the calls
// at the end get no statement from this step.
void TObjs::ExtractCtr(TStrings& s) {
    const TScriptWriter& w = ScriptWriter(DatabaseType);
    auto group = [&](TConstraintType type) {
        for (const auto& e : Constraints) {
            auto* c = dynamic_cast<TCtrData*>(e.obj.get());
            if (!c || c->CtType != type) continue;
            // the keys of a table in the model are written inside its CREATE TABLE
            if (w.KeysInsideCreateTable() && (type == ctPKey || type == ctUnique) &&
                Tables.Find(KeyOf(c->GetSchema(), c->TblName)))
                continue;
            // These comments keep the name readable in the script. A generated name that
            // CheckSysName moved into SysName would otherwise not show, since ConstraintDef writes
            // only the object name.
            if (!c->GetObjName().empty()) s.push_back("/* " + c->GetObjName() + " */");
            if (!c->SysName.empty()) s.push_back("/* " + c->SysName + " */");
            MsCheckOptions(s, c->QuotedIdentifier, c->AnsiNulls);
            s.push_back(c->Def() + Terminator);
            s.push_back("");
            ExtractDescription(c, s);
        }
    };
    if (w.WritesDefaultConstraints()) group(ctDefault);
    // Primary and unique keys go before foreign keys, because a foreign key can only be made when
    // the key it refers to exists.
    group(ctPKey);
    group(ctUnique);
    group(ctFKey);
    group(ctCheck);
}

namespace {
// Procedures and triggers end with the engine's body terminator, in a run
// opened and closed by the lines its writer gives.
struct BodyTerminator {
    // The model and the script are held by reference and changed again in the destructor, so both
    // must outlive this object.
    TObjs& m;
    TStrings& s;
    const TScriptWriter& w;
    bool active = false;
    BodyTerminator(TObjs& model, TStrings& script, bool any)
        : m(model), s(script), w(ScriptWriter(model.GetDatabaseType())) {
        // With no objects to write, or an engine without a body terminator, nothing is opened.
        // active then stays false and the destructor leaves script and Terminator alone.
        if (!any || w.BodyTerminator().empty()) return;
        if (const std::string open = w.BodyRunOpen(); !open.empty()) s.push_back(open);
        // Set only after the opening line is in the script. WriteObjects and ExtractDescription
        // read Terminator at each statement, so descriptions inside the run end with the body
        // terminator too.
        m.Terminator = w.BodyTerminator();
        active = true;
    }
    ~BodyTerminator() {
        if (!active) return;
        if (const std::string close = w.BodyRunClose(); !close.empty()) s.push_back(close);
        // Goes back to the engine's script terminator, not to the value Terminator had before the
        // run.
        m.Terminator = w.ScriptTerminator();
    }
};
}  // namespace

void TObjs::ExtractPrc(TStrings& s) {
    // The guard lives until the method returns, so the closing line lands after the last
    // procedure. It needs a name: an unnamed temporary would close the run before WriteObjects
    // starts.
    BodyTerminator bt(*this, s, Procedures.Count() > 0);
    WriteObjects(s, Procedures, true, false, true);
}

void TObjs::ExtractTrg(TStrings& s) {
    BodyTerminator bt(*this, s, Triggers.Count() > 0);
    WriteObjects(s, Triggers, true, false, true);
}

void TObjs::ExtractTable(TStrings& s, const std::string& tableName, TCmpObjSetType objects, bool withHeader) {
    const TScriptWriter& w = ScriptWriter(DatabaseType);
    // Gives the description mode back on every way out, including the early return for a table
    // that is not found.
    struct Restore {
        const TScriptWriter& w;
        TObjs& o;
        TUpdateDescriptionType v;
        ~Restore() { w.RestoreDescriptionMode(o, v); }
    } restore{w, *this, w.AdaptDescriptionMode(*this)};

    TTblData* t = GetTable(tableName);
    if (!t) t = GetTable(UpperCase(tableName));
    // An unknown table is told in the script itself as a comment; the caller gets no error.
    if (!t) {
        s.push_back("/* Table \"" + tableName + "\" not found */");
        return;
    }
    const std::string term = GenScriptTerm(DatabaseType);
    const bool desc = InCmpSet(objects, coDescription);
    if (withHeader) ExtractScriptHeader(s);
    s.push_back(t->Def() + term);
    if (desc) ExtractDescription(t, s);
    // Pairs each flag of objects with the constraint type it asks for. The order is the order of
    // writing, with keys ahead of foreign keys.
    const std::pair<TCmpObjType, TConstraintType> groups[] = {
        {coPrimaryKey, ctPKey}, {coUnique, ctUnique}, {coForeignKey, ctFKey}, {coCheck, ctCheck}};
    for (auto [kind, type] : groups) {
        if (!InCmpSet(objects, kind)) continue;
        bool first = true;
        for (const auto& e : Constraints) {
            auto* c = dynamic_cast<TCtrData*>(e.obj.get());
            if (!c || c->CtType != type || c->TblName != tableName) continue;
            // The blank line is written with the first match, so a group without members leaves no
            // gap.
            if (first) s.push_back("");
            first = false;
            s.push_back(c->Def() + term);
        }
    }
    if (InCmpSet(objects, coIndex)) {
        bool first = true;
        for (const auto& e : Indices) {
            auto* i = dynamic_cast<TIdxData*>(e.obj.get());
            if (!i || i->TableName != tableName) continue;
            if (first) s.push_back("");
            first = false;
            s.push_back(i->Def() + term);
            if (desc) ExtractDescription(i, s);
        }
    }
    if (InCmpSet(objects, coTrigger)) {
        for (const auto& e : Triggers) {
            auto* tr = dynamic_cast<TTrgData*>(e.obj.get());
            if (!tr || tr->OwnName != tableName) continue;
            // The writer puts the trigger into the script itself, as engines differ in how a body
            // is ended.
            ScriptWriter(DatabaseType).TableTrigger(tr->Def(), term, s);
            if (desc) ExtractDescription(tr, s);
        }
    }
}

// ---- the database object

TDataBaseObj::TDataBaseObj(TCustomObjs* objs)
    : TDbObj(objs),
      ConnectionOptions(std::make_unique<TConnectionOptions>()) {
    KindCode = kcDatabase;
}

// ConnectionOptions is made in the constructor and read here without a test, so it must not be
// reset to null.
std::string TDataBaseObj::GetCaption() const {
    return ConnectionOptions->DatabaseName.empty() ? std::string("Database") : ConnectionOptions->DatabaseName;
}

std::string TDataBaseObj::Def() const { return ScriptWriter(GetDatabaseType()).DatabaseCreate(*this); }

// ---- text functions

void ParseDbPath(const std::string& path, std::string& server, std::string& database, TDBCProtocol& protocol) {
    // Presets the answer for a path that fits none of the forms below: local, no server, and the
    // path as given, untrimmed. The other forms are cut from the trimmed text.
    protocol = ptLocal;
    server.clear();
    database = path;
    std::string t = Trim(path);
    std::string probe = t;
    // Blanks the first colon in a copy, so the next search finds only a second one.
    // "C:\data\a.fdb" has one colon and stays local, while "host:C:\data\a.fdb" has two and is
    // split at the first into "host" and "C:\data\a.fdb".
    if (auto p = probe.find(':'); p != std::string::npos) probe[p] = ' ';
    if (auto p = probe.find(':'); p != std::string::npos) {
        (void)p;
        protocol = ptTCP;
        auto c = t.find(':');
        server = t.substr(0, c);
        database = t.substr(c + 1);
    } else if (t.find("\\\\") != std::string::npos) {
        protocol = ptNamedPipe;
        // Skips the two leading backslashes: "\\srv\data\a.fdb" gives server "srv" and database
        // "data\a.fdb".
        std::string rest = t.size() >= 2 ? t.substr(2) : std::string();
        auto b = rest.find('\\');
        if (b == std::string::npos) {
            server = rest;
            database = rest;
        } else {
            server = rest.substr(0, b);
            database = rest.substr(b + 1);
        }
    } else if (auto a = t.find('@'); a != std::string::npos) {
        protocol = ptSPX;
        // Split at the first at sign: "srv@vol\a.fdb" gives server "srv" and database "vol\a.fdb".
        server = t.substr(0, a);
        database = t.substr(a + 1);
    }
}

std::string obj_str(int code) {
    switch (code) {
        case 0: case 101: return "relation";
        case 1: case 103: return "view";
        case 2: case 106: return "trigger";
        case 3: return "computed";
        case 4: return "validation";
        case 5: case 105: return "procedure";
        case 6: return "expression_index";
        case 7: return "exception";
        case 8: return "user";
        case 9: return "field";
        case 10: return "index";
        case 11: return "count";
        case 12: return "user_group";
        case 13: return "sql_role";
        case 14: case 107: return "generator";
        case 15: case 109: return "function";
        default: return "???";
    }
}

std::string ClearCrLf(const std::string& text) {
    std::string r = text;
    auto replaceAll = [&r](const std::string& from, const std::string& to) {
        // One sweep goes on from the place of the last replacement and can miss a match that
        // starts before it: of two blanks ahead of a line break it removes one. Sweeps repeat
        // until none finds a match, which must come to an end because each replacement shortens
        // the text.
        for (;;) {
            auto p = r.find(from);
            if (p == std::string::npos) break;
            while (p != std::string::npos) {
                r.replace(p, from.size(), to);
                p = r.find(from, p);
            }
        }
    };
    // Blanks go first, so that a line of blanks becomes empty and the second call can collapse it:
    // "a \r\n  \r\nb" turns into "a\r\n\r\nb" and then "a\r\nb".
    replaceAll(" \r\n", "\r\n");
    replaceAll("\r\n\r\n", "\r\n");
    return r;
}

}  // namespace qx::dbc
