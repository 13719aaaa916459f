/*
 * Parses a comma-separated field list in one pass and appends one field to the dataset for each
 * non-blank item. Fields are added as they are read, so when a bad item throws, those before it
 * are already in the dataset.
 */
#include "qxSchemaFields.h"

#include <sstream>

#include "qxText.h"

namespace qx {

void DeclareFields(data::DatasetDef& dataset, std::string_view spec) {
    size_t start = 0;
    while (start < spec.size()) {
        size_t end = spec.find(',', start);
        if (end == std::string_view::npos) end = spec.size();
        std::istringstream words{std::string(spec.substr(start, end - start))};
        // Advanced before the blank-item check, because that continue would otherwise repeat the
        // same item for ever; after the last item it ends up past the size and stops the loop.
        start = end + 1;
        std::string name, type, flag;
        if (!(words >> name)) continue;
        if (!(words >> type)) throw data::EDataError("字段“" + name + "”没有类型！");
        uint8_t flags = data::ffNone;
        while (words >> flag) {
            if (flag == "key") flags |= data::ffKey;
            else if (flag == "ro") flags |= data::ffNotInTarget;
            else if (flag == "req") flags |= data::ffRequired;
            else throw data::EDataError("字段“" + name + "”的标志“" + flag + "”无效！");
        }
        data::DataType t;
        int32_t size = 0;
        switch (type[0]) {
            case 'L': t = data::DataType::Int64; break;
            case 'I': t = data::DataType::Integer; break;
            case 'N': t = data::DataType::SmallInt; break;
            case 'F': t = data::DataType::Double; break;
            case 'C': t = data::DataType::Currency; break;
            case 'D': t = data::DataType::DateTime; break;
            case 'M': t = data::DataType::Memo; break;
            case 'B': t = data::DataType::Blob; break;
            case 'S':
                t = data::DataType::String;
                // S40 gives a size of 40, a bare S gives 255.
                size = type.size() > 1 ? std::stoi(type.substr(1)) : 255;
                break;
            default: throw data::EDataError("字段“" + name + "”的类型“" + type + "”无效！");
        }
        dataset.Field(name, t, size, flags);
    }
}

}  // namespace qx
