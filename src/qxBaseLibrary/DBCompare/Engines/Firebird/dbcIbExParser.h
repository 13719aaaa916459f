// Firebird PSQL body parser: reads procedure, trigger and function bodies and
// the expressions of views, computed columns, expression indices and checks,
// statement by statement, to record what each object uses (tables, views,
// columns, procedures, generators, exceptions, indices, functions) as
// dependency links of the model. It checks no types and runs nothing; a body it
// cannot read yields messages and fewer links.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "dbcIBParser.h"

namespace qx::dbc {

// One open query: where its select list starts, whether its sources are known
// (second pass) and the sources with their aliases.
class TSelectContext : public TObjectBase {
public:
    std::string ClassName() const override { return "TSelectContext"; }
    struct Pos {
        int Position = 1, PosY = 1, Column = 1, Sy = 0, SyStart = 1, IntValue = 0;
        char CurChar = 0, QuoteChar = 0;
        bool QuotedId = false;
        std::string SyWord, Ident, ValueText;
    } Start;
    bool Resolved = false;
    TStrings Sources;
    TStrings Aliases;
};

class TIbExParser : public TIbParser {
public:
    explicit TIbExParser(TCustomObjs* objs);
    ~TIbExParser() override;
    std::string ClassName() const override { return "TIbExParser"; }

    // Parses the stored body of an object of the model.
    void ParseObjBody(TDbObj* obj);
    // Parses the current text as the body of obj.
    void ParseObjTxt(TDbObj* obj);
    void ParseBody(TDbObj* obj, int startPos) override;
    std::string GetDefaultValue(TFldData* field) override;
    void ErrMsg(const std::string& text) override;
    // Computed columns and checks of a script are read again once their table
    // is in the model, so that they link to its columns; then the base linking.
    void Link_Depend() override;
    void AddLinkDepend(TDbObj* obj, const std::string& qualifier, const std::string& column);
    void SetSelectContext(TSelectContext& ctx) const;
    void GotoSelectContext(const TSelectContext& ctx);

    std::unique_ptr<TFldData> VarField;
    TStrings LocalVars;
    std::vector<std::unique_ptr<TSelectContext>> SelectContexts;
    TDbObj* CurObj = nullptr;

protected:
    void ParseDeclarations(TDbObj* obj);
    void ParseBlock(TDbObj* obj);
    void StatementCompound(TDbObj* obj);
    void ParseAssignment(TDbObj* obj, const std::string& name);
    void EndStatement();
    void ParseSelect(TDbObj* obj);
    void ParseWithSelect(TDbObj* obj);
    void ParseSelectList(TDbObj* obj);
    void ParseFromList(TDbObj* obj);
    void ParseJoinedTable(TDbObj* obj);
    void ParseTableRef(TDbObj* obj);
    void ParseSelectPlan(TDbObj* obj);
    void ParseIntoList(TDbObj* obj);
    void ParseOrderList(TDbObj* obj);
    void ParseExprList(TDbObj* obj);
    void ParseInsert(TDbObj* obj);
    void ParseUpdate(TDbObj* obj);
    void ParseDelete(TDbObj* obj);
    void ParseDmlTail(TDbObj* obj);
    void ParseOrderAndRows(TDbObj* obj);
    void ParseMerge(TDbObj* obj);
    void ParseExpression(TDbObj* obj);
    void ParseCondFactor(TDbObj* obj);
    void SimpleExpression(TDbObj* obj);
    void ParseExprTerm(TDbObj* obj);
    void ParseExprFactor(TDbObj* obj);
    void ParseFuncArgs(TDbObj* obj, bool units);
    void ParseWindow(TDbObj* obj);
    void ParseCase(TDbObj* obj);
    void ParseCast(TDbObj* obj);
    // Links a DML target (table, else view) and, with a column, that column.
    void LinkTarget(TDbObj* obj, const std::string& table, const std::string& column = {});
    void LinkOwnerColumn(TDbObj* obj, const std::string& column);
    void LinkFunction(TDbObj* obj, const std::string& name);
    bool IsClauseWord() const;
    TSelectContext* PushContext();
    void PopContext();
    bool IsLocalVar(const std::string& name) const;
    TDbObj* FindSource(const std::string& name) const;
    std::string ErrPrefix() const;
};

}  // namespace qx::dbc
