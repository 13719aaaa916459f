/*
 * Reads Sybase ASE scripts into the model by handling the statements special to ASE and passing
 * the rest on to TMSSQLParser. ParseScript prepares the model first; then DISK, CREATE ROLE,
 * sp_addlogin and sp_adduser are read here, and the roles, logins and users they define go through
 * AddObj. AddObj also turns unnamed column defaults into the column's DefaultValue, holding them
 * in PendingDefaults until their table exists. Free functions decide whether a name needs brackets
 * and whether it can be written at all.
 */
#include "dbcASEParser.h"

#include <cctype>

#include "dbcDBEngine.h"

namespace qx::dbc {

namespace {
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The text without one pair of parentheses around all of it.
std::string Unwrapped(const std::string& s) {
    if (s.size() < 2 || s.front() != '(' || s.back() != ')') return s;
    int depth = 0;
    char quote = 0;
    // The last character is left out, so depth reaching 0 in here means the first parenthesis
    // closes early: "(1)+(2)" comes back unchanged, while "((0))" loses one pair and becomes
    // "(0)". Parentheses inside quotes do not count.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        else if (c == '(') ++depth;
        else if (c == ')' && --depth == 0) return s;  // the first pair closes before the end
    }
    return s.substr(1, s.size() - 2);
}

std::string Lower(std::string s) {
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

// Any result other than syIdent makes ASEQuoteIdent put the name in brackets.
int ASESymbolByResWord(const std::string& word) {
    const std::string up = UpperCase(word);
    if (up == "DUMMY") return msSymbolEnd;  // reserved by ASE alone
    return MSSQLSymbolByResWord(up);
}

// A name gets brackets if it holds a character outside the plain set, starts with a digit or @, or
// is a reserved word: "Order Items" becomes "[Order Items]". Empty names and names starting with <
// are returned untouched.
std::string ASEQuoteIdent(const std::string& name) {
    if (name.empty() || name[0] == '<') return name;
    bool need = false;
    const char f = name[0];
    if (!(f == '#' || f == '$' || f == '_' || IsAsciiLetter(f))) need = true;
    for (size_t i = 1; !need && i < name.size(); ++i) {
        const char c = name[i];
        if (!(c == '#' || c == '$' || c == '@' || c == '_' || (c >= '0' && c <= '9') || IsAsciiLetter(c)))
            need = true;
    }
    if (!need) need = ASESymbolByResWord(name) != syIdent;
    if (!need) return name;
    // A "]" is outside the plain set, so such a name always arrives here and is refused with an
    // exception.
    if (const std::string why = ASEUnwritableName(name); !why.empty()) throw Exception(why);
    return "[" + name + "]";
}

// An empty result means the name can be written; otherwise the result is the message to show.
std::string ASEUnwritableName(const std::string& name) {
    if (name.find(']') == std::string::npos) return {};
    return "Name cannot be written for Sybase ASE (\"]\" inside brackets): " + name;
}

TASEParser::TASEParser(TCustomObjs* objs) : TMSSQLParser(nullptr) {
    SetDatabaseType(dbSybaseASE);
    if (objs) {
        Objs = objs;
        Objs->SetDatabaseType(dbSybaseASE);
        // The nested parser is built with null so that it creates no nested parser of its own, and
        // is then given the same model.
        auto nested = std::make_unique<TASEParser>(nullptr);
        nested->Objs = objs;
        nested->OuterParser = this;
        nested->ShowProgress = false;
        NestedParser = std::move(nested);
    }
}

bool TASEParser::CaseSensitive() const {
    return Objs && ASEOptions(Objs->ServerOptions).ASECompareOptions->CaseSensitiveIdentifiers;
}

// Moves an unnamed default on a single column into that column and returns true, after which the
// caller drops the object. False also covers a table that is not in the model yet, which is why
// AddObj keeps the object for another try.
bool TASEParser::ColumnDefault(TDbObj* obj) {
    auto* c = dynamic_cast<TCtrData*>(obj);
    if (!c || c->CtType != ctDefault || !c->GetObjName().empty() || c->Fields.size() != 1) return false;
    TObjs* o = GetObjs();
    TTblData* t = o ? o->GetTable(c->TblName) : nullptr;
    if (!t) return false;
    for (auto& f : t->Columns)
        if (f->GetObjName() == c->Fields[0]) {
            f->DefaultValue = Unwrapped(c->Body);
            return true;
        }
    return false;
}

// Takes ownership in every case. Null does not always mean failure: an unnamed default returns
// null both when it is folded into its column and when it is put aside.
TDbObj* TASEParser::AddObj(std::unique_ptr<TDbObj> obj) {
    if (!obj || !Objs) return nullptr;
    // a name given as a string (sp_addtype 'a]b') is refused as a bracketed one is
    CheckWritableName(obj->GetObjName());
    if (auto* c = dynamic_cast<TCtrData*>(obj.get()); c && c->CtType == ctDefault && c->GetObjName().empty()) {
        if (ColumnDefault(c)) return nullptr;
        PendingDefaults.push_back(std::move(obj));  // its table is still being read
        return nullptr;
    }
    const bool table = dynamic_cast<TTblData*>(obj.get()) != nullptr;
    // Copied now because obj is moved away before the message below needs them.
    const std::string name = obj->GetObjName(), owner = obj->GetSchema();
    // an index is named with its table
    const std::string shown = dynamic_cast<TIdxData*>(obj.get()) ? obj->ObjKeyDef()
                              : owner.empty()                    ? name
                                                                 : owner + "." + name;
    TDbObj* added = TMSSQLParser::AddObj(std::move(obj));
    if (!added && !name.empty()) ErrMsg("A second object of this name is not kept: " + shown);
    // The defaults can find their table only once it is in the model, so they are retried after
    // the add. Those that still do not match wait for a later table.
    if (added && table) {
        std::vector<std::unique_ptr<TDbObj>> rest;
        for (auto& d : PendingDefaults)
            if (!ColumnDefault(d.get())) rest.push_back(std::move(d));
        PendingDefaults = std::move(rest);
    }
    return added;
}

// The text is copied before GetSy moves on to the next symbol. If the symbol is neither a string
// nor an identifier, the result is empty.
std::string TASEParser::ArgText() {
    std::string r;
    if (Sy == syString) r = ValueText;
    else if (Sy == syIdent) r = Ident;
    else {
        TestSy(syIdent);
        return r;
    }
    GetSy();
    return r;
}

void TASEParser::ParseScript(const TStrings& script, TCustomObjs* objs) {
    // names compare without regard to case unless the model's option says otherwise
    if (objs) {
        objs->SetDatabaseType(dbSybaseASE);
        if (Objs == objs || !Objs) Objs = objs;
        // CaseSensitive reads its option through Objs, so Objs has to be set first. The lists are
        // switched before the base class parses and adds objects.
        if (CaseSensitive())
            for (TObjList* l : {&objs->Domains, &objs->Triggers, &objs->Procedures, &objs->Tables, &objs->Indices,
                                &objs->Views, &objs->Roles, &objs->Grants, &objs->Constraints, &objs->Rules,
                                &objs->Defaults})
                l->SetCaseSensitive(true);
    }
    TMSSQLParser::ParseScript(script, objs);
}

bool TASEParser::ParseStatement(TDbObj* obj) {
    // DISK is read at the top of a batch only: inside a body or a block it begins no statement
    if (Sy == msDISK && Nesting > 0) return false;
    if (Sy == msDISK) {
        ResetRecord();
        GetSy();
        StatementDisk();
        return true;
    }
    return TMSSQLParser::ParseStatement(obj);
}

// DISK INIT | REINIT | REFIT | MIRROR | UNMIRROR | REMIRROR | RESIZE | RELEASE, then name = value options
void TASEParser::StatementDisk() {
    static const char* const kWords[] = {"INIT", "REINIT", "REFIT", "MIRROR", "UNMIRROR", "REMIRROR", "RESIZE",
                                         "RELEASE"};
    bool known = false;
    for (const char* w : kWords) known = known || IsWord(w);
    if (!known) {
        ErrMsg("Unknown DISK statement");
        return;
    }
    GetSy();
    // Values are read only to get past them, and nothing enters the model. For "a = 1, b = 2" the
    // loop runs twice and ends at the missing comma.
    while (Sy == syIdent) {
        GetSy();
        if (!TestAndGetSy(syEqual)) return;
        ExpressionText(nullptr);
        if (Sy != syComma) break;
        GetSy();
    }
}

void TASEParser::StatementCreate(TDbObj* obj) {
    if (IsWord("ROLE")) {
        GetSy();
        StatementCreateRole();
        return;
    }
    TMSSQLParser::StatementCreate(obj);
}

// CREATE ROLE name [WITH PASSWD pw [, option value ...]]
void TASEParser::StatementCreateRole() {
    auto r = std::make_unique<TRolData>(Objs);
    r->UserType = usrRol;
    // The name is taken before TestAndGetSy advances. Without an identifier the method returns and
    // the role is dropped unadded.
    r->SetObjName(Sy == syIdent ? Ident : std::string());
    if (!TestAndGetSy(syIdent)) return;
    if (Sy == msWITH) {
        GetSy();
        for (;;) {
            if (IsWord("PASSWD")) {
                GetSy();
                MarkSecret();  // a quoted password stays out of logs
                if (Sy == syString || Sy == syIdent) {
                    // An unquoted password is recorded as offset and length within the batch,
                    // before GetSy moves the positions. With BatchStart 100, SyStart 130 and
                    // Position 137 this stores 30 and 6.
                    if (Sy == syIdent) BatchSecrets.emplace_back(SyStart - BatchStart, Position - 1 - SyStart);
                    GetSy();
                } else {
                    TestSy(syString);
                }
            } else if (Sy == syString || Sy == syIdent) {  // "passwd expiration", "min passwd length" ...
                GetSy();
                if (Sy == syInteger || Sy == syIdent || Sy == syString) GetSy();
            } else {
                break;
            }
            if (Sy != syComma) break;
            GetSy();
        }
    }
    DoLogNextLine("Role: " + r->GetObjName());
    AddObj(std::move(r));
}

void TASEParser::ParseExec(TDbObj* obj, const std::string& procName) {
    // Lowercasing lets SP_ADDLOGIN match as well; every other procedure goes to the base class.
    const std::string p = Lower(procName);
    if (p == "sp_addlogin") return Exec_sp_addlogin();
    if (p == "sp_adduser") return Exec_sp_adduser();
    TMSSQLParser::ParseExec(obj, procName);
}

// sp_addlogin name, password [, more]
void TASEParser::Exec_sp_addlogin() {
    auto l = std::make_unique<TRolData>(Objs);
    l->UserType = usrLgn;
    l->SetObjName(ArgText());
    if (Sy == syComma) {
        GetSy();
        if (Sy == syString) {
            // Has to run while the password is still the current symbol, so before GetSy.
            MarkSecret();
            GetSy();
        } else {
            ExpressionText(nullptr);
        }
        while (Sy == syComma) {
            GetSy();
            ExpressionText(nullptr);
        }
    }
    DoLogNextLine("Login: " + l->GetObjName());
    AddObj(std::move(l));
}

// sp_adduser login [, user [, group]]
void TASEParser::Exec_sp_adduser() {
    auto u = std::make_unique<TRolData>(Objs);
    u->UserType = usrUsr;
    const std::string login = ArgText();
    // The user takes the login's name unless a second argument follows: 'joe' alone gives user
    // joe, while 'joe', 'j', 'dev' gives user j with login joe and group dev.
    std::string name = login;
    if (Sy == syComma) {
        GetSy();
        name = ArgText();
        if (Sy == syComma) {
            GetSy();
            u->RoleOwner = ArgText();  // the user's group
        }
    }
    u->SetObjName(name);
    u->LoginName = login;
    DoLogNextLine("User: " + name);
    AddObj(std::move(u));
}

}  // namespace qx::dbc
