// Source text files: decoding by byte-order mark (UTF-8, UTF-16) or, without one, UTF-8 when valid
// and Windows-1252 otherwise; line splitting; writing back in the encoding that was read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexo {

enum class TTextEncoding { utf8, utf8Bom, utf16le, utf16be, ansi };

// Bytes of a file to UTF-8 text; `enc` tells what was found.
std::string DecodeText(std::string_view bytes, TTextEncoding& enc);
// UTF-8 text to the bytes of a file in `enc`, with its byte-order mark where it has one.
std::string EncodeText(std::string_view utf8, TTextEncoding enc);
// Splits at CR LF, LF or CR. A final line break gives no extra empty line.
std::vector<std::string> SplitLines(std::string_view text);
// Reads a whole file as lines. False with a German reason when it cannot be read.
bool ReadTextFile(const std::string& path, std::vector<std::string>& lines, TTextEncoding& enc,
                  std::string& error);

}  // namespace vexo
