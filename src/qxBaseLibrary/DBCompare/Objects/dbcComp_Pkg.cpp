/*
 * Builds the text of Oracle packages and the steps that drop, alter and create them. Master and
 * target packages are paired by exact name through a search of the lists, not through RefObj.
 * Header and body are compared and written as separate statements, each ended by a "/" line
 * because the PL/SQL text contains semicolons itself.
 */
#include "dbcComp_Pkg.h"

#include "dbcDBComparer.h"
#include "dbcTypes.h"

namespace qx::dbc {

std::string TPkgData::HeaderDef() const {
    return "CREATE OR REPLACE PACKAGE " + QuoteIdent(GetObjName()) + "\r\n" + HeaderText;
}

std::string TPkgData::BodyDef() const {
    return "CREATE OR REPLACE PACKAGE BODY " + QuoteIdent(GetObjName()) + "\r\n" + BodyText;
}

// Without a body this is the header alone. With one, the "/" line between the parts ends the first
// statement; the one after the last part is left to the caller's terminator.
std::string TPkgData::Def() const {
    std::string r = HeaderDef();
    if (!BodyText.empty()) r += "\r\n/\r\n\r\n" + BodyDef();
    return r;
}

std::string TPkgData::DropDef() const { return "DROP PACKAGE " + QuoteIdent(GetObjName()); }

std::string PkgTerminator() { return "\r\n/\r\n"; }

namespace {
bool HasPackage(TCustomObjs* m, const std::string& name) {
    for (const auto& e : m->Packages)
        if (e.obj->GetObjName() == name) return true;
    return false;
}

TPkgData* FindPackage(TCustomObjs* m, const std::string& name) {
    for (const auto& e : m->Packages)
        if (e.obj->GetObjName() == name) return dynamic_cast<TPkgData*>(e.obj.get());
    return nullptr;
}
}  // namespace

void GenScriptPkgDrop(TCustomDBComparer& cmp) {
    TCustomObjs* m = cmp.GetMObjs();
    TCustomObjs* t = cmp.GetTObjs();
    if (!m || !t) return;
    TStepHeading heading(cmp.GetSQLExec(), "/* Drop package... */");
    for (const auto& e : t->Packages) {
        TDbObj* p = e.obj.get();
        // The created flag is tested too, so a package that has already been dropped is not
        // dropped twice.
        if (HasPackage(m, p->GetObjName()) || !p->GetObjCreated()) continue;
        heading.Write();
        p->DropDependDef();
    }
}

void GenScriptPkgAlter(TCustomDBComparer& cmp) {
    TCustomObjs* m = cmp.GetMObjs();
    TCustomObjs* t = cmp.GetTObjs();
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!m || !t || !exec) return;
    TStepHeading heading(exec, "/* Alter package... */");
    for (const auto& e : m->Packages) {
        auto* mp = dynamic_cast<TPkgData*>(e.obj.get());
        // A package that the target lacks gives nullptr here and is left to GenScriptPkgCreate.
        TPkgData* tp = mp ? FindPackage(t, mp->GetObjName()) : nullptr;
        if (!tp) continue;
        const std::string name = mp->GetObjName();
        // Blanks around the text do not count as a change; a difference inside it does, even one
        // of spacing or case.
        const bool header = Trim(mp->HeaderText) != Trim(tp->HeaderText);
        // a new package header invalidates the body: it is written again with it
        const bool body = !mp->BodyText.empty() && (header || Trim(mp->BodyText) != Trim(tp->BodyText));
        if (header) {
            heading.Write();
            exec->Add(mp->HeaderDef(), stStatement, name, dboPackage, odbAlter, {}, PkgTerminator());
        }
        // The header goes before the body, since Oracle compiles a body against its header. If
        // just the body differs, the header is left alone.
        if (body) {
            heading.Write();
            exec->Add(mp->BodyDef(), stStatement, name, dboPackage, odbAlter, {}, PkgTerminator());
        } else if (mp->BodyText.empty() && !tp->BodyText.empty()) {
            heading.Write();
            exec->Add("DROP PACKAGE BODY " + mp->QuoteIdent(name), stStatement, name, dboPackage, odbDrop, {},
                      GenScriptTerm(cmp.DatabaseType));
        }
    }
}

void GenScriptPkgCreate(TCustomDBComparer& cmp) {
    TCustomObjs* m = cmp.GetMObjs();
    TCustomObjs* t = cmp.GetTObjs();
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!m || !t || !exec) return;
    TStepHeading heading(exec, "/* Create package... */");
    for (const auto& e : m->Packages) {
        auto* p = dynamic_cast<TPkgData*>(e.obj.get());
        if (!p || HasPackage(t, p->GetObjName())) continue;
        heading.Write();
        // Def holds both parts, so a new package with a body is added as one entry with a "/" line
        // inside.
        exec->Add(p->Def(), stStatement, p->GetObjName(), dboPackage, odbCreate, {}, PkgTerminator());
    }
}

}  // namespace qx::dbc
