// The build's version in the marked section of every program and library.
#include "qxBuildVersion.h"

QX_DEFINE_FILE_VERSION();
