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
// The timeline bar: the part already run is a shade darker than black's neighbours, so every mark
// and the handle stand out on both.
constexpr QRgb TimelineOutline = 0xFFFFFF;
constexpr QRgb TimelineRun = 0x303030;
constexpr QRgb TimelineHandle = 0xC0C0C0;
constexpr QRgb TimelineHandleActive = SelectionBack;
constexpr QRgb MarkRowDeleted = 0x00FF00;
constexpr QRgb MarkStoneLanded = 0xD0D0D0;
constexpr QRgb MarkError = 0xFFB0B0;
// The lines of the pictures on buttons and menus; a disabled one is drawn in the disabled text's
// colour.
constexpr QRgb IconInk = 0xFFFFFF;
constexpr QRgb IconBlue = 0x80B0FF;
// The variable view's frame headings and changed values keep their light backgrounds (in both
// themes) with black text on them.
constexpr QRgb VarHeadingBack = 0xE6E6B4;
constexpr QRgb VarChangedBack = 0xFFC86E;
constexpr QRgb VarMarkedText = 0x000000;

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
        {"Rahmen der Zeitleiste", TimelineOutline, Back},
        {"Griff der Zeitleiste", TimelineHandle, Back},
        {"Griff der Zeitleiste, gelaufener Teil", TimelineHandle, TimelineRun},
        {"Griff der Zeitleiste beim Anhalten", TimelineHandleActive, Back},
        {"Griff der Zeitleiste beim Anhalten, gelaufener Teil", TimelineHandleActive, TimelineRun},
        {"Marke „Reihe gelöscht“", MarkRowDeleted, Back},
        {"Marke „Reihe gelöscht“, gelaufener Teil", MarkRowDeleted, TimelineRun},
        {"Marke „Stein gelandet“", MarkStoneLanded, Back},
        {"Marke „Stein gelandet“, gelaufener Teil", MarkStoneLanded, TimelineRun},
        {"Marke „Fehler“", MarkError, Back},
        {"Marke „Fehler“, gelaufener Teil", MarkError, TimelineRun},
        {"Linien der Bilder", IconInk, Back},
        {"blaue Teile der Bilder", IconBlue, Back},
        {"gesperrtes Bild", DisabledText, Back},
        {"Überschrift in den Variablen", VarMarkedText, VarHeadingBack},
        {"geänderter Wert in den Variablen", VarMarkedText, VarChangedBack},
    };
}

}  // namespace hc
