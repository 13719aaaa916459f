// The generated table of pinyin initials of the GB2312 level-2 characters.
#pragma once

namespace qx::detail {

// 3008 initials ("[" for strokes and radicals), entry k-1 for level-2 number k.
extern const char kPinyinLevel2[3009];

}  // namespace qx::detail
