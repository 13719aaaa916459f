// A tiny module library for the registry's load check.
#include "qxBuildVersion.h"

#ifdef QX_TEST_MODULE_VERSION
#define QX_STR2(x) #x
#define QX_STR(x) QX_STR2(x)
extern "C" __attribute__((used, visibility("default"), section(".qxversion")))
const char qxFileVersion[] = QX_FILE_VERSION_MARKER QX_STR(QX_TEST_MODULE_VERSION);
#else
QX_DEFINE_FILE_VERSION();
#endif

extern "C" __attribute__((visibility("default"))) int qxTestModuleAnswer() { return 42; }
