// Build-time generator of the contract code. Reads the type table and the service
// tables and writes the record and array classes, the service interfaces,
// factories, proxies and invokers, the definition entries and, for the tests, an
// echo implementation and a call of every operation with sample values. With
// --mirrors it writes the client framework's mirrors of contract records instead.
//   qxContractGen <types> <core.services> <library.services> <outdir>
//   qxContractGen --mirrors <types> <mirrors> <outdir>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Type before name, as on a table line. MirrorField has the opposite order, which matters because
// both are filled by position.
struct Field { std::string type, name; };
// Filled by position in ReadTypes, so a new member belongs at the end or the initialiser there
// must follow. The ancestor is empty for a root record.
struct Record { std::string name, uid, ancestor, doc; bool platform = false; std::vector<Field> fields; };
// An external array has its class written by hand: no class is generated for it, but it still gets
// a definition entry and a place in ContractClasses, so its class must be visible to the generated
// source.
struct Array { std::string name, uid, element; bool external = false, platform = false; };
// The flag holds the table's own word, In, Out or InOut. It is pasted behind "ParamFlag::" in the
// definitions, so the words must match the enumerators.
struct Param { std::string flag, type, name; };
struct Op { std::string name, uid, result, doc; std::vector<Param> params; };
struct Service { std::string name, uid, iid, ancestor; std::vector<Op> ops; bool isAbstract = false; };

// Both lists keep table order, which the definition entries repeat. The writers hold pointers into
// them, so nothing may be added once reading is over.
std::vector<Record> records;
std::vector<Array> arrays;

// Splits at any white space, so indentation in the tables has no meaning. A blank line gives an
// empty list, which is why the readers test for that before they look at the first word.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Takes the text after the keyword and one separator: "doc The key" gives "The key". Working on
// the raw line keeps the spacing that Words would lose. The keyword needs at least one character
// after it, or substr throws.
std::string Rest(const std::string& line, const std::string& key) {
    auto p = line.find(key);
    return line.substr(p + key.size() + 1);
}

[[noreturn]] void Fail(const std::string& file, int n, const std::string& what) {
    throw std::runtime_error(file + ":" + std::to_string(n) + ": " + what);
}

// Reads the table line by line, each field or doc line going to the record read last. A line that
// starts with no keyword and has two words is a field: "Integer Count" adds Count. A misspelled
// type therefore passes here and fails later, when a writer looks the type up.
void ReadTypes(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        auto w = Words(line);
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "record") {
            if (w.size() < 3) Fail(file, n, "record needs a name and a UID");
            Record r{w[1], w[2], {}, {}, false, {}};
            // Extra words may come in any order: "platform" sets the flag, and another word is
            // taken as the ancestor. With two such words the last one counts.
            for (size_t i = 3; i < w.size(); ++i) (w[i] == "platform" ? (void)(r.platform = true) : (void)(r.ancestor = w[i]));
            records.push_back(r);
        } else if (w[0] == "array") {
            if (w.size() < 4) Fail(file, n, "array needs a name, a UID and an element type");
            Array a{w[1], w[2], w[3], false, false};
            for (size_t i = 4; i < w.size(); ++i) {
                if (w[i] == "external") a.external = true;
                if (w[i] == "platform") a.platform = true;
            }
            arrays.push_back(a);
        } else if (w[0] == "doc") {
            if (records.empty()) Fail(file, n, "doc outside a record");
            records.back().doc = Rest(line, "doc");
        } else {
            // A field must be exactly a type and a name. An array line in between doesn't close
            // the record, so fields after it still go to the last record.
            if (records.empty() || w.size() != 2) Fail(file, n, "field outside a record");
            records.back().fields.push_back({w[0], w[1]});
        }
    }
}

// Stricter than ReadTypes, since each line here begins with a keyword: an unknown first word stops
// the run with file and line. Operations go to the last service, parameters and docs to its last
// operation.
std::vector<Service> ReadServices(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file);
    std::vector<Service> svcs;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        auto w = Words(line);
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "service") {
            if (w.size() != 5) Fail(file, n, "service <Name> <UID> <IID> <Ancestor>");
            // "abstract" in place of the ancestor: a platform service others inherit from
            if (w[4] == "abstract") svcs.push_back({w[1], w[2], w[3], "", {}, true});
            else svcs.push_back({w[1], w[2], w[3], w[4], {}});
        } else if (w[0] == "op") {
            if (svcs.empty() || w.size() != 4) Fail(file, n, "op <Name> <UID> <Result>");
            // A "-" in the table becomes an empty result, which the writers read as void.
            svcs.back().ops.push_back({w[1], w[2], w[3] == "-" ? "" : w[3], {}, {}});
        } else if (w[0] == "doc") {
            if (svcs.empty() || svcs.back().ops.empty()) Fail(file, n, "doc outside an operation");
            svcs.back().ops.back().doc = Rest(line, "doc");
        } else if (w[0] == "In" || w[0] == "Out" || w[0] == "InOut") {
            if (svcs.empty() || svcs.back().ops.empty() || w.size() != 3) Fail(file, n, "parameter outside an operation");
            svcs.back().ops.back().params.push_back({w[0], w[1], w[2]});
        } else {
            Fail(file, n, "unknown line");
        }
    }
    return svcs;
}

// The sizes are compared first because std::equal is given no end for b and would otherwise read
// past it.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Table types that are held by value; a type not listed here is looked up as Binary, a record or
// an array. The C++ names start with "::" so that they mean the same in every namespace the
// generated code is placed in.
const std::map<std::string, std::string> kScalars = {
    {"String", "std::string"}, {"Utf8String", "std::string"}, {"Widestring", "std::string"},
    {"Integer", "int32_t"}, {"Int64", "int64_t"}, {"Double", "double"}, {"Currency", "::qx::Currency"},
    {"DateTime", "::qx::TDateTime"}, {"Boolean", "bool"}, {"Variant", "::qx::Variant"},
    {"Decimal", "::qx::Variant"}, {"Guid", "::qx::remoting::Guid"}};

bool IsScalar(const std::string& t) { return kScalars.count(t) > 0; }

// C++ class of an object type (records and arrays by name, letter case ignored).
std::string ObjectClass(const std::string& t) {
    // Binary comes from the remoting library and appears in no table, so it is answered before the
    // search.
    if (t == "Binary") return "::qx::remoting::Binary";
    for (auto& r : records) if (SameText(r.name, t)) return "::qx::services::" + r.name;
    for (auto& a : arrays) if (SameText(a.name, t)) return "::qx::services::" + a.name;
    // Raised while files are being written, so output already started stays behind; the exit code
    // 1 tells the build not to use it.
    throw std::runtime_error("unknown type " + t);
}

// The bare class, without ownership. HeldType adds the unique_ptr for objects; declarations that
// take a plain pointer use this one.
std::string CppType(const std::string& t) { return IsScalar(t) ? kScalars.at(t) : ObjectClass(t); }

// Compares letter case exactly, unlike ObjectClass, so an ancestor must be spelled just as its
// record is.
const Record* FindRecord(const std::string& n) {
    for (auto& r : records) if (r.name == n) return &r;
    return nullptr;
}

// Makes a C++ string literal by escaping quotes and backslashes: a"b becomes "a\"b". Line breaks
// need no care because every text comes from a single table line.
std::string Q(const std::string& s) {
    std::string r = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') r += '\\';
        r += c;
    }
    return r + "\"";
}

std::string Header(const std::string& what) {
    return "// Generated by qxContractGen from the contract tables; edit the tables, not this file.\n// " + what + "\n";
}

// ---------------- types ----------------

void WriteTypes(const std::string& dir) {
    // The header is written first with its classes in inheritance order, then the source with
    // their registration. Array classes are declared in advance because records may hold pointers
    // to them, while arrays themselves are defined after the records they contain.
    std::ofstream h(dir + "/qxContractTypes.h");
    h << Header("The contract's records, arrays and their collections.") << "#pragma once\n"
      << "#include <cstdint>\n#include <memory>\n#include <string>\n#include <vector>\n\n"
      << "#include \"qxContractBase.h\"\n#include \"qxServiceDefinition.h\"\n\nnamespace qx::services {\n\n";
    // arrays may be fields of records
    for (auto& a : arrays)
        if (!a.external) h << "class " << a.name << ";\n";
    h << "\n";
    // ancestors first
    std::vector<const Record*> order;
    // Repeats passes over the table and takes a record once its ancestor has been taken. With B
    // derived from A but listed first, pass one takes A and pass two takes B. The loop relies on
    // known ancestors, unique names and no circle of ancestors; otherwise the count is never
    // reached.
    std::set<std::string> done;
    while (order.size() < records.size()) {
        for (auto& r : records) {
            if (done.count(r.name) || (!r.ancestor.empty() && !done.count(r.ancestor))) continue;
            order.push_back(&r);
            done.insert(r.name);
        }
    }
    for (auto* r : order) {
        // The ancestor becomes a second template argument, RecordT<B, A>, so the record inherits
        // through the template and not by naming A as a direct base.
        std::string base = r->ancestor.empty() ? "" : ", " + r->ancestor;
        h << "class " << r->name << " : public remoting::RecordT<" << r->name << base << "> {\npublic:\n";
        for (auto& f : r->fields) {
            if (IsScalar(f.type)) {
                // Plain number and Boolean members would start with indeterminate values in C++,
                // so they get an explicit start value.
                std::string init = (f.type == "Integer" || f.type == "Int64" || f.type == "Double") ? " = 0"
                                   : f.type == "Boolean" ? " = false" : "";
                h << "    " << CppType(f.type) << " " << f.name << init << ";\n";
            } else if (f.type == "Binary") {
                // A stream field starts as an empty stream, whereas the other object fields below
                // start as null pointers.
                h << "    std::unique_ptr<remoting::Binary> " << f.name << " = std::make_unique<remoting::Binary>();\n";
            } else {
                h << "    std::unique_ptr<" << CppType(f.type) << "> " << f.name << ";\n";
            }
        }
        // The getter creates the stream again when the pointer has been moved out or reset, so
        // callers can use the reference without a null test.
        for (auto& f : r->fields)
            if (f.type == "Binary")
                h << "    // The stream of " << f.name << ", created empty when the field holds none.\n"
                  << "    remoting::Binary& Get" << f.name << "() { if (!" << f.name << ") " << f.name
                  << " = std::make_unique<remoting::Binary>(); return *" << f.name << "; }\n";
        h << "    static const remoting::ClassInfo& Class();\n};\n";
        h << "using " << r->name << "Collection = remoting::Collection<" << r->name << ">;\n\n";
    }
    for (auto& a : arrays) {
        if (a.external) continue;
        // Int64 is the one scalar element with an array class of its own. Any other element is
        // taken as a record class name, so an array of strings, for instance, can't be generated
        // and would have to be external.
        if (a.element == "Int64")
            h << "class " << a.name << " : public remoting::ScalarArrayT<" << a.name
              << ", int64_t, PropKind::Int64> {\npublic:\n    static const remoting::ClassInfo& Class();\n};\n\n";
        else
            h << "class " << a.name << " : public remoting::RecordArrayT<" << a.name << ", " << a.element
              << "> {\npublic:\n    static const remoting::ClassInfo& Class();\n};\n\n";
    }
    h << "// Definition entries: platform types first, then the contract's, in definition order.\n"
      << "std::vector<remoting::StructDef> ContractStructs();\nstd::vector<remoting::ArrayDef> ContractArrays();\n"
      << "// Every record and array class of the contract, in registration order.\n"
      << "std::vector<const remoting::ClassInfo*> ContractClasses();\n\n}  // namespace qx::services\n";

    std::ofstream c(dir + "/qxContractTypes.cpp");
    c << Header("Record and array classes, their registration and definition entries.")
      << "#include \"qxContractTypes.h\"\n\nnamespace qx::services {\n\nusing namespace remoting;\n\n";
    // The class information is a local static, built on first use. Its initialiser calls the
    // ancestor's Class(), so the ancestor is ready first whatever the order of the calls.
    for (auto* r : order) {
        c << "const ClassInfo& " << r->name << "::Class() {\n    static const ClassInfo ci = MakeRecordClass<" << r->name
          << ">(" << Q(r->name) << ", " << Q(r->uid) << ", "
          << (r->ancestor.empty() ? "nullptr" : "&" + r->ancestor + "::Class()") << ",\n        [](PropBuilder<"
          << r->name << ">& b) {\n";
        for (auto& f : r->fields) {
            // Scalars are registered by value with Field, streams, records and arrays through
            // their pointer with Object. The choice must match the member declared in the header.
            if (IsScalar(f.type)) c << "            b.Field(" << Q(f.name) << ", &" << r->name << "::" << f.name << ");\n";
            else c << "            b.Object(" << Q(f.name) << ", &" << r->name << "::" << f.name << ");\n";
        }
        // Keeps a record without fields from leaving an unused parameter in the generated lambda.
        if (r->fields.empty()) c << "            (void)b;\n";
        c << "        }, " << Q(r->doc) << ");\n    return ci;\n}\n\n";
    }
    for (auto& a : arrays) {
        if (a.external) continue;
        c << "const ClassInfo& " << a.name << "::Class() {\n    static const ClassInfo ci = MakeArrayClass<" << a.name
          << ">(" << Q(a.name) << ", " << Q(a.uid) << ", " << Q(a.element);
        // The element's class is passed on for record arrays; for Int64 there is none.
        if (a.element != "Int64") c << ", &" << a.element << "::Class()";
        c << ");\n    return ci;\n}\n\n";
    }
    c << "std::vector<StructDef> ContractStructs() {\n    std::vector<StructDef> r;\n";
    // Definition entries follow the table, not the inheritance order used for the classes, because
    // they refer to an ancestor by name and need nothing declared before.
    for (auto& rec : records) {
        c << "    r.push_back({" << Q(rec.name) << ", " << Q(rec.uid) << ", " << Q(rec.ancestor) << ", " << Q(rec.doc)
          << ", {";
        for (size_t i = 0; i < rec.fields.size(); ++i)
            c << (i ? ", " : "") << "{" << Q(rec.fields[i].name) << ", " << Q(rec.fields[i].type) << "}";
        c << "}});\n";
    }
    c << "    return r;\n}\n\nstd::vector<ArrayDef> ContractArrays() {\n    return {\n";
    // External arrays are not skipped here or in the class list below: the contract contains them
    // even though their classes are written elsewhere.
    for (auto& a : arrays) c << "        {" << Q(a.name) << ", " << Q(a.uid) << ", " << Q(a.element) << "},\n";
    c << "    };\n}\n\nstd::vector<const ClassInfo*> ContractClasses() {\n    return {\n";
    for (auto& r : records) c << "        &" << r.name << "::Class(),\n";
    for (auto& a : arrays) c << "        &" << a.name << "::Class(),\n";
    c << "    };\n}\n\n}  // namespace qx::services\n";
}

// ---------------- services ----------------

std::string ArgDecl(const Param& p) {
    // In Integer Count gives "int32_t Count", In String gives "const std::string& Name", and In
    // Binary gives a const pointer that the callee doesn't own. Out and InOut objects are
    // references to a unique_ptr, so the callee can replace the object and hand over ownership.
    std::string t = CppType(p.type);
    static const std::set<std::string> byValue = {"Integer", "Int64", "Double", "Boolean", "Currency", "DateTime"};
    if (p.flag == "In" && byValue.count(p.type)) return t + " " + p.name;
    if (p.flag == "In") return (IsScalar(p.type) ? "const " + t + "& " : "const " + t + "* ") + p.name;
    return (IsScalar(p.type) ? t + "& " : "std::unique_ptr<" + t + ">& ") + p.name;
}

std::string ResultType(const Op& op) {
    // Objects are returned in a unique_ptr, so the caller owns the result.
    if (op.result.empty()) return "void";
    return IsScalar(op.result) ? CppType(op.result) : "std::unique_ptr<" + CppType(op.result) + ">";
}

// The type of a local variable or template argument that owns a value. It must agree with ArgDecl
// and ResultType, because the generated code passes such variables straight to the operations.
std::string HeldType(const std::string& type) {
    return IsScalar(type) ? CppType(type) : "std::unique_ptr<" + CppType(type) + ">";
}

// Interface, proxy and echo class all take their declarations from here, so they can't drift
// apart. The qualifier is empty inside a class and "TName_Proxy::" for a definition outside it.
std::string Signature(const Op& op, const std::string& qual) {
    std::string s = ResultType(op) + " " + qual + op.name + "(";
    for (size_t i = 0; i < op.params.size(); ++i) s += (i ? ", " : "") + ArgDecl(op.params[i]);
    return s + ")";
}

// abstracts: the abstract services (true) or the others (false).
void WriteDefs(std::ostream& c, const std::string& fn, const std::vector<Service>& svcs, bool abstracts = false) {
    // Writes one function that builds the list. Every service gets its own block in it, which lets
    // each one use the same local name s.
    c << "std::vector<remoting::ServiceDef> " << fn << "() {\n    using remoting::ParamFlag;\n"
      << "    std::vector<remoting::ServiceDef> r;\n";
    for (auto& s : svcs) {
        // A table may mix both kinds; each call picks one and passes over the other, so two calls
        // are needed to cover a whole table.
        if (s.isAbstract != abstracts) continue;
        c << "    {\n        remoting::ServiceDef s{" << Q(s.name) << ", " << Q(s.uid) << ", " << Q(s.ancestor)
          << ", " << (s.isAbstract ? "true" : "false") << ", " << Q(s.iid) << ", {}, {}};\n";
        for (auto& op : s.ops) {
            c << "        s.operations.push_back({" << Q(op.name) << ", " << Q(op.uid) << ", " << Q(op.doc) << ", {";
            bool first = true;
            if (!op.result.empty()) {
                // The result is described as a parameter named "Result" and comes first. Proxy and
                // invoker use the same name for it in the message.
                c << "{\"Result\", " << Q(op.result) << ", ParamFlag::Result}";
                first = false;
            }
            for (auto& p : op.params) {
                c << (first ? "" : ", ") << "{" << Q(p.name) << ", " << Q(p.type) << ", ParamFlag::" << p.flag << "}";
                first = false;
            }
            c << "}});\n";
        }
        c << "        r.push_back(std::move(s));\n    }\n";
    }
    c << "    return r;\n}\n\n";
}

// Writes five files for one library: interfaces with proxies and factories (header and source),
// invokers (header and source) and the echo test support. A parameter must be written and read
// under the same name and held type on both sides, so a change to the proxy part usually needs its
// counterpart in the invoker part.
void WriteLibrary(const std::string& dir, const std::string& lib, const std::vector<Service>& svcs) {
    std::ofstream h(dir + "/" + lib + "_Intf.h");
    h << Header("Interfaces, factories and proxies of the library \"" + lib + "\".") << "#pragma once\n"
      << "#include <memory>\n#include <string>\n#include <vector>\n\n#include \"qxClient.h\"\n"
      << "#include \"qxContractTypes.h\"\n\nnamespace qx::services {\n\n"
      << "inline constexpr const char* k" << lib << "Name = " << Q(lib) << ";\n\n";
    for (auto& s : svcs) {
        std::string I = "I" + s.name;
        h << "// ---- " << s.name << " ----\ninline constexpr const char* IID_" << I << " = " << Q(s.iid) << ";\n\n"
          << "class " << I << " {\npublic:\n    virtual ~" << I << "() = default;\n";
        for (auto& op : s.ops) h << "    virtual " << Signature(op, "") << " = 0;\n";
        h << "};\n\n";
        h << "class T" << s.name << "_Proxy : public remoting::Proxy, public " << I << " {\npublic:\n";
        if (s.isAbstract)  // the operations of an abstract service are called on a service that inherits them
            h << "    explicit T" << s.name << "_Proxy(std::shared_ptr<remoting::ClientChannel> channel,\n"
              << "                                 std::string serviceName = " << Q(s.name) << ")\n"
              << "        : Proxy(std::move(channel), " << Q(lib) << ", std::move(serviceName)) {}\n";
        else
            h << "    explicit T" << s.name << "_Proxy(std::shared_ptr<remoting::ClientChannel> channel)\n"
              << "        : Proxy(std::move(channel), " << Q(lib) << ", " << Q(s.name) << ") {}\n";
        // The same Signature call as for the interface; "override" makes the compiler confirm the
        // match.
        for (auto& op : s.ops) h << "    " << Signature(op, "") << " override;\n";
        h << "};\n\nclass Co" << s.name << " {\npublic:\n    static std::shared_ptr<" << I
          << "> Create(std::shared_ptr<remoting::ClientChannel> channel);\n};\n\n";
    }
    h << "// The services of \"" << lib << "\" as definition entries, in definition order.\n"
      << "std::vector<remoting::ServiceDef> " << lib << "Services();\n"
      << "// The abstract platform services the table declares (with their operations).\n"
      << "std::vector<remoting::ServiceDef> " << lib << "AbstractServices();\n\n}  // namespace qx::services\n";

    std::ofstream c(dir + "/" + lib + "_Intf.cpp");
    c << Header("Proxies, factories and proxy registration of \"" + lib + "\".") << "#include \"" << lib
      << "_Intf.h\"\n\n#include \"qxParams.h\"\n\nnamespace qx::services {\n\n";
    for (auto& s : svcs) {
        std::string P = "T" + s.name + "_Proxy";
        for (auto& op : s.ops) {
            c << Signature(op, P + "::") << " {\n";
            // Out parameters are emptied before the request is sent, so a call that throws leaves
            // no old values in them. InOut parameters keep theirs, since they are about to be
            // sent.
            for (auto& p : op.params)
                if (p.flag == "Out") c << "    " << p.name << " = {};\n";
            // Generated locals end in an underscore to stay clear of parameter names taken from
            // the table.
            c << "    remoting::Message req_ = NewRequest(" << Q(op.name) << ");\n";
            for (auto& p : op.params) {
                // An In object is already a plain pointer here. An InOut object is a unique_ptr,
                // so its pointer is taken with get() and the caller keeps the object while the
                // request is written.
                if (p.flag == "In") c << "    remoting::WriteParam(req_, " << Q(p.name) << ", " << p.name << ");\n";
                else if (p.flag == "InOut")
                    c << "    remoting::WriteParam(req_, " << Q(p.name) << ", " << p.name
                      << (IsScalar(p.type) ? "" : ".get()") << ");\n";
            }
            // The response is given a name only when something is read from it; otherwise the
            // generated code would contain an unused variable.
            bool reads = !op.result.empty() ||
                         std::any_of(op.params.begin(), op.params.end(), [](auto& p) { return p.flag != "In"; });
            c << "    " << (reads ? "remoting::Message resp_ = " : "") << "Dispatch(std::move(req_));\n";
            if (!op.result.empty())
                c << "    auto result_ = remoting::TakeParam<" << HeldType(op.result) << ">(resp_, \"Result\");\n";
            // Result first, then Out and InOut in table order, the same order in which the invoker
            // puts them into the response.
            for (auto& p : op.params)
                if (p.flag != "In")
                    c << "    " << p.name << " = remoting::TakeParam<" << HeldType(p.type) << ">(resp_, " << Q(p.name)
                      << ");\n";
            if (!op.result.empty()) c << "    return result_;\n";
            c << "}\n\n";
        }
        c << "std::shared_ptr<I" << s.name << "> Co" << s.name
          << "::Create(std::shared_ptr<remoting::ClientChannel> channel) {\n    return std::make_shared<" << P
          << ">(std::move(channel));\n}\n\n";
    }
    // Two lists from one table: the services proper and the abstract ones they inherit from.
    WriteDefs(c, lib + "Services", svcs);
    WriteDefs(c, lib + "AbstractServices", svcs, true);
    c << "namespace {\n\n// Proxy classes by interface GUID, from load to unload.\nstruct Registration {\n"
      << "    Registration() {\n";
    // A static object registers the proxy classes when the module is loaded and takes them out
    // again in its destructor. The creator passes just the channel, so an abstract service's proxy
    // made this way uses its own name as the service name.
    for (auto& s : svcs)
        c << "        remoting::RegisterProxyClass(IID_I" << s.name
          << ", [](std::shared_ptr<remoting::ClientChannel> ch) -> std::shared_ptr<remoting::Proxy> {\n"
          << "            return std::make_shared<T" << s.name << "_Proxy>(std::move(ch));\n        });\n";
    c << "    }\n    ~Registration() {\n";
    for (auto& s : svcs) c << "        remoting::UnregisterProxyClass(IID_I" << s.name << ");\n";
    c << "    }\n};\nconst Registration registration;\n\n}  // namespace\n}  // namespace qx::services\n";

    std::ofstream ih(dir + "/" + lib + "_Invk.h");
    ih << Header("Invokers of \"" + lib + "\": the server binds each to its service name.") << "#pragma once\n"
       << "#include <memory>\n\n#include \"qxService.h\"\n\nnamespace qx::services {\n\n";
    for (auto& s : svcs)
        ih << "class T" << s.name << "_Invoker {\npublic:\n    // The service object must implement I" << s.name
           << ".\n    static std::shared_ptr<const remoting::Invoker> Get();\n};\n\n";
    ih << "}  // namespace qx::services\n";

    std::ofstream ic(dir + "/" + lib + "_Invk.cpp");
    ic << Header("Invokers of \"" + lib + "\".") << "#include \"" << lib << "_Invk.h\"\n\n#include \"" << lib
       << "_Intf.h\"\n#include \"qxParams.h\"\n\nnamespace qx::services {\n\n";
    // Each invoker is built once, on the first Get(), and then shared as const, so it holds no
    // state of a call; what a call needs arrives in the lambda's arguments.
    for (auto& s : svcs) {
        std::string I = "I" + s.name;
        ic << "std::shared_ptr<const remoting::Invoker> T" << s.name << "_Invoker::Get() {\n"
           << "    static const std::shared_ptr<const remoting::Invoker> inv = [] {\n"
           << "        auto i = std::make_shared<remoting::Invoker>();\n";
        for (auto& op : s.ops) {
            ic << "        i->Add(" << Q(op.name)
               << ", [](remoting::Service& svc_, remoting::Message& req_, remoting::Message& resp_) {\n";
            // True for an operation without parameters as well, since all_of holds for an empty
            // list. In both cases nothing is read from the request, and the cast to void marks it
            // as unused.
            if (std::all_of(op.params.begin(), op.params.end(), [](auto& p) { return p.flag == "Out"; }))
                ic << "            (void)req_;\n";
            // Arguments become locals with the prefix p_, which own their values until the call is
            // over. Out parameters start empty and aren't looked for in the request.
            for (auto& p : op.params) {
                if (p.flag == "Out") ic << "            " << HeldType(p.type) << " p_" << p.name << "{};\n";
                else
                    ic << "            auto p_" << p.name << " = remoting::TakeParam<" << HeldType(p.type) << ">(req_, "
                       << Q(p.name) << ");\n";
            }
            // The service arrives as its remoting base, which is unrelated to the interface, so it
            // takes a dynamic_cast to get across to it. A service registered with the wrong
            // invoker gives a clear error on the call.
            ic << "            auto* impl_ = dynamic_cast<" << I << "*>(&svc_);\n"
               << "            if (!impl_) throw remoting::ERemotingError(\"The service does not implement " << I
               << "\");\n            ";
            if (!op.result.empty()) ic << "auto result_ = ";
            ic << "impl_->" << op.name << "(";
            for (size_t k = 0; k < op.params.size(); ++k) {
                auto& p = op.params[k];
                // In objects are lent as plain pointers and stay owned by the local. Out and InOut
                // pass the unique_ptr itself, so the operation may replace it.
                ic << (k ? ", " : "") << "p_" << p.name << (p.flag == "In" && !IsScalar(p.type) ? ".get()" : "");
            }
            ic << ");\n";
            // Result and outputs are moved into the response after the operation has returned;
            // when it throws, none of them is written.
            if (!op.result.empty()) ic << "            remoting::PutParam(resp_, \"Result\", std::move(result_));\n";
            for (auto& p : op.params)
                if (p.flag != "In")
                    ic << "            remoting::PutParam(resp_, " << Q(p.name) << ", std::move(p_" << p.name << "));\n";
            // The counterpart of the request case: a void operation with nothing but In parameters
            // writes nothing to the response.
            if (op.result.empty() && std::all_of(op.params.begin(), op.params.end(), [](auto& p) { return p.flag == "In"; }))
                ic << "            (void)resp_;\n";
            ic << "        });\n";
        }
        ic << "        return i;\n    }();\n    return inv;\n}\n\n";
    }
    ic << "}  // namespace qx::services\n";

    // Tests: an echo implementation of every interface and a call of every operation.
    std::ofstream t(dir + "/" + lib + "_Echo.inc");
    // Both sides compute the same sample from a key and a round. Round 1 stands for the values the
    // caller sends, round 2 for those the service gives back, so a value that is lost, swapped
    // with another or returned unchanged shows up as a difference.
    t << Header("Test support for \"" + lib + "\": include after defining Sample<T>(key, round) and Expect(actual, expected, key).")
      << "namespace qx::services::echo {\n\n";
    for (auto& s : svcs) {
        t << "class " << s.name << "Echo : public remoting::Service, public I" << s.name << " {\npublic:\n";
        // The echo checks what arrived against round 1 and answers with round 2. An InOut
        // parameter goes through both steps, and the check must come before the assignment that
        // overwrites it.
        for (auto& op : s.ops) {
            t << "    " << Signature(op, "") << " override {\n";
            for (auto& p : op.params) {
                // Service, operation and parameter form the key, such as "Svc.Op.Param", so equal
                // parameter names in different operations still have different keys, and a failed
                // check names its place.
                std::string key = Q(s.name + "." + op.name + "." + p.name);
                if (p.flag != "Out") {
                    t << "        Expect(" << p.name << ", Sample<" << HeldType(p.type) << ">(" << key << ", 1), " << key
                      << ");\n";
                }
                if (p.flag != "In") t << "        " << p.name << " = Sample<" << HeldType(p.type) << ">(" << key << ", 2);\n";
            }
            if (!op.result.empty())
                t << "        return Sample<" << HeldType(op.result) << ">(" << Q(s.name + "." + op.name + ".Result")
                  << ", 2);\n";
            t << "    }\n";
        }
        t << "};\n\n";
        // The calling side: a list of operation names with a function that makes the call through
        // the interface. It therefore runs against a proxy as well as directly against the echo
        // object.
        t << "inline std::vector<std::pair<std::string, std::function<void(I" << s.name << "&)>>> " << s.name
          << "Calls() {\n    return {\n";
        for (auto& op : s.ops) {
            t << "        {" << Q(op.name) << ", [](I" << s.name << "& x) {\n";
            // The caller's variables mirror the echo's checks: In and InOut start with round 1,
            // Out starts empty and must be filled by the call.
            for (auto& p : op.params) {
                std::string key = Q(s.name + "." + op.name + "." + p.name);
                if (p.flag == "Out") t << "            " << HeldType(p.type) << " " << p.name << "{};\n";
                else t << "            auto " << p.name << " = Sample<" << HeldType(p.type) << ">(" << key << ", 1);\n";
            }
            t << "            ";
            if (!op.result.empty()) t << "auto result_ = ";
            t << "x." << op.name << "(";
            for (size_t k = 0; k < op.params.size(); ++k) {
                auto& p = op.params[k];
                t << (k ? ", " : "") << p.name << (p.flag == "In" && !IsScalar(p.type) ? ".get()" : "");
            }
            t << ");\n";
            if (!op.result.empty())
                t << "            Expect(result_, Sample<" << HeldType(op.result) << ">("
                  << Q(s.name + "." + op.name + ".Result") << ", 2), " << Q(s.name + "." + op.name + ".Result")
                  << ");\n";
            // Only parameters that come back are compared, now with round 2; an InOut value still
            // at round 1 means the answer was not taken over.
            for (auto& p : op.params) {
                std::string key = Q(s.name + "." + op.name + "." + p.name);
                if (p.flag != "In")
                    t << "            Expect(" << p.name << ", Sample<" << HeldType(p.type) << ">(" << key << ", 2), "
                      << key << ");\n";
            }
            t << "        }},\n";
        }
        t << "    };\n}\n\n";
    }
    t << "}  // namespace qx::services::echo\n";
}

// ---------------- the client's record mirrors ----------------
// Standalone classes of the client framework, which links nothing of the
// contract: each takes the fields its contract record declares itself (a field
// an ancestor record declares again stays with the ancestor's mirror).

struct MirrorField { std::string name, type; };
// A mirror is complete only after its last line has been read: fields stays empty until then,
// because overrides and order may still follow.
struct Mirror {
    std::string cls, record, base;
    std::vector<MirrorField> fields;
    std::vector<std::pair<std::string, std::string>> answers;  // method, field
    std::vector<std::string> order;  // the published order, when not the record's
};
// Class name of the client first, then the contract array it stands for.
struct MirrorArray { std::string cls, array; };

// Output follows this order. Reading demands an ancestor's mirror before its descendants, so base
// classes are declared first in the header without any sorting.
std::vector<Mirror> mirrors;
std::vector<MirrorArray> mirrorArrays;

// The types a mirror can hold. The names have no "::qx::" because the mirrors are generated inside
// namespace qx. Binary is held by value as Bytes; Guid isn't listed, so a field of that type is
// refused unless a field line gives it another type.
const std::map<std::string, std::string> kMirrorScalars = {
    {"String", "std::string"}, {"Utf8String", "std::string"}, {"Widestring", "std::string"},
    {"Integer", "int32_t"}, {"Int64", "int64_t"}, {"Double", "double"}, {"Currency", "Currency"},
    {"DateTime", "TDateTime"}, {"Boolean", "bool"}, {"Variant", "Variant"}, {"Decimal", "Variant"},
    {"Binary", "Bytes"}};

// The pointer is good until the next mirror is added, since the vector may move its elements then.
const Mirror* MirrorOfRecord(const std::string& record) {
    for (auto& m : mirrors) if (m.record == record) return &m;
    return nullptr;
}

// Whether the record's ancestors declare a field of that name (letter case ignored).
bool AncestorHas(const Record& r, const std::string& field) {
    // Walks up from the direct ancestor to the root, so a field declared several levels above is
    // found too.
    for (const Record* a = r.ancestor.empty() ? nullptr : FindRecord(r.ancestor); a;
         a = a->ancestor.empty() ? nullptr : FindRecord(a->ancestor))
        for (auto& f : a->fields) if (SameText(f.name, field)) return true;
    return false;
}

// The types must have been read before, as mirrors are checked against their records. Field, order
// and answers lines are collected first and applied when the next mirror or array line, or the end
// of the file, closes the mirror.
void ReadMirrors(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file);
    std::string line;
    int n = 0;
    // Spelling and type overrides of the mirror being read, by lower-case field name.
    std::map<std::string, MirrorField> overrides;
    bool open = false;  // a mirror's lines are being read
    // Closes the open mirror, in a fixed order: copy the record's own fields with their overrides,
    // arrange them, then check the answers against the finished list. It does nothing when no
    // mirror is open, so callers needn't ask.
    auto finish = [&] {
        if (!open) return;
        open = false;
        Mirror& m = mirrors.back();
        const Record* r = FindRecord(m.record);
        for (auto& f : r->fields) {
            if (AncestorHas(*r, f.name)) continue;
            // The lower-case key lets a line "field UserId" respell a contract field USERID. The
            // type changes only when the line names one.
            std::string key = f.name;
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
            MirrorField mf{f.name, f.type};
            if (auto o = overrides.find(key); o != overrides.end()) {
                mf.name = o->second.name;
                if (!o->second.type.empty()) mf.type = o->second.type;
                // Used overrides are removed, so whatever is left after the loop names a field the
                // record doesn't declare itself, and the run stops.
                overrides.erase(o);
            }
            // Tested after the override, so a field with an unsupported contract type is accepted
            // when its field line gives a scalar type.
            if (!kMirrorScalars.count(mf.type))
                throw std::runtime_error(m.cls + "." + mf.name + ": a mirror holds scalars only, not " + mf.type);
            m.fields.push_back(mf);
        }
        if (!overrides.empty()) throw std::runtime_error(m.cls + ": " + m.record + " has no field " + overrides.begin()->second.name);
        if (!m.order.empty()) {
            std::vector<MirrorField> ordered;
            // Moves the fields over one by one, so the order line must name each own field exactly
            // once. With fields A, B, C and the order C A, B remains and is reported as left out;
            // a name given twice isn't found the second time.
            for (auto& name : m.order) {
                auto f = std::find_if(m.fields.begin(), m.fields.end(), [&](auto& x) { return SameText(x.name, name); });
                if (f == m.fields.end()) throw std::runtime_error(m.cls + ": order names " + name + ", not a field of its own");
                ordered.push_back(*f);
                m.fields.erase(f);
            }
            if (!m.fields.empty()) throw std::runtime_error(m.cls + ": order leaves out " + m.fields.front().name);
            m.fields = std::move(ordered);
        }
        for (auto& [method, field] : m.answers) {
            bool found = false;
            // Compares letter case exactly and with the mirror's spelling, because the name is
            // pasted into the generated method as it stands.
            for (auto& f : m.fields) found = found || (f.name == field && f.type == "Boolean");
            if (!found) throw std::runtime_error(m.cls + "." + method + ": no Boolean field " + field);
        }
    };
    while (std::getline(in, line)) {
        ++n;
        auto w = Words(line);
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "mirror") {
            if (w.size() != 3) Fail(file, n, "mirror <Class> <ContractRecord>");
            // Must come before the new mirror is added: finish works on the last one in the list.
            finish();
            overrides.clear();
            const Record* r = FindRecord(w[2]);
            if (!r) Fail(file, n, "unknown record " + w[2]);
            Mirror m{w[1], w[2], "TqxROTypes", {}, {}};
            if (!r->ancestor.empty()) {
                // The base pointer is used up before push_back, which could make it invalid.
                // Without an ancestor the base stays TqxROTypes.
                const Mirror* base = MirrorOfRecord(r->ancestor);
                if (!base) Fail(file, n, "the ancestor " + r->ancestor + " needs its mirror first");
                m.base = base->cls;
            }
            mirrors.push_back(m);
            open = true;
        } else if (w[0] == "field") {
            if (!open || w.size() < 2 || w.size() > 3) Fail(file, n, "field <Name> [<Type>] inside a mirror");
            if (w.size() == 3 && !kMirrorScalars.count(w[2])) Fail(file, n, "unknown type " + w[2]);
            std::string key = w[1];
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
            // A second line for the same field replaces the first, also when the two differ in
            // letter case.
            overrides[key] = {w[1], w.size() == 3 ? w[2] : ""};
        } else if (w[0] == "order") {
            if (!open || w.size() < 2 || !mirrors.back().order.empty()) Fail(file, n, "one order <Field>... inside a mirror");
            mirrors.back().order.assign(w.begin() + 1, w.end());
        } else if (w[0] == "answers") {
            if (!open || w.size() != 3) Fail(file, n, "answers <Method> <Field> inside a mirror");
            mirrors.back().answers.emplace_back(w[1], w[2]);
        } else if (w[0] == "array") {
            if (w.size() != 3) Fail(file, n, "array <Class> <ContractArray>");
            // An array line also ends the mirror before it, so field, order and answers lines
            // after it are refused until the next mirror line.
            finish();
            overrides.clear();
            const Array* a = nullptr;
            for (auto& x : arrays) if (x.name == w[2]) a = &x;
            if (!a) Fail(file, n, "unknown array " + w[2]);
            // The generated array class creates elements of the mirror class, which must therefore
            // be declared above it.
            if (!MirrorOfRecord(a->element)) Fail(file, n, "the element " + a->element + " needs its mirror first");
            mirrorArrays.push_back({w[1], w[2]});
        } else {
            Fail(file, n, "unknown line");
        }
    }
    // The last mirror has no following line to close it.
    finish();
}

// Writes the header with the mirror classes followed by the array classes, then the source with
// the property tables. The source includes qxROMapping.h, not the generated header directly, as
// that one brings it in.
void WriteMirrors(const std::string& dir) {
    std::ofstream h(dir + "/qxROMirrors.h");
    h << Header("The client's mirrors of the contract's records (included by qxROMapping.h).") << "#pragma once\n"
      << "#include <cstdint>\n#include <memory>\n#include <string>\n\nnamespace qx {\n\n";
    for (auto& m : mirrors) {
        h << "// Mirror of the contract record " << m.record << ".\nclass " << m.cls << " : public " << m.base
          << " {\npublic:\n";
        for (auto& f : m.fields) {
            const std::string init = (f.type == "Integer" || f.type == "Int64" || f.type == "Double") ? " = 0"
                                     : f.type == "Boolean" ? " = false" : "";
            h << "    " << kMirrorScalars.at(f.type) << " " << f.name << init << ";\n";
        }
        for (auto& [method, field] : m.answers) h << "    bool " << method << "() const { return " << field << "; }\n";
        // Ties the mirror to its contract record by name. Table() is static so that a derived
        // mirror can build on it without an object; Properties() gives the same table through the
        // base class.
        h << "    static constexpr const char* ContractRecord = " << Q(m.record) << ";\n"
          << "    static const PropTable& Table();\n"
          << "    std::string ClassName() const override { return " << Q(m.cls) << "; }\n"
          << "    const PropTable& Properties() const override { return Table(); }\n};\n\n";
    }
    for (auto& a : mirrorArrays) {
        std::string element;
        // The mirror of the element can be used without a null test because ReadMirrors has
        // refused arrays whose element has none.
        for (auto& x : arrays) if (x.name == a.array) element = MirrorOfRecord(x.element)->cls;
        // The constructor hands the base array a function that creates elements of the mirror
        // class; the static_cast in GetItem relies on the elements being of that class.
        h << "// Mirror of the contract array " << a.array << ".\nclass " << a.cls << " : public TqxROArray {\npublic:\n"
          << "    " << a.cls << "() : TqxROArray([] { return std::make_unique<" << element << ">(); }) {}\n"
          << "    " << element << "& GetItem(int index) const { return static_cast<" << element
          << "&>(TqxROArray::GetItem(index)); }\n};\n\n";
    }
    h << "}  // namespace qx\n";

    std::ofstream c(dir + "/qxROMirrors.cpp");
    c << Header("Property tables of the client's record mirrors.") << "#include \"qxROMapping.h\"\n\nnamespace qx {\n\n";
    for (auto& m : mirrors) {
        // The builder starts from the base class's table, so inherited properties needn't be
        // listed again; the mirror adds its own in the order of its fields.
        c << "const PropTable& " << m.cls << "::Table() {\n    using C = " << m.cls
          << ";\n    static const PropTable t = PropBuilder<C>(&" << m.base << "::Table())\n";
        for (auto& f : m.fields) c << "                                   .Field(" << Q(f.name) << ", &C::" << f.name << ")\n";
        c << "                                   .Build();\n    return t;\n}\n\n";
    }
    c << "}  // namespace qx\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Both forms have four arguments, so the option must be tested before the general form;
    // otherwise "--mirrors" would be taken as the name of the type table.
    if (argc == 5 && std::string(argv[1]) == "--mirrors") {
        try {
            ReadTypes(argv[2]);
            ReadMirrors(argv[3]);
            WriteMirrors(argv[4]);
        } catch (const std::exception& e) {
            std::cerr << "qxContractGen: " << e.what() << "\n";
            return 1;
        }
        return 0;
    }
    if (argc != 5) {
        std::cerr << "usage: qxContractGen <types> <core.services> <library.services> <outdir>\n"
                     "       qxContractGen --mirrors <types> <mirrors> <outdir>\n";
        // Exit code 2 stands for a wrong call, 1 for an error in the tables or in generation, so a
        // build script can tell them apart.
        return 2;
    }
    try {
        ReadTypes(argv[1]);
        auto core = ReadServices(argv[2]);
        auto lib = ReadServices(argv[3]);
        // Done before anything is written, because the ordering loop in WriteTypes would wait
        // forever for an ancestor that isn't in the table.
        for (auto& r : records)
            if (!r.ancestor.empty() && !FindRecord(r.ancestor)) throw std::runtime_error("unknown ancestor " + r.ancestor);
        std::string dir = argv[4];
        WriteTypes(dir);
        {
            // The core service gets definition entries and nothing else, no interface, proxy or
            // invoker. An abstract service in this table would be passed over, as only the default
            // list is written. The block closes the file before the library is generated.
            std::ofstream c(dir + "/qxServerCoreLib_Defs.cpp");
            c << Header("Definition entries of the core library's service.")
              << "#include \"qxServiceDefinition.h\"\n\nnamespace qx::services {\n\n";
            WriteDefs(c, "qxServerCoreLibServices", core);
            c << "}  // namespace qx::services\n";
        }
        // The name becomes part of the file names, the function names and the library name that
        // the proxies send, so changing it changes all three.
        WriteLibrary(dir, "qxLibrary", lib);
    } catch (const std::exception& e) {
        std::cerr << "qxContractGen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
