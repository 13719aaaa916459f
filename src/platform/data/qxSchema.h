// Schemas declared as data: the datasets (SQL with a {Where} place, a stored
// procedure, or a table statement built from the target table), their
// parameters, fields, target table and key, and the commands (SQL or stored
// procedure with output parameters) of one service. Found by name regardless of
// case. A schema is built once at start and read-only afterwards, so it may be
// shared by threads. References handed out stay valid as long as the schema.
#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "qxDataTypes.h"

namespace qx::data {

enum class StatementType {
    SQL,              // text is a SELECT, usually with a {Where} place
    StoredProcedure,  // text is the procedure name
    Table,            // built from the target table and the fields
};

enum class ParamDirection { Input, Output, InputOutput };

struct ParamDef {
    std::string name;
    DataType type = DataType::String;
    int32_t size = 0;
    ParamDirection direction = ParamDirection::Input;
    Variant defaultValue;  // Empty: none
};

struct DatasetDef {
    std::string name;
    StatementType statementType = StatementType::SQL;
    std::string text;
    std::string targetTable;  // where changes are written; empty: read only
    std::vector<ParamDef> params;
    std::vector<FieldDef> fields;

    // Declaration helpers (chainable).
    DatasetDef& Field(std::string fieldName, DataType type, int32_t size = 0, uint8_t flags = ffNone);
    DatasetDef& Param(std::string paramName, DataType type, int32_t size = 0,
                      ParamDirection direction = ParamDirection::Input, Variant defaultValue = {});

    // Fields marked ffKey, in order; when none is marked, the field "ID_" if present.
    std::vector<std::string> KeyFields() const;
    int FieldIndex(std::string_view field) const { return FindField(fields, field); }
    const ParamDef* FindParam(std::string_view param) const;
};

struct CommandDef {
    std::string name;
    StatementType statementType = StatementType::StoredProcedure;  // SQL or StoredProcedure
    std::string text;  // SQL with :NAME parameters, or the procedure name
    std::vector<ParamDef> params;

    CommandDef& Param(std::string paramName, DataType type, int32_t size = 0,
                      ParamDirection direction = ParamDirection::Input, Variant defaultValue = {});
    const ParamDef* FindParam(std::string_view param) const;
};

// A name the schema lacks.
class ESchemaError : public EDataError {
public:
    using EDataError::EDataError;
};

class Schema {
public:
    Schema() = default;
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;

    // Declares a dataset or command; a name already declared is refused.
    DatasetDef& AddDataset(std::string name, StatementType type, std::string text,
                           std::string targetTable = {});
    CommandDef& AddCommand(std::string name, StatementType type, std::string text);

    const DatasetDef* FindDataset(std::string_view name) const;  // nullptr when absent
    const CommandDef* FindCommand(std::string_view name) const;
    // Throw ESchemaError "找不到名为%s的数据集！" / "找不到名为%s的命令！".
    const DatasetDef& Dataset(std::string_view name) const;
    const CommandDef& Command(std::string_view name) const;

    size_t DatasetCount() const { return datasets_.size(); }
    size_t CommandCount() const { return commands_.size(); }

private:
    std::deque<DatasetDef> datasets_;
    std::deque<CommandDef> commands_;
};

// Checks that a table, column or procedure name is a plain identifier
// (letters, digits, _ and $, not starting with a digit); throws EDataError.
void CheckIdentifier(std::string_view name);

}  // namespace qx::data
