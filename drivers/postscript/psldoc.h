// The PostScript document head: the header comments, the prolog of short procedure names the
// path and paint writers use with the ISOLatin1 re-encoding procedure, and the setup section
// with copies, paper, duplex and the printer's own code. It ends by opening the first
// page's comment, which the page set-up completes.
#pragma once
#include <cstdint>
#include <string_view>

#include "host/printing.h"
#include "host/status.h"

namespace psl {

// The printer's ADVANCED values, read together by the open and by the setup section.
inline constexpr int advanced_count = 15;
inline constexpr std::string_view advanced_names[advanced_count] = {
    "Language Level", "Color Space",  "Copy",         "OutputMode", "TekFinePoint",
    "TKPrintPreview", "AdvanceMedia", "CutMedia",     "MirrorPrint", "TKFusingMode",
    "TKOrientation",  "TKCenter",     "TKImageSmoothing", "Image Encoding", "Encapsulated"};
// The entries whose values are printer code, written in the setup section.
inline constexpr int first_code_setting = 3;
inline constexpr int last_code_setting = 12;

// The prolog's procedures in the order written; a definition may come in two pieces.
inline constexpr std::string_view procedure_set[] = {
    "/SG{setgray}def ",
    "/RGB{setrgbcolor}def ",
    "/HSB{sethsbcolor}def ",
    "/CMY{setcmykcolor}def ",
    "/SD{setdash}def /LC{setlinecap}def ",
    "/LJ{setlinejoin}def ",
    "/LW{setlinewidth}def ",
    "/S{show newpath}def ",
    "/RL {rlineto}def /M{moveto}def ",
    "/RM {rmoveto}def ",
    "/NP{stroke newpath}def ",
    "/SF{selectfont}def /FF{findfont}def ",
    "/SC{scalefont setfont}def ",
    "/MK{makefont setfont}def ",
    "/RF{rectfill}def /RT{rectstroke}def ",
    "/ARC{arc stroke}def ",
    "/PF{eofill stroke newpath}def ",
    "/PIE{arc closepath fill}def ",
    "/RS{dup stringwidth -1 mul exch ",
    "-1 mul exch rmoveto show}def",
    "/CS{dup stringwidth -0.5 mul exch ",
    "-0.5 mul exch rmoveto show}def ",
    "/CLIP {closepath clip newpath }def ",
    "/gs{gsave}def /gr{grestore}def ",
};

// The procedure that re-encodes a font under its own name with ISOLatin1Encoding, codes
// 39, 45, 96 and 128-159 as the Windows code page 1252 has them: the text reaches the page in
// that code page, whose apostrophe, hyphen and grave sit at 39, 45 and 96 (ISOLatin1's
// quoteright, minus and quoteleft there) and whose quotes, dashes, bullet, ellipsis, euro and
// trade mark signs sit at 128-159. The fonts are measured by the same glyphs.
inline constexpr std::string_view isolatin1_procedure[] = {
    "/ISOLatin1",
    " {dup findfont dup length dict begin {1 index /FID ne {def} ",
    "{pop pop} ifelse}forall /Encoding ",
    // Each piece is kept whole within a record, so that no name is cut at a record's end.
    "ISOLatin1Encoding 256 array copy dup 128 ",
    "[/Euro/.notdef/quotesinglbase/florin/quotedblbase/ellipsis ",
    "/dagger/daggerdbl/circumflex/perthousand/Scaron/guilsinglleft ",
    "/OE/.notdef/Zcaron/.notdef/.notdef/quoteleft/quoteright ",
    "/quotedblleft/quotedblright/bullet/endash/emdash/tilde ",
    "/trademark/scaron/guilsinglright/oe/.notdef/zcaron/Ydieresis] putinterval ",
    "dup 39 /quotesingle put dup 45 /hyphen put dup 96 /grave put ",
    "def currentdict end definefont pop} def ",
};

// Writes the document head on the easel's open channel; answers the channel's status.
host::Status initdoc(host::Easel* easel);

}  // namespace psl
