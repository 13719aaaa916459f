#include "qxSchema.h"

#include <cctype>

#include "qxText.h"

namespace qx::data {

DatasetDef& DatasetDef::Field(std::string fieldName, DataType type, int32_t size, uint8_t flags) {
    if (FindField(fields, fieldName) >= 0) throw EDataError("数据集“" + name + "”的字段“" + fieldName + "”重复！");
    fields.push_back(FieldDef{std::move(fieldName), type, size, flags});
    return *this;
}

DatasetDef& DatasetDef::Param(std::string paramName, DataType type, int32_t size, ParamDirection direction,
                              Variant defaultValue) {
    params.push_back(ParamDef{std::move(paramName), type, size, direction, std::move(defaultValue)});
    return *this;
}

std::vector<std::string> DatasetDef::KeyFields() const {
    std::vector<std::string> k;
    for (const auto& f : fields)
        if (f.InKey()) k.push_back(f.name);
    if (k.empty()) {
        int i = FindField(fields, "ID_");
        if (i >= 0) k.push_back(fields[static_cast<size_t>(i)].name);
    }
    return k;
}

namespace {
template <class P> const ParamDef* findParam(const std::vector<P>& params, std::string_view name) {
    for (const auto& p : params)
        if (text::SameText(p.name, name)) return &p;
    return nullptr;
}
}  // namespace

const ParamDef* DatasetDef::FindParam(std::string_view param) const { return findParam(params, param); }
const ParamDef* CommandDef::FindParam(std::string_view param) const { return findParam(params, param); }

CommandDef& CommandDef::Param(std::string paramName, DataType type, int32_t size, ParamDirection direction,
                              Variant defaultValue) {
    params.push_back(ParamDef{std::move(paramName), type, size, direction, std::move(defaultValue)});
    return *this;
}

void CheckIdentifier(std::string_view name) {
    bool ok = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$')) ok = false;
    if (!ok) throw EDataError("名称“" + std::string(name) + "”不是有效的标识符！");
}

DatasetDef& Schema::AddDataset(std::string name, StatementType type, std::string text, std::string targetTable) {
    if (FindDataset(name)) throw ESchemaError("数据集“" + name + "”重复！");
    if (!targetTable.empty()) CheckIdentifier(targetTable);
    if (type == StatementType::StoredProcedure) CheckIdentifier(text);
    if (type == StatementType::Table && targetTable.empty())
        throw ESchemaError("数据集“" + name + "”没有目标表！");
    DatasetDef d;
    d.name = std::move(name);
    d.statementType = type;
    d.text = std::move(text);
    d.targetTable = std::move(targetTable);
    datasets_.push_back(std::move(d));
    return datasets_.back();
}

CommandDef& Schema::AddCommand(std::string name, StatementType type, std::string text) {
    if (FindCommand(name)) throw ESchemaError("命令“" + name + "”重复！");
    if (type == StatementType::Table) throw ESchemaError("命令“" + name + "”的语句类型不正确！");
    if (type == StatementType::StoredProcedure) CheckIdentifier(text);
    CommandDef c;
    c.name = std::move(name);
    c.statementType = type;
    c.text = std::move(text);
    commands_.push_back(std::move(c));
    return commands_.back();
}

const DatasetDef* Schema::FindDataset(std::string_view name) const {
    for (const auto& d : datasets_)
        if (text::SameText(d.name, name)) return &d;
    return nullptr;
}

const CommandDef* Schema::FindCommand(std::string_view name) const {
    for (const auto& c : commands_)
        if (text::SameText(c.name, name)) return &c;
    return nullptr;
}

const DatasetDef& Schema::Dataset(std::string_view name) const {
    if (auto d = FindDataset(name)) return *d;
    throw ESchemaError("找不到名为" + std::string(name) + "的数据集！");
}

const CommandDef& Schema::Command(std::string_view name) const {
    if (auto c = FindCommand(name)) return *c;
    throw ESchemaError("找不到名为" + std::string(name) + "的命令！");
}

}  // namespace qx::data
