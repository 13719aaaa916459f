// Oracle packages of the comparer's model and their script steps: packages the
// target lacks are created, those the master lacks dropped, and a package whose
// header or body differs is replaced part by part.
#pragma once
#include <string>

#include "dbcClasses.h"

namespace qx::dbc {

class TPkgData : public TDbObj {
public:
    explicit TPkgData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcPackage; }
    std::string ClassName() const override { return "TPkgData"; }
    // The package header, and with a body both parts with a "/" line between them.
    std::string Def() const override;
    std::string DropDef() const override;
    std::string HeaderDef() const;
    std::string BodyDef() const;
    // From IS or AS to the closing END of the header and of the body.
    std::string HeaderText, BodyText;
};

// Statement terminator of a package part: a "/" line.
std::string PkgTerminator();

void GenScriptPkgCreate(TCustomDBComparer& cmp);
void GenScriptPkgAlter(TCustomDBComparer& cmp);
void GenScriptPkgDrop(TCustomDBComparer& cmp);

}  // namespace qx::dbc
