// Helpers of the base-object tests: golden files and property-wise equality.
#pragma once
#include <string>

#include "qxTypeInfo.h"

namespace qx::test {

// Bytes of golden/<name>; with QX_UPDATE_GOLDEN set, first writes actual there.
std::string Golden(const std::string& name, const std::string& actual);
// Every readable property equal (sub-objects compared the same way).
bool SameProperties(const TObject& a, const TObject& b, std::string* why = nullptr);

}  // namespace qx::test
