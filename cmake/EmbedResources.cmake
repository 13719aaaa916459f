# cmake -DOUT=<file.cpp> -DFILES=<a;b;...> -P EmbedResources.cmake
# Writes a C++ file that holds each file NAME.TYPE as a resource of that name and
# type, reached through qx::detail::EmbeddedResources().
set(body "")
set(table "")
set(n 0)
foreach(f ${FILES})
  get_filename_component(base ${f} NAME)
  string(REGEX REPLACE "\\.[^.]*$" "" name ${base})
  string(REGEX REPLACE "^.*\\." "" type ${base})
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char r${n}[] = {\n${bytes}0};\n")
  string(APPEND table "    {\"${name}\", \"${type}\", r${n}, ${size}},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from the files of Utils/resources; do not edit.\n"
  "#include <cstddef>\n#include <span>\n\nnamespace qx::detail {\n"
  "struct EmbeddedResource {\n    const char* name;\n    const char* type;\n"
  "    const unsigned char* data;\n    std::size_t size;\n};\n"
  "namespace {\n${body}const EmbeddedResource kResources[] = {\n${table}};\n}  // namespace\n"
  "std::span<const EmbeddedResource> EmbeddedResources() { return kResources; }\n"
  "}  // namespace qx::detail\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
