// The high-contrast theme: light text and marks on black, every pair at least 7:1 apart, and the
// list of those pairs, so that a check can measure each one.
#pragma once

#include <vector>

#include <QRgb>

namespace hc {

constexpr QRgb Back = 0x000000;
constexpr QRgb Text = 0xFFFFFF;
constexpr QRgb Keyword = 0xFFFF00;
constexpr QRgb Comment = 0x7CFF7C;
constexpr QRgb String = 0x00FFFF;
constexpr QRgb Number = 0xFFA8FF;
constexpr QRgb LineNumber = 0xFFFF00;
constexpr QRgb CaretLineBack = 0x262626;
constexpr QRgb SelectionBack = 0x1AEBFF;
constexpr QRgb SelectionText = 0x000000;
constexpr QRgb CurrentLineBack = 0xFFFF00;
constexpr QRgb CurrentLineText = 0x000000;
constexpr QRgb BreakpointBack = 0x00FFFF;
constexpr QRgb BreakpointText = 0x000000;
constexpr QRgb FrameLineBack = 0xFFB000;
constexpr QRgb FrameLineText = 0x000000;
constexpr QRgb ErrorLineBack = 0x800000;
constexpr QRgb ErrorLineText = 0xFFFFFF;
constexpr QRgb HintMark = 0xFF8080;
constexpr QRgb DisabledText = 0x3FF23F;
constexpr QRgb Focus = 0xFFFF00;
constexpr QRgb GridLine = 0xC0C0C0;
constexpr QRgb StoneLetter = 0xFFFFFF;
constexpr QRgb StoneLetterBack = 0x000000;
constexpr QRgb StoneOutline = 0xFFFFFF;

struct TPair {
    const char* what;
    QRgb fore;
    QRgb back;
};

// Every text and mark of the theme on what it is drawn on.
inline std::vector<TPair> Pairs()
{
    return {
        {"Text", Text, Back},
        {"Schlüsselwort", Keyword, Back},
        {"Kommentar", Comment, Back},
        {"Zeichenkette", String, Back},
        {"Zahl", Number, Back},
        {"Text in der Zeile mit dem Cursor", Text, CaretLineBack},
        {"Schlüsselwort in der Zeile mit dem Cursor", Keyword, CaretLineBack},
        {"Kommentar in der Zeile mit dem Cursor", Comment, CaretLineBack},
        {"Zeilennummer", LineNumber, Back},
        {"Auswahl", SelectionText, SelectionBack},
        {"aktuelle Zeile", CurrentLineText, CurrentLineBack},
        {"Haltepunkt", BreakpointText, BreakpointBack},
        {"Zeile eines Aufrufs", FrameLineText, FrameLineBack},
        {"rote Fehlerzeile", ErrorLineText, ErrorLineBack},
        {"Hinweis-Unterstreichung", HintMark, Back},
        {"gesperrter Text", DisabledText, Back},
        {"Fokusrahmen", Focus, Back},
        {"Gitter des Spielfelds", GridLine, Back},
        {"Buchstabe auf dem Stein", StoneLetter, StoneLetterBack},
        {"Rand des Steins", StoneOutline, Back},
    };
}

}  // namespace hc
