// What PostgreSQL keeps beyond the shared model, as its parser and reader fill
// it and its script writer writes it: the options of a type made with CREATE
// TYPE, and TRUNCATE among a trigger's events.
#pragma once
#include <string>

#include "dbcComp_Dmn.h"
#include "dbcComp_Trg.h"

namespace qx::dbc {

// TRUNCATE among a trigger's events.
constexpr TInsUpdDelSet kPgTruncateEvent = TInsUpdDelSet(1u << 5);

// CREATE TYPE options: a base type's, a composite's attributes or an enum's values.
class TPGTypeOptions : public TEngineObjectData {
public:
    explicit TPGTypeOptions(TDmnData* owner = nullptr);
    ~TPGTypeOptions() override;
    std::string Def() const;

    TDmnData* Owner = nullptr;
    bool IsType = false;  // a type rather than a domain
    std::string InputFunc, OutputFunc, ReceiveFunc, SendFunc, AnalyzeFunc;
    int InternalLength = -1, ExternalLength = -1;
    bool PassedByValue = false;
    TDBFieldType Alignment = iftInt4;
    std::string Storage = "plain";
    std::string DefaultValue;
    std::unique_ptr<TFldData> Element;  // the element type
    std::string Delimiter;
    TFieldList CompositeAttributes;
    bool IsEnum = false;  // CREATE TYPE ... AS ENUM with its values in their order
    TStrings EnumValues;
};

// The domain's type options: made for it on first use, or an empty set (a domain) where none were read.
TPGTypeOptions& PGTypeOptions(TDmnData& d);
const TPGTypeOptions& PGTypeOptions(const TDmnData& d);

}  // namespace qx::dbc
