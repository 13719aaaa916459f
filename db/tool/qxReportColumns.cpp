// qxReportColumns: makes the C++ that the report families' declaration stands for.
//   qxReportColumns --families <65_reports.families> --out <folder>
// writes into <folder>:
//   qxReportProcedureRows.inc  every procedure the families make: its name, family,
//                              parameters and result columns as a service schema's
//                              field lists write them (the query service's datasets);
//   qxReportShownRows.inc      the columns each of them shows in a report window: field,
//                              caption, editing style, footer sum, shown or carried
//                              hidden (the query module's column definitions).
// A declaration that cannot be made, or a type no schema takes, stops the build with a
// message naming it.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "qxReportFamilies.h"
#include "qxToolFiles.h"

namespace fs = std::filesystem;
using namespace qx::dbtool;

namespace {

const char* const kHead = "// Made by qxReportColumns from db/schema/65_reports.families when the project\n"
                          "// builds; edit the families.\n";

std::string ProcedureRows(const ReportFamilies& f) {
    std::ostringstream o;
    o << kHead << "// Name, family, parameters and result columns of every procedure the families make.\n"
      << "const TqxReportProcedureRow kReportProcedureRows[] = {\n";
    for (const MadeProcedure& m : f.procedures)
        o << "    {" << Literal(m.name) << ", " << Literal(m.family) << ",\n     " << Literal(FieldList(m.parameters))
          << ",\n     " << Literal(FieldList(m.columns)) << "},\n";
    o << "};\n";
    return o.str();
}

std::string ShownRows(const ReportFamilies& f) {
    std::ostringstream o;
    o << kHead << "// The columns each procedure's report window shows: procedure, then field, caption,\n"
      << "// editing style, footer sum, visible.\n"
      << "const TqxReportShownRow kReportShownRows[] = {\n";
    for (const MadeProcedure& m : f.procedures)
        for (const ShownColumn& c : m.shown)
            o << "    {" << Literal(m.name) << ", {" << Literal(c.field) << ", " << Literal(c.caption) << ", "
              << (c.style.empty() ? std::string("nullptr") : Literal(c.style)) << ", " << (c.sum ? "true" : "false")
              << ", " << (c.hidden ? "false" : "true") << "}},\n";
    o << "};\n";
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    fs::path families, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--families") families = argv[i + 1];
        else if (opt == "--out") out = argv[i + 1];
    }
    if (families.empty() || out.empty() || argc != 5) {
        std::fprintf(stderr, "usage: qxReportColumns --families <file.families> --out <folder>\n");
        return 2;
    }
    try {
        const ReportFamilies f = ReadReportFamilies(ReadFile(families), families.filename().string());
        fs::create_directories(out);
        WriteFile(out / "qxReportProcedureRows.inc", ProcedureRows(f));
        WriteFile(out / "qxReportShownRows.inc", ShownRows(f));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qxReportColumns: %s\n", e.what());
        return 1;
    }
    return 0;
}
