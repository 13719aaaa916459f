// Column alteration: turns each column that a master table and its target twin
// both have but define differently into the statements that make the target
// column like the master's, as the target engine's script writer words them; a
// change no statement can make is reported, not written.
#pragma once
#include "dbcComp_Tbl.h"
#include "dbcRehearsal.h"

namespace qx::dbc {

class TDmnData;

// One column a master table and its target twin define differently, as the
// alteration step hands it to the target engine's script writer.
struct TColumnChange {
    TCustomDBComparer& cmp;
    TCustomSQLExec* exec;
    TTblData& table;
    TFldData& M;  // the master's column
    TFldData& T;  // the target's column
    bool wrote = false;
    bool copied = false;  // the column went through a new one
    std::string tbl, col;

    std::string Q(const std::string& n) const;
    // Adds an ALTER of this column to the script.
    TStatement* Add(const std::string& text, TDbOperation op = odbAlter);
    TStatement* Comment(const std::string& text);
    void Note(const std::string& text, TStatement* st);
    // The views over the table are made again after it.
    void Views();
    std::string AlterHead() const;
    std::string Where() const;
    void CannotBeDone(const std::string& why, TMsgType type = mt_Wrn);
    // An identity or generated column that the engine's ALTER cannot give or take: an error of the comparison.
    bool GenerationRefused(const char* engine);
};

void GenScriptColumnsAlter(TCustomDBComparer& cmp);
// Why the target's rows keep a narrowed text column of t from becoming m's (a
// value longer than the new type holds), asked of the target's server; empty
// when they fit or the server cannot be asked.
std::string NarrowingRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData& t);
// A column's type as messages name it: UNSIGNED too, which the engine's type text leaves out.
std::string ShownType(const TFldData& f);
// Why the target's rows keep a column of t from becoming NOT NULL as m's is (rows
// that hold NULL in it, or rows a NOT NULL column added without a value would
// leave NULL), asked of the target's server; empty when none do, the server cannot
// be asked, or t is nullptr (a new table).
std::string NullsRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData* t);
// Why the target's rows keep the keys and checks the master gives its table schema.name
// from being made (a check they break, a unique or primary key whose value they repeat,
// a foreign key whose referenced row they lack), counted on the target's server; empty
// when none do or the server cannot be asked. t is the target's table where the
// tables are read (a pass of foreign keys alone reads none).
std::string RowsRefused(TCustomDBComparer& cmp, const std::string& schema, const std::string& name, const TTblData* t);
// The key a refusal names the rows of the target's table t by: its primary key, else a unique
// key or index of columns that hold no NULL; empty where it has none.
TStrings RefusalKey(TCustomDBComparer& cmp, const TTblData& t);
// The rows of t a refusal names, from the rows an engine's own query read (each row the values
// of key, then those of the columns): n rows, the first one's values, and the keys of the first
// rows that hold them.
TRefusedRows RefusedRowsOfTable(const TTblData& t, const TStrings& key, const TStrings& columns, int64_t n,
                                const TReadRows& read);
// Why a domain of the target cannot become NOT NULL as the master's M is (rows of a
// column of it hold NULL), counted on the target's server; empty when none do.
std::string DomainNullsRefused(TCustomDBComparer& cmp, const TDmnData& M, const TDmnData& T);

}  // namespace qx::dbc
