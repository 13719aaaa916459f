// qxBillTypeCode: makes the C++ that the bill types' seed rows stand for.
//   qxBillTypeCode --types <90_seed_billtypes.sql> --traits <90_seed_billtypetraits.sql>
//                  --table <31_tables_bill.sql> --out <folder>
// writes into <folder>:
//   qxBillTypeTraitRows.inc  the rows of BILLTYPETRAIT for qx::billtypes::All(), the table's
//                            columns and the reading of one row of them (qxBillTypeTraits.cpp);
//   qxBillTypeRights.inc     one rights row per bill type: its function's id, name and group
//                            with the type's code (qxServerRights.cpp);
//   qxBillFunctionRows.inc   the bill module's functions, the types whose CLIENTACTION names
//                            one (qxBillFunctions.cpp).
// The seeds are read as the database reads them: INSERT statements with their column lists,
// and UPDATE statements naming the columns of a row inserted before (a traits row is its
// key and one UPDATE naming the traits that differ from their columns' defaults); texts in
// single quotes, numbers, NULL. A column a row leaves out takes its default from the
// definition of BILLTYPETRAIT (its DEFAULT, else NULL where the column takes one). A column
// of BILLTYPETRAIT this tool does not know, one a row leaves out that has no default, one a
// row names at its default's value, a column given twice, or a traits row without its
// BILLTYPE row, stops the build with a message naming it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "qxSqlItems.h"
#include "qxToolFiles.h"

namespace fs = std::filesystem;

namespace {

using qx::dbtool::Items;
using qx::dbtool::Literal;
using qx::dbtool::ReadFile;
using qx::dbtool::WriteFile;
using qx::dbtool::Trim;

using Value = std::optional<std::string>;  // nullopt: NULL
using Row = std::map<std::string, Value>;

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The statements of a script without its comments, split at ";" outside quotes.
std::vector<std::string> Statements(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            const size_t end = text.find('\'', i + 1);
            if (end == std::string::npos) throw std::runtime_error("unterminated text");
            cur += text.substr(i, end - i + 1);
            i = end;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) throw std::runtime_error("unterminated comment");
            i = end + 1;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == ';') {
            out.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!Trim(cur).empty()) out.push_back(Trim(cur));
    return out;
}

// A text without its quotes; a number or another expression (CURRENT_TIMESTAMP) as written.
Value ValueOf(const std::string& item) {
    if (Upper(item) == "NULL") return std::nullopt;
    if (item.size() >= 2 && item.front() == '\'' && item.back() == '\'') return item.substr(1, item.size() - 2);
    return item;
}

bool IsNumber(const std::string& s) {
    const size_t digits = s.rfind('-', 0) == 0 ? 1 : 0;
    return s.size() > digits && s.find_first_not_of("0123456789", digits) == std::string::npos;
}

// A column set twice for one row stops the build.
void SetOnce(Row& row, const std::string& column, const Value& value, const std::string& table) {
    if (!row.emplace(Upper(column), value).second)
        throw std::runtime_error(table + "." + Upper(column) + " given twice for one row");
}

// The rows a script gives a table: its INSERT statements (a column list and its
// values), each completed by the UPDATE statements that name its columns one by
// one ("UPDATE <table> SET NAME = value, ... WHERE <key> = <value>").
std::vector<Row> RowsOf(const std::string& script, const std::string& table, const std::string& key) {
    std::vector<Row> rows;
    for (std::string st : Statements(script)) {
        for (char& c : st)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        const std::string up = Upper(st);
        if (up.rfind("UPDATE ", 0) == 0) {
            const size_t set = up.find(" SET "), where = up.rfind(" WHERE ");
            if (set == std::string::npos || Trim(up.substr(7, set - 7)) != table) continue;
            if (where == std::string::npos || where < set) throw std::runtime_error("an UPDATE without its row: " + st.substr(0, 80));
            const std::string condition = Trim(st.substr(where + 7));
            const size_t eq = condition.find('=');
            if (eq == std::string::npos || Upper(Trim(condition.substr(0, eq))) != key)
                throw std::runtime_error(table + " rows are named by " + key + ", not by: " + condition);
            const Value id = ValueOf(Trim(condition.substr(eq + 1)));
            Row* row = nullptr;
            for (Row& r : rows)
                if (r.count(key) && r.at(key) == id) row = &r;
            if (!row) throw std::runtime_error("an UPDATE of " + table + " before its row: " + condition);
            for (const std::string& item : Items(st.substr(set + 5, where - set - 5))) {
                const size_t is = item.find('=');
                if (is == std::string::npos) throw std::runtime_error("NAME = value expected: " + item);
                SetOnce(*row, Trim(item.substr(0, is)), ValueOf(Trim(item.substr(is + 1))), table);
            }
            continue;
        }
        if (up.rfind("INSERT INTO ", 0) != 0) continue;
        const size_t open = st.find('(');
        if (open == std::string::npos || Trim(up.substr(12, open - 12)) != table) continue;
        const size_t close = st.find(')', open);
        const size_t values = close == std::string::npos ? close : up.find("VALUES", close);
        if (values == std::string::npos) throw std::runtime_error("cannot read: " + st.substr(0, 80));
        const size_t vOpen = st.find('(', values), vClose = st.rfind(')');
        const std::vector<std::string> columns = Items(st.substr(open + 1, close - open - 1));
        const std::vector<std::string> items = Items(st.substr(vOpen + 1, vClose - vOpen - 1));
        if (columns.size() != items.size())
            throw std::runtime_error(table + ": " + std::to_string(columns.size()) + " columns but " +
                                     std::to_string(items.size()) + " values in: " + st.substr(0, 120));
        Row row;
        for (size_t i = 0; i < columns.size(); ++i) SetOnce(row, columns[i], ValueOf(items[i]), table);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The defaults of a table's columns as its CREATE TABLE gives them: a DEFAULT
// clause, else NULL where the column takes one; a NOT NULL column without a
// default has none (every row names it).
std::map<std::string, Value> Defaults(const std::string& script, const std::string& table) {
    for (std::string st : Statements(script)) {
        for (char& c : st)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        const std::string up = Upper(st);
        const size_t open = st.find('(');
        if (up.rfind("CREATE TABLE ", 0) != 0 || open == std::string::npos || Trim(up.substr(13, open - 13)) != table)
            continue;
        std::map<std::string, Value> defaults;
        for (const std::string& item : Items(st.substr(open + 1, st.rfind(')') - open - 1))) {
            const std::string u = Upper(item);
            if (u.rfind("CONSTRAINT ", 0) == 0 || u.rfind("PRIMARY KEY", 0) == 0 || u.rfind("UNIQUE", 0) == 0) continue;
            const std::string name = u.substr(0, u.find(' '));
            const size_t at = u.find(" DEFAULT ");
            if (at == std::string::npos) {
                if (u.find(" NOT NULL") == std::string::npos) defaults[name] = std::nullopt;
                continue;
            }
            const std::string rest = Trim(item.substr(at + 9));
            const size_t end = rest.front() == '\'' ? rest.find('\'', 1) + 1 : rest.find(' ');
            defaults[name] = ValueOf(rest.substr(0, end));
        }
        return defaults;
    }
    throw std::runtime_error("no CREATE TABLE " + table);
}

// The columns of BILLTYPETRAIT, in the order of the struct's members.
enum Kind { kInt64, kInt, kFlag, kText };
struct Column {
    const char* name;
    const char* member;
    Kind kind;
};
const Column kColumns[] = {
    {"BILLTYPE_ID", "typeId", kInt64},      {"CODE_", "code", kText},
    {"FAMILY", "family", kText},            {"MONEYSIGN", "moneySign", kInt},
    {"LINEDIRECTION", "lineDirection", kInt}, {"TWOSTORES", "twoStores", kFlag},
    {"LINESRULE", "linesRule", kText},      {"COSTFROM", "costFrom", kText},
    {"CONSIGNMENT", "consignment", kText},  {"DEBITACCOUNT", "debitAccount", kText},
    {"CREDITACCOUNT", "creditAccount", kText}, {"SETSPRICE", "setsPrice", kFlag},
    {"MOVESSTOCK", "movesStock", kFlag},
    {"KEEPSCOST", "keepsCost", kFlag},      {"RECOSTED", "recosted", kFlag},
    {"WRITESCOST", "writesCost", kFlag},     {"NEEDSCOST", "needsCost", kFlag},
    {"COSTSEVERYLINE", "costsEveryLine", kFlag}, {"SELLSATPRICE", "sellsAtPrice", kFlag},
    {"PRICESIDE", "priceSide", kInt},       {"REDWORDINPLACE", "redWordInPlace", kFlag},
    {"OPENINGSTOCK", "openingStock", kFlag}, {"OPENMONEY", "openMoney", kText},
    {"OPENSIGN", "openSign", kInt},         {"OPENSIDE", "openSide", kInt},
    {"FLOWSIDE", "flowSide", kInt},         {"SETTLES", "settles", kInt},
    {"SETTLESFLOW", "settlesFlow", kFlag},  {"MONEYLINES", "moneyLines", kFlag},
    {"REPORTGROUP", "reportGroup", kText},  {"LINEMONEY", "lineMoney", kInt},
    {"ORDERBILL", "orderBill", kFlag},      {"REPAIRTASK", "repairTask", kText},
    {"ALLOWSNEGATIVE", "allowsNegative", kFlag}, {"COUNTSSTOCK", "countsStock", kFlag},
    {"SOURCETYPE", "sourceType", kText},    {"CLIENTACTION", "clientAction", kText},
    {"ACTIONNAME", "actionName", kText},    {"NEWLINEDIRECTION", "newLineDirection", kInt},
    {"RIGHTID", "rightId", kInt64},         {"RIGHTNAME", "rightName", kText},
    {"RIGHTGROUP", "rightGroup", kText},
};

std::string Cxx(const Column& c, const Value& v) {
    if (c.kind != kText && v && !IsNumber(*v))
        throw std::runtime_error(std::string("BILLTYPETRAIT.") + c.name + " takes a number, not " + *v);
    switch (c.kind) {
        case kText: return Literal(v.value_or(""));
        case kFlag: return v && *v != "0" ? "true" : "false";
        case kInt64: return v ? *v + "LL" : "0";
        case kInt: return v.value_or("0");
    }
    return "";
}

const char* const kHead = "// Made by qxBillTypeCode from db/schema/90_seed_billtypes.sql and\n"
                          "// db/schema/90_seed_billtypetraits.sql when the project builds; edit the seeds.\n";

std::string TraitRows(const std::vector<Row>& traits) {
    std::ostringstream o;
    o << kHead << "\nconst std::vector<TqxBillTypeTraits>& All() {\n    static const std::vector<TqxBillTypeTraits> rows = {\n";
    for (const Row& r : traits) {
        o << "        {";
        bool first = true;
        for (const Column& c : kColumns) {
            o << (first ? "" : ", ") << "." << c.member << " = " << Cxx(c, r.at(c.name));
            first = false;
        }
        o << "},\n";
    }
    o << "    };\n    return rows;\n}\n\nconst std::vector<std::string>& TraitColumns() {\n"
         "    static const std::vector<std::string> names = {";
    bool first = true;
    for (const Column& c : kColumns) {
        o << (first ? "" : ", ") << Literal(c.name);
        first = false;
    }
    o << "};\n    return names;\n}\n\nTqxBillTypeTraits TraitsFromRow(const std::vector<std::optional<std::string>>& v) {\n"
         "    TqxBillTypeTraits t;\n";
    int i = 0;
    for (const Column& c : kColumns) {
        const std::string at = "v.at(" + std::to_string(i++) + ")";
        switch (c.kind) {
            case kText: o << "    t." << c.member << " = " << at << ".value_or(\"\");\n"; break;
            case kFlag: o << "    t." << c.member << " = Number(" << at << ") != 0;\n"; break;
            case kInt64: o << "    t." << c.member << " = Number(" << at << ");\n"; break;
            case kInt: o << "    t." << c.member << " = static_cast<int>(Number(" << at << "));\n"; break;
        }
    }
    o << "    return t;\n}\n";
    return o.str();
}

std::string Rights(const std::vector<Row>& traits, const std::map<std::string, std::string>& codes) {
    std::ostringstream o;
    o << kHead << "// Per bill type: the function guarding it, its name, who registers it, the type's code.\n"
      << "const TqxBillTypeRight kBillTypeRights[] = {\n";
    for (const Row& r : traits)
        o << "    {" << *r.at("RIGHTID") << "LL, " << Literal(r.at("RIGHTNAME").value_or("")) << ", "
          << Literal(r.at("RIGHTGROUP").value_or("")) << ", " << Literal(codes.at(*r.at("BILLTYPE_ID"))) << "},\n";
    o << "};\n";
    return o.str();
}

std::string Functions(const std::vector<Row>& traits, const std::map<std::string, std::string>& codes) {
    const std::map<std::string, std::string> types = {
        {"PURCHASE", "atPurchaseBill"}, {"SALE", "atSaleBill"}, {"FINANCE", "atFinanceBill"}, {"STOCK", "atStockBill"}};
    std::ostringstream rows;
    size_t n = 0;
    for (const Row& r : traits) {
        const std::string action = r.at("CLIENTACTION").value_or("NONE");
        if (action == "NONE") continue;
        auto t = types.find(action);
        if (t == types.end()) throw std::runtime_error("unknown CLIENTACTION " + action + " of " + *r.at("CODE_"));
        if (!r.at("ACTIONNAME")) throw std::runtime_error("CLIENTACTION without ACTIONNAME: " + *r.at("CODE_"));
        rows << "    {" << *r.at("BILLTYPE_ID") << ", " << Literal(*r.at("ACTIONNAME")) << ", "
             << Literal(codes.at(*r.at("BILLTYPE_ID"))) << ", " << t->second << ", "
             << (action == "FINANCE" ? "false" : "true") << ", " << r.at("NEWLINEDIRECTION").value_or("0") << "},\n";
        ++n;
    }
    std::ostringstream o;
    o << kHead << "// The bill module's functions: id, name, bill type code, function type, goods lines,\n"
      << "// a new line's direction.\nconstexpr size_t kFunctionCount = " << n << ";\n"
      << "const TqxBillFunction kBillFunctionRows[kFunctionCount] = {\n"
      << rows.str() << "};\n";
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    fs::path typesFile, traitsFile, tableFile, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--types") typesFile = argv[i + 1];
        else if (opt == "--traits") traitsFile = argv[i + 1];
        else if (opt == "--table") tableFile = argv[i + 1];
        else if (opt == "--out") out = argv[i + 1];
    }
    if (typesFile.empty() || traitsFile.empty() || tableFile.empty() || out.empty() || argc != 9) {
        std::fprintf(stderr, "usage: qxBillTypeCode --types <seed> --traits <seed> --table <definition> --out <folder>\n");
        return 2;
    }
    try {
        std::map<std::string, std::string> codes;  // type id -> BILLTYPE.CODE_ as written
        for (const Row& r : RowsOf(ReadFile(typesFile), "BILLTYPE", "ID_"))
            codes[r.at("ID_").value_or("")] = r.at("CODE_").value_or("");
        std::vector<Row> traits = RowsOf(ReadFile(traitsFile), "BILLTYPETRAIT", "BILLTYPE_ID");
        if (traits.empty()) throw std::runtime_error("no BILLTYPETRAIT rows");
        const std::map<std::string, Value> defaults = Defaults(ReadFile(tableFile), "BILLTYPETRAIT");
        const auto checkKnown = [](const std::string& name) {
            for (const Column& c : kColumns)
                if (name == c.name) return;
            throw std::runtime_error("BILLTYPETRAIT." + name + " is not known to qxBillTypeCode");
        };
        for (const auto& [name, value] : defaults) checkKnown(name);
        for (Row& r : traits) {
            const std::string id = r.count("BILLTYPE_ID") ? r.at("BILLTYPE_ID").value_or("") : std::string();
            for (const auto& [name, value] : r) {
                checkKnown(name);
                const auto d = defaults.find(name);
                if (d != defaults.end() && d->second == value)
                    throw std::runtime_error("the traits of type " + id + " name " + name + " at its default (" +
                                             value.value_or("NULL") + "): leave it out");
            }
            for (const Column& c : kColumns) {
                if (r.count(c.name)) continue;
                const auto d = defaults.find(c.name);
                if (d == defaults.end())
                    throw std::runtime_error("the traits of type " + id + " do not answer " + c.name +
                                             ", which has no default");
                r[c.name] = d->second;
            }
            if (!codes.count(id)) throw std::runtime_error("traits of type " + id + " without its BILLTYPE row");
        }
        fs::create_directories(out);
        WriteFile(out / "qxBillTypeTraitRows.inc", TraitRows(traits));
        WriteFile(out / "qxBillTypeRights.inc", Rights(traits, codes));
        WriteFile(out / "qxBillFunctionRows.inc", Functions(traits, codes));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qxBillTypeCode: %s\n", e.what());
        return 1;
    }
    return 0;
}
