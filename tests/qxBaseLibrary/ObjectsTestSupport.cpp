/*
 * Compares output with golden files byte for byte, and objects through their own property lists,
 * so a newly listed property is covered with no change here.
 */
#include "ObjectsTestSupport.h"

#include <cstdlib>

#include "qxBuildVersion.h"
#include "qxTestSupport.h"

namespace qx::test {

std::string Golden(const std::string& name, const std::string& actual) {
    std::filesystem::path p = std::filesystem::path(QX_GOLDEN_DIR) / name;
    // Any value of the variable counts, even an empty one. Such a run compares the output with
    // itself.
    if (std::getenv("QX_UPDATE_GOLDEN")) WriteFile(p, actual);
    return ReadFile(p);
}

bool SameProperties(const TObject& a, const TObject& b, std::string* why) {
    if (a.ClassName() != b.ClassName()) {
        if (why) *why = a.ClassName() + " vs " + b.ClassName();
        return false;
    }
    for (const PropInfo* p : a.Properties().All()) {
        if (p->kind == PropKind::Object) {
            const TObject* x = p->object ? p->object(a) : nullptr;
            const TObject* y = p->object ? p->object(b) : nullptr;
            // Two absent sub-objects count as equal; one absent is a difference.
            if (!x || !y) {
                if (x != y) { if (why) *why = p->name; return false; }
                continue;
            }
            if (!SameProperties(*x, *y, why)) return false;
            continue;
        }
        if (!(p->get(a) == p->get(b))) {
            if (why) *why = p->name;
            return false;
        }
    }
    return true;
}

}  // namespace qx::test
