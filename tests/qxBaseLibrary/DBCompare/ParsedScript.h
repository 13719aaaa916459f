// A script read by an engine's parser, with the parser's messages, and a model
// written back as script text: what the parser tests read and compare.
#pragma once
#include <memory>
#include <string>

#include "dbcClasses.h"
#include "dbcDialectExec.h"
#include "dbcIBParser.h"
#include "dbcSQL_Exec.h"
#include "qxTestSupport.h"

namespace qx::dbc::parsed {

struct Read {
    std::unique_ptr<TObjs> objs;
    std::string errors, warnings;  // one "text @line" per message
};

inline Read ParseAs(TDatabaseType type, const std::string& script) {
    Read r;
    r.objs = std::make_unique<TObjs>();
    r.objs->SetDatabaseType(type);
    std::unique_ptr<TCustomSQLParser> p;
    if (type == dbInterBase) p = std::make_unique<TIbParser>(r.objs.get());
    else p = CreateDialectParser(type, r.objs.get());
    p->ScriptFileName = "t.sql";
    p->OnErrorMessage = [](TObjectBase*, const std::string&) {};
    p->ParseScript(SplitLines(script), r.objs.get());
    for (const auto& m : p->MsgManager.Messages())
        (m.MsgType == mt_Err ? r.errors : r.warnings) += m.MsgText + " @" + std::to_string(m.PosY) + "\n";
    return r;
}

inline std::string Written(TObjs& objs) {
    TStrings s;
    objs.ExtractMetadata(s);
    return JoinLines(s);
}

}  // namespace qx::dbc::parsed
