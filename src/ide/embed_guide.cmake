# Writes the language guide IN as a C++ source OUT that defines LanguageGuide(), its UTF-8 text.
file(READ ${IN} bytes HEX)
string(LENGTH "${bytes}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${bytes}")
file(WRITE ${OUT} "// Generated from docs/VexoCode.md; edit that file instead.\n"
  "#include <string_view>\n"
  "namespace { const char guide[] = {${body} 0}; }\n"
  "std::string_view LanguageGuide() { return std::string_view(guide, ${size}); }\n")
