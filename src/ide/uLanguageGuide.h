// The language guide, docs/VexoCode.md, as the build put it into the program.
#pragma once

#include <string_view>

// Its Markdown text in UTF-8.
std::string_view LanguageGuide();
