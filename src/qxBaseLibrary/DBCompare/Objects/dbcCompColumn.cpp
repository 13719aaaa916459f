#include "dbcCompColumn.h"

#include <cstdint>

#include "dbcComp_Dmn.h"
#include "dbcDBComparer.h"
#include "dbcKinds.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

namespace {

const char* const CRLF = "\r\n";

constexpr int64_t kUnbounded = INT64_MAX;

// The characters a text column holds: its length, kUnbounded for a text without
// one (text, CLOB, varchar without a length), -1 for no text or not known.
int64_t TextRoom(const TFldData& f) {
    switch (f.FieldType) {
        case iftVarchar: case iftNVarChar: case iftVarChar2: case iftNVarChar2: case iftUniVarChar: case iftVarGraphic:
            return f.CharLength > 0 ? f.CharLength : kUnbounded;
        case iftChar: case iftNChar: case iftNationalChar: case iftUniChar: case iftGraphic:
            return f.CharLength > 0 ? f.CharLength : -1;
        case iftTinyText: return 255;
        case iftText: case iftLongVarchar: case iftMediumText: case iftLongText: case iftClob: case iftNText:
        case iftNClob: case iftDbClob: case iftUniText:
            return kUnbounded;
        default: return -1;
    }
}

// Whether the master's type holds fewer digits or characters than the target's:
// numbers of the same kind, texts of any kind (text to varchar(40)), array
// elements alike. Where a text that does not fit stops the copy of the column,
// text is not warned of.
bool Narrows(const TFldData& m, const TFldData& t, TDatabaseType engine) {
    if (m.ArrayBounds.size() != t.ArrayBounds.size()) return false;
    const auto numeric = [](TDBFieldType f) { return f == iftNumeric || f == iftDecimal || f == iftNumber; };
    if (numeric(m.FieldType) && numeric(t.FieldType))
        return m.Precision != 0 && t.Precision != 0 && (m.Precision - m.Scale < t.Precision - t.Scale || m.Scale < t.Scale);
    if (!ScriptWriter(engine).WarnsNarrowedText()) return false;
    const int64_t mr = TextRoom(m), tr = TextRoom(t);
    if (mr < 0 && tr < 0)  // binary and bit strings: of the same kind
        return m.FieldType == t.FieldType && m.CharLength > 0 && (t.CharLength == -1 || t.CharLength > m.CharLength);
    return mr > 0 && mr != kUnbounded && tr > mr;
}

// A column whose values may not fit the master's type: a warning in the log and
// in the script, as a dropped column gets, before the script runs.
void WarnNarrowing(TCustomDBComparer& cmp, const TTblData& table, const TFldData& m, const TFldData& t) {
    if (m.Computed() || t.Computed() || !Narrows(m, t, m.GetDatabaseType())) return;
    const std::string name = table.GetSchema().empty() ? table.GetObjName() : table.GetSchema() + "." + table.GetObjName();
    const std::string text = "Warning: column " + name + "." + m.GetObjName() + " is narrowed (" + t.FieldTypeDef() +
                             " -> " + m.FieldTypeDef() + "): values may be rounded or cut";
    cmp.MsgManager.AddMsg(text, mt_Wrn);
    cmp.DoLogNextLine(text);
    if (TCustomSQLExec* exec = cmp.GetSQLExec()) exec->AddComment(GenCommentText(cmp.DatabaseType, text));
}

}  // namespace

// A narrowed text column whose target rows hold longer values: the server would
// stop the script at it (MySQL then keeps what ran before), so the comparison
// says so first. Where the server cannot be asked, nothing is said.
std::string NarrowingRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData& t) {
    for (const auto& mc : m.Columns) {
        const TFldData* tc = FindField(t.Columns, mc->GetObjName());
        if (!tc || mc->Computed() || tc->Computed() || !mc->ArrayBounds.empty() || !tc->ArrayBounds.empty() ||
            !Narrows(*mc, *tc, m.GetDatabaseType()))
            continue;
        const int64_t room = TextRoom(*mc);
        if (room <= 0 || room == kUnbounded) continue;
        const auto n = TTargetSession(cmp.GetSQLExec())
                           .Ask("SELECT COUNT(*) FROM " + t.GetObjFullName() + " WHERE CHAR_LENGTH(" +
                                t.QuoteIdent(tc->GetObjName()) + ") > " + std::to_string(room));
        if (!n || n->empty() || *n == "0") continue;
        const std::string table = t.GetSchema().empty() ? t.GetObjName() : t.GetSchema() + "." + t.GetObjName();
        return "column " + table + "." + mc->GetObjName() + " is narrowed (" + tc->FieldTypeDef() + " -> " +
               mc->FieldTypeDef() + ") and " + *n + " rows hold longer values";
    }
    return {};
}

namespace {

// The domain a column is of, in its own model; nullptr for none.
const TDmnData* DomainOf(const TFldData& f) {
    if (f.FieldType != iftDomain || f.DomainName.empty() || !f.Objs) return nullptr;
    return dynamic_cast<const TDmnData*>(f.Objs->Domains.Find(f.Objs->KeyOf(f.DomainSchema, f.DomainName)));
}

// Whether a column holds no NULL: by its own NOT NULL or its domain's.
bool NotNull(const TFldData& f) {
    if (!f.Nullable) return true;
    const TDmnData* d = DomainOf(f);
    return d && d->TypeField && !d->TypeField->Nullable;
}

}  // namespace

// A column that becomes NOT NULL while target rows hold NULL in it, or one added
// NOT NULL to a table that holds rows the server gives no value: every engine's
// server refuses it where the script has changed what came before it (MySQL then
// keeps that), so the comparison says so first. Where the server cannot be asked,
// nothing is said.
std::string NullsRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData* t) {
    if (!t) return {};
    const std::string table = t->GetSchema().empty() ? t->GetObjName() : t->GetSchema() + "." + t->GetObjName();
    for (const auto& mc : m.Columns) {
        const TFldData* tc = FindField(t->Columns, mc->GetObjName());
        const std::string column = "column " + table + "." + mc->GetObjName();
        if (!tc) {
            const TDmnData* d = DomainOf(*mc);
            if (!NotNull(*mc) || ScriptWriter(m.GetDatabaseType()).FillsAddedColumn(*mc) ||
                (d && d->TypeField && !d->TypeField->GetDefValue().empty()))
                continue;
            if (const int64_t rows = TargetRowCount(cmp.GetSQLExec(), *t); rows > 0)
                return column + " is added NOT NULL without a default to " + table + ", which holds " +
                       std::to_string(rows) + " rows";
            continue;
        }
        // a computed or generated column's values are the server's
        if (mc->Computed() || tc->Computed() || !mc->GenerationExpr.empty() || !tc->GenerationExpr.empty() ||
            !NotNull(*mc) || NotNull(*tc))
            continue;
        const auto n = TTargetSession(cmp.GetSQLExec())
                           .Ask("SELECT COUNT(*) FROM " + t->GetObjFullName() + " WHERE " +
                                t->QuoteIdent(tc->GetObjName()) + " IS NULL");
        if (!n || n->empty() || *n == "0") continue;
        return column + " becomes NOT NULL and " + *n + " rows hold NULL in it";
    }
    return {};
}

std::string TColumnChange::Q(const std::string& n) const { return M.QuoteIdent(n); }
TStatement* TColumnChange::Add(const std::string& text, TDbOperation op) {
    return exec ? exec->Add(text, stStatement, col, dboField, op, tbl) : nullptr;
}
TStatement* TColumnChange::Comment(const std::string& text) {
    return exec ? exec->AddComment(GenCommentText(cmp.DatabaseType, text)) : nullptr;
}
void TColumnChange::Note(const std::string& text, TStatement* st) { AddConversionNote(cmp, text, st); }
void TColumnChange::Views() { table.SetViewsReCreateFlag(); }
std::string TColumnChange::AlterHead() const { return "ALTER TABLE " + Q(tbl) + " ALTER COLUMN " + Q(col); }
std::string TColumnChange::Where() const { return " /" + tbl + "(" + col + ")/"; }
void TColumnChange::CannotBeDone(const std::string& why, TMsgType type) {
    AddCannotBeDone(cmp, "Cannot be done: " + tbl + "." + col + ": " + why + " (" + T.FieldTypeDef() + " -> " +
                             M.FieldTypeDef() + ")", type);
}
bool TColumnChange::GenerationRefused(const char* engine) {
    if (M.Identity == T.Identity && M.Generated == T.Generated && M.GenerationExpr == T.GenerationExpr &&
        (!M.Identity || (M.IdentitySeed == T.IdentitySeed && M.IdentityIncrement == T.IdentityIncrement)))
        return false;
    CannotBeDone(std::string("no ALTER of ") + engine + " makes or changes an identity or generated column", mt_Err);
    return true;
}



void GenScriptColumnsAlter(TCustomDBComparer& cmp) {
    TCustomObjs* master = cmp.GetMObjs();
    if (!master) return;
    TCustomSQLExec* exec = cmp.GetSQLExec();
    const TDatabaseType e = cmp.GetTObjs() ? cmp.GetTObjs()->GetDatabaseType() : cmp.DatabaseType;
    bool wrote = false;
    for (const auto& entry : master->Tables) {
        auto* m = dynamic_cast<TTblData*>(entry.obj.get());
        auto* t = m ? dynamic_cast<TTblData*>(m->RefObj) : nullptr;
        if (!t || m->ReCreated) continue;
        if (exec) ScriptWriter(e).MoveColumns(*exec, *m, *t);
        std::vector<std::pair<TFldData*, TFldData*>> pairs;
        for (auto& mc : m->Columns)
            if (TFldData* tc = FindField(t->Columns, mc->GetObjName())) pairs.emplace_back(mc.get(), tc);
        for (auto [mc, tc] : pairs) {
            if (ScriptWriter(e).AltersOnlyKeptColumns() && !tc->GetObjCreated()) continue;  // gone and made again from the master
            if (mc->CompareDef() != tc->CompareDef()) {
                WarnNarrowing(cmp, *m, *mc, *tc);
                TColumnChange c{cmp, exec, *m, *mc, *tc, false, false, m->GetObjName(), mc->GetObjName()};
                ScriptWriter(e).AlterColumn(c);
                wrote = wrote || c.wrote;
            }
            if (InCmpSet(cmp.GetCompareObjects(), coDescription) && mc->Description != tc->Description && exec)
                exec->AddDescription(mc);
        }
    }
    if (wrote && exec) exec->AddComment(CRLF);
}

}  // namespace qx::dbc
