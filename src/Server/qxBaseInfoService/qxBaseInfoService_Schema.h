// The base-information service's schema: its datasets (plain tables, joined
// selects with a {Where} place, printing selects, stored procedures) and its
// commands, declared as data. Built once, read-only afterwards, shared by threads.
#pragma once
#include <string>
#include <vector>

#include "qxSchema.h"

namespace qx {

const data::Schema& BaseInfoServiceSchema();
// The target tables of the schema's datasets, upper case, each once.
const std::vector<std::string>& BaseInfoServiceTables();

}  // namespace qx
