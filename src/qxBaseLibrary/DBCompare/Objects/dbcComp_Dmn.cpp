#include "dbcComp_Dmn.h"

#include "dbcCompColumn.h"
#include "dbcComp_Viw.h"
#include "dbcDBComparer.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

namespace {

const char* const CRLF = "\r\n";

}  // namespace

// ---------------------------------------------------------------- PostgreSQL type options

TPGTypeOptions::TPGTypeOptions(TDmnData* owner)
    : Owner(owner), Element(std::make_unique<TFldData>(owner ? owner->Objs : nullptr)) {}

TPGTypeOptions::~TPGTypeOptions() { CompositeAttributes.clear(); }

// ---------------------------------------------------------------- domains

TDmnData::TDmnData(TCustomObjs* objs)
    : TDbObj(objs), TypeField(std::make_unique<TFldData>(objs)), PGOptions(std::make_unique<TPGTypeOptions>(this)) {
    KindCode = kcDomain;
    TypeField->OwnerObj = this;
}

TDmnData::~TDmnData() {
    PGOptions.reset();
    Members.clear();
    Attributes.clear();
    AddedAttributes.clear();
}

std::string TDmnData::TypeDef() const { return ScriptWriter(GetDatabaseType()).DomainType(*this); }

std::string TDmnData::Def() const { return ScriptWriter(GetDatabaseType()).DomainCreate(*this); }

std::string TDmnData::DropDef() const { return ScriptWriter(GetDatabaseType()).DomainDrop(*this); }

void TDmnData::DoBeforeCreate() {
    TDbObj::DoBeforeCreate();
    for (auto& l : DependsOn)
        if (l->Active && l->DependObj && l->DependObj != this && l->DependObj->KindCode == kcDomain) {
            l->DependObj->CreateDependDef();
            l->Active = false;
        }
}

void TDmnData::DoBeforeDrop() {
    TDbObj::DoBeforeDrop();
    for (auto& l : UsedBy) {
        TDbObj* d = l->DependObj;
        if (!l->Active || !d || d == this) continue;
        if (d->KindCode == kcDomain || d->KindCode == kcView) {
            d->DropDependDef();
            l->Active = false;
        } else if (d->KindCode == kcField) {
            d->DoBeforeDrop();
        }
    }
}

void TDmnData::CheckTableDomainChange(const std::string& tableName, const std::string& fieldName) {
    TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr;
    TCustomObjs* target = Objs ? Objs->GetObjsTarget() : nullptr;
    TCustomSQLExec* exec = GetSQLExec();
    if (!master || !target) return;
    auto* mt = dynamic_cast<TTblData*>(master->Tables.Find(tableName));
    auto* tt = dynamic_cast<TTblData*>(target->Tables.Find(tableName));
    TFldData* mc = mt ? FindField(mt->Columns, fieldName) : nullptr;
    TFldData* tc = tt ? FindField(tt->Columns, fieldName) : nullptr;
    if (!mc || !tc || mc->FieldType != iftDomain || tc->FieldType != iftDomain || mc->DomainName == tc->DomainName)
        return;
    if (TDbObj* d = master->Domains.Find(master->KeyOf(mc->DomainSchema, mc->DomainName)); d && !d->GetObjCreated()) d->CreateDependDef();
    std::string text;
    if (Objs->Firebird3Road())
        text = "ALTER TABLE " + QuoteIdent(tableName) + " ALTER COLUMN " + QuoteIdent(fieldName) + " TYPE " +
               QuoteIdent(mc->DomainName);
    else
        text = "update rdb$relation_fields set rdb$field_source='" + mc->DomainName + "'" + CRLF +
               "where rdb$relation_name='" + tableName + "' and rdb$field_name='" + fieldName + "'";
    if (!exec) return;
    TStatement* st = exec->Add(text, stStatement, tableName, dboTable, odbAlter);
    exec->DoMsgWrn("Assign table field to domain", st);
    for (TViwData* v : ObjectsOf<TViwData>(target->Views)) {
        bool uses = false;
        for (auto& l : v->DependsOn) {
            const TDbObj* d = l->DependObj;
            if (!d) continue;
            if (d == tt) uses = true;
            if (auto* c = dynamic_cast<const TFldData*>(d); c && c->OwnerObj == tt) uses = true;
        }
        if (!uses || !v->GetObjCreated()) continue;
        v->DropDependDef();
        v->SetReCreate(true);
    }
}

// ---------------------------------------------------------------- domain steps

void GenScriptDmnCreate(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!master) return;
    TStepHeading heading(exec, ScriptWriter(cmp.DatabaseType).DomainCreateHeading(), false);
    for (TDmnData* d : ObjectsOf<TDmnData>(master->Domains)) {
        if (d->RefObj || d->GetObjCreated()) continue;
        heading.Write();
        d->CreateDependDef();
        if (exec && InCmpSet(cmp.GetCompareObjects(), coDescription) && !d->Description.empty()) exec->AddDescription(d);
    }
}

void GenScriptDmnAlter(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!master) return;
    for (TDmnData* M : ObjectsOf<TDmnData>(master->Domains)) {
        auto* T = dynamic_cast<TDmnData*>(M->RefObj);
        if (!T) continue;
        ScriptWriter(cmp.DatabaseType).AlterDomain(cmp, *M, *T);
        if (exec && InCmpSet(cmp.GetCompareObjects(), coDescription) && M->Description != T->Description)
            exec->AddDescription(M);
    }
}

void GenScriptDmnDrop(TCustomDBComparer& cmp) {
    TCustomObjs* master = cmp.GetMObjs();
    TCustomObjs* target = cmp.GetTObjs();
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!target) return;
    std::vector<TDmnData*> gone;
    for (TDmnData* d : ObjectsOf<TDmnData>(target->Domains))
        if (!d->RefObj && d->GetObjCreated()) gone.push_back(d);
    for (TDmnData* d : gone)
        for (auto& l : d->UsedBy)
            if (auto* v = dynamic_cast<TViwData*>(l->DependObj); v && master && master->Views.Find(v->ObjKeyDef()))
                v->SetReCreate(true);
    TStepHeading heading(exec, ScriptWriter(cmp.DatabaseType).DomainDropHeading(), false);
    for (TDmnData* d : gone) {
        heading.Write();
        d->DropDependDef();
    }
    for (TViwData* v : ObjectsOf<TViwData>(target->Views)) {
        if (!v->ReCreate) continue;
        v->DropDependDef();
        if (auto* m = dynamic_cast<TViwData*>(v->RefObj)) {
            m->CreateDependDef();
            v->CurrentDefinition = m->CurrentDefinition;
            m->ReCreate = false;
        }
        v->ReCreate = false;
    }
}

void GenScriptCnvCreate(TCustomDBComparer& cmp) { CreateMissing(cmp, &TCustomObjs::Conversions); }
void GenScriptCnvAlter(TCustomDBComparer& cmp) { RecreateChanged(cmp, &TCustomObjs::Conversions); }
void GenScriptCnvDrop(TCustomDBComparer& cmp) { DropUnpaired(cmp, &TCustomObjs::Conversions); }

}  // namespace qx::dbc
