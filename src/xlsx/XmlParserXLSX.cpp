/*
 * Reads SpreadsheetML parts (workbook, shared strings, styles and worksheets) as they stream in,
 * using one handler object per element kind. Each HandleElement returns the object that should
 * receive the child's events, and each AfterChild copies or forwards a finished child. Row, cell,
 * string-item, font and xf objects are single members that are cleared and refilled for every
 * occurrence. Finished cells, rows and shared strings go to a TXLSCellSink as each one closes.
 * TXmlDocXLSX::Parse picks a root object by the local name of the top element.
 */
#include "xlsx/XmlParserXLSX.h"

#include "core/AsciiCase.h"
#include "core/Exception.h"
#include "core/Format.h"
#include "core/Utf.h"
#include "xlsx/XmlValues.h"

namespace tessaly {

namespace {

// The transitional and Strict forms of the SpreadsheetML main and relationships namespaces; both
// forms of each are accepted.
constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kStrictMainNamespace = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kStrictRelationshipsNamespace = "http://purl.oclc.org/ooxml/officeDocument/relationships";

// Enumerations: the value matched ignoring letter case; anything else gives the first member.
template <size_t N>
uint8_t EnumValue(std::string_view text, const std::string_view (&members)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (EqualsIgnoringAsciiCase(text, members[i])) return static_cast<uint8_t>(i);
    return 0;
}

// Non-negative decimal integers are the common case of style and index attributes.
inline bool ParseSmallUnsigned(std::string_view text, int64_t& value) {
    // At most 10 digits, so the largest accepted value is 9,999,999,999, which fits in int64_t.
    // Signs, blanks and longer texts return false, and the caller then uses the general parser.
    if (text.empty() || text.size() > 10) return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// Fast path for plain digits; any other text goes to AttrInt, which also supplies defaultValue
// when that parse fails.
int64_t IntOf(TXmlAttributeList& attributes, int index, int64_t defaultValue) {
    int64_t value;
    if (ParseSmallUnsigned(attributes.AttrValueUtf8(index), value)) return value;
    return attributes.AttrInt(index, defaultValue);
}

// Packs a colour into one value: rgb as its hex number, indexed as the low 16 bits, theme tagged
// with 0x00FE0000 above the index, and auto as 0x00FF0000. The first of these attributes found
// decides; with none of them the result is 0.
uint32_t ParseColor(TXmlAttributeList& attributes) {
    for (int i = 0; i < attributes.Count(); ++i) {
        const std::string_view name = attributes.AttrName(i);
        const std::string_view value = attributes.AttrValueUtf8(i);
        if (name == "rgb") {
            uint32_t rgb = 0;
            for (char c : value) {
                // Each character adds one hex digit, so "FF0000" gives 0xFF0000. A character that
                // is not a hex digit counts as 0.
                const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
                rgb = rgb * 16 + static_cast<uint32_t>(d);
            }
            return rgb;
        }
        if (name == "indexed") return static_cast<uint32_t>(attributes.AttrInt(i, 0)) & 0xFFFF;
        if (name == "theme") return 0x00FE0000u | (static_cast<uint32_t>(attributes.AttrInt(i, 0)) & 0xFFFF);
        if (name == "auto") return 0x00FF0000u;
    }
    return 0;
}

// The text of a t element, its _xHHHH_ escapes decoded.
void AppendXString(TXmlDocReader& reader, std::u16string& out) {
    // Remembers where the new text starts, so only the appended part is decoded and earlier t
    // texts in out are left alone.
    const size_t start = out.size();
    reader.AppendText(out);
    DecodeXStringEscapes(out, start);
}

// Sends the top element to the root whose Name equals its local name. For any other element it
// returns itself, so its children are matched against the same list.
class TRootObject final : public TXmlElement {
public:
    explicit TRootObject(std::initializer_list<TXmlDocXLSX::Root> roots) : roots_(roots) {}
    TXmlElement* HandleElement(TXmlDocReader& reader) override {
        for (const auto& root : roots_)
            if (reader.LocalName() == root.Name) return root.Element;
        return this;
    }

private:
    // Holds the list passed to the constructor. The list and the objects it points to must outlive
    // the parse, which holds within Parse.
    std::initializer_list<TXmlDocXLSX::Root> roots_;
};

} // namespace

// Builds the root dispatcher and a reader, discards warning messages, and parses the whole stream
// into the given roots.
void TXmlDocXLSX::Parse(TStream& stream, std::initializer_list<Root> roots) {
    TRootObject root(roots);
    TXmlErrors errors;
    errors.Handler = [](const std::string&) {};   // unknown names are warnings nobody reads
    TXmlDocReader reader(root, errors);
    // Both main namespaces are folded, so element names are compared without their prefix whether
    // the part is transitional or Strict.
    reader.FoldNamespace(kMainNamespace);
    reader.FoldNamespace(kStrictMainNamespace);
    reader.SetMarkupCompatibility(true);
    reader.Parse(stream);
}

// ---------------------------------------------------------------------------------------------

TXmlElement* TFontProperties::HandleElement(TXmlDocReader& reader) {
    // Sets one TWbFont field per child element of a font or rPr and ignores unknown children.
    // Every child is a leaf, so this object stays the handler.
    const std::string_view name = reader.QualifiedName();
    TXmlAttributeList& a = reader.Attributes();
    const int val = a.IndexOf("val");
    // A flag element without val means true, so <b/> turns bold on. A missing numeric val gives 0.
    auto flag = [&] { return val < 0 ? true : a.AttrBool(val, true); };
    auto number = [&] { return val < 0 ? 0 : a.AttrInt(val, 0); };
    if (name == "name" || name == "rFont") {
        Font.Name = val < 0 ? std::u16string() : a.AttrValue(val);
    } else if (name == "sz") {
        Font.Size = val < 0 ? 0 : a.AttrDouble(val);
    } else if (name == "b") {
        Font.Bold = flag();
    } else if (name == "i") {
        Font.Italic = flag();
    } else if (name == "strike") {
        Font.Strike = flag();
    } else if (name == "condense") {
        Font.Condense = flag();
    } else if (name == "extend") {
        Font.Extend = flag();
    } else if (name == "outline") {
        Font.Outline = flag();
    } else if (name == "shadow") {
        Font.Shadow = flag();
    } else if (name == "u") {
        static const std::string_view kUnderline[] = {"none", "single", "double", "singleAccounting", "doubleAccounting"};
        // A bare <u/> gives index 1 (single). An unknown val gives index 0 (none).
        Font.Underline = val < 0 ? 1 : EnumValue(a.AttrValueUtf8(val), kUnderline);
    } else if (name == "vertAlign") {
        static const std::string_view kVertAlign[] = {"baseline", "superscript", "subscript"};
        Font.VertAlign = val < 0 ? 0 : EnumValue(a.AttrValueUtf8(val), kVertAlign);
    } else if (name == "color") {
        Font.Color = ParseColor(a);
    } else if (name == "family") {
        Font.Family = static_cast<uint8_t>(number());
    } else if (name == "charset") {
        Font.Charset = static_cast<uint8_t>(number());
    } else if (name == "scheme") {
        static const std::string_view kScheme[] = {"none", "major", "minor"};
        Font.Scheme = val < 0 ? 0 : EnumValue(a.AttrValueUtf8(val), kScheme);
    }
    return this;
}

// Fills the run that Target points to. The run's text t elements are appended to its Text, so
// several t elements join together.
TXmlElement* TCT_RElt::HandleElement(TXmlDocReader& reader) {
    const std::string_view name = reader.QualifiedName();
    if (name == "t") {
        AppendXString(reader, Target->Text);
    } else if (name == "rPr") {
        Target->HasRPr = true;
        // Cleared before each rPr, so a run without a font of its own does not copy the previous
        // run's font.
        rPr_.Clear();
        return &rPr_;
    }
    return this;
}

void TCT_RElt::AfterChild(TXmlDocReader&, TXmlElement& child) {
    // Copies the font only when the finished child was rPr.
    if (&child == &rPr_) Target->Font = rPr_.Font;
}

// Collects one string item. Plain t text goes to Value.Text and each r becomes the next run.
TXmlElement* TCT_Rst::HandleElement(TXmlDocReader& reader) {
    const std::string_view name = reader.QualifiedName();
    if (name == "t") {
        Value.HasText = true;
        AppendXString(reader, Value.Text);
        return this;
    }
    if (name == "r") {
        // Runs is grown only when every slot is in use; after that, slots are reused by position,
        // with RunCount marking how many belong to this item. The reused slot's Text and HasRPr
        // are reset first.
        if (Value.RunCount == Value.Runs.size()) Value.Runs.emplace_back();
        TXLSXRun& run = Value.Runs[Value.RunCount++];
        run.Text.clear();
        run.HasRPr = false;
        run_.Target = &run;
        return &run_;
    }
    // rPh is routed to an element with no handling, so its t children never reach Value.
    if (name == "rPh") return &phonetic_;   // phonetic text never joins the string
    return this;
}

// Every si clears item_ and refills it, and AfterChild then hands the result to the sink, in
// document order.
TXmlElement* TCT_Sst::HandleElement(TXmlDocReader& reader) {
    if (reader.QualifiedName() == "si") {
        item_.Clear();
        return &item_;
    }
    return this;
}

void TCT_Sst::AfterChild(TXmlDocReader&, TXmlElement& child) {
    if (&child == &item_) sink_.SharedString(item_.Value);
}

// ---------------------------------------------------------------------------------------------

void TCT_Sheet::HandleAttributes(TXmlAttributeList& attributes) {
    // Reads the name, the numeric id, the visibility state and the relationship id of one sheet
    // entry.
    for (int i = 0; i < attributes.Count(); ++i) {
        const std::string_view name = attributes.AttrName(i);
        if (name == "name") {
            Name = attributes.AttrValue(i);
        } else if (name == "sheetId") {
            SheetId = attributes.AttrInt(i, 0);
        } else if (name == "state") {
            static const std::string_view kState[] = {"visible", "hidden", "veryHidden"};
            State = EnumValue(attributes.AttrValueUtf8(i), kState);
        } else if (attributes.AttrLocalName(i) == "id") {
            const std::string_view ns = attributes.AttrNamespace(i);
            // The id counts when its prefix is bound to either relationships namespace, or when it
            // is written literally as r:id.
            if (ns == kRelationshipsNamespace || ns == kStrictRelationshipsNamespace || name == "r:id")
                RelId = attributes.AttrValueUtf8(i);
        }
    }
}

TXmlElement* TCT_Workbook::TSheets::HandleElement(TXmlDocReader& reader) {
    // Each sheet appends a new entry to Sheets, and that entry then reads its own attributes.
    if (reader.QualifiedName() == "sheet") return &owner_.Sheets.Add();
    return this;
}

TXmlElement* TCT_Workbook::HandleElement(TXmlDocReader& reader) {
    const std::string_view name = reader.QualifiedName();
    if (name == "sheets") return &sheets_;
    if (name == "workbookPr") {
        TXmlAttributeList& a = reader.Attributes();
        const int index = a.IndexOf("date1904");
        // date1904 changes Date1904 only when present; otherwise the default false stays.
        if (index >= 0) Date1904 = a.AttrBool(index, false);
        return this;
    }
    // Every other workbook child is skipped together with its subtree.
    reader.SkipElement();
    return this;
}

// ---------------------------------------------------------------------------------------------

TCT_Stylesheet::TCT_Stylesheet(TWbDataStyleSheet& styles) : styles_(styles) {}

// Sends each list element to its TList; kind_ tells the list how to treat its items.
TXmlElement* TCT_Stylesheet::HandleElement(TXmlDocReader& reader) {
    const std::string_view name = reader.QualifiedName();
    if (name == "numFmts") return &numFmts_;
    if (name == "fonts") return &fonts_;
    if (name == "fills") return &fills_;
    if (name == "borders") return &borders_;
    if (name == "cellStyleXfs") return &cellStyleXfs_;
    if (name == "cellXfs") return &cellXfs_;
    reader.SkipElement();   // cell styles, differential formats, table styles, colours
    return this;
}

TXmlElement* TCT_Stylesheet::TList::HandleElement(TXmlDocReader& reader) {
    const std::string_view name = reader.QualifiedName();
    // kind_ is 0 numFmts, 1 fonts, 2 fills, 3 borders, 4 cellStyleXfs and 5 cellXfs. The default
    // branch serves both xf lists.
    switch (kind_) {
    case 0:
        if (name == "numFmt") {
            TXmlAttributeList& a = reader.Attributes();
            int64_t id = 0;
            std::u16string code;
            for (int i = 0; i < a.Count(); ++i) {
                if (a.AttrName(i) == "numFmtId") id = a.AttrInt(i, 0);
                else if (a.AttrName(i) == "formatCode") code = a.AttrValue(i);
            }
            const int32_t index = owner_.styles_.AddNumberFormat(static_cast<int32_t>(id), code);
            // Maps the file's numFmtId to the style table entry. A repeated id points to the later
            // entry.
            owner_.numFmtIndex_[id] = index;
        }
        return this;
    case 1:
        // The shared font_ is reset for each font, so a property left out of one font does not
        // carry over from the one before.
        if (name != "font") return this;
        owner_.font_.Clear();
        return &owner_.font_;
    case 2:
        return name == "fill" ? static_cast<TXmlElement*>(&owner_.ignored_) : this;
    case 3:
        return name == "border" ? static_cast<TXmlElement*>(&owner_.ignored_) : this;
    default:
        if (name != "xf") return this;
        // A fresh TWbXF for every xf, so ids left out of one xf keep their defaults.
        owner_.xf_.XF = TWbXF();
        return &owner_.xf_;
    }
}

void TCT_Stylesheet::TList::AfterChild(TXmlDocReader&, TXmlElement& child) {
    // Children that this list handled itself (numFmt and unknown names) return this, so they are
    // neither stored nor counted.
    if (&child == this) return;
    TWbDataStyleSheet& styles = owner_.styles_;
    switch (kind_) {
    // Fonts and cell xfs are stored by their position in the list: the third font is index 2,
    // which is the fontId that xfs refer to.
    case 1: styles.SetFont(Count, owner_.font_.Font); break;
    case 2: styles.AddFill(); break;
    case 3: styles.AddBorder(); break;
    case 4: styles.AddStyleXF(owner_.xf_.XF); break;
    case 5: styles.SetXF(Count, owner_.xf_.XF); break;
    // numFmts items are not counted here; each one was stored directly while its element was read.
    default: return;
    }
    ++Count;
}

void TCT_Stylesheet::TXf::HandleAttributes(TXmlAttributeList& attributes) {
    for (int i = 0; i < attributes.Count(); ++i) {
        const std::string_view name = attributes.AttrName(i);
        if (name == "numFmtId") {
            // Built-in formats have no entry of their own.
            const auto it = numFmtIndex_->find(attributes.AttrInt(i, 0));
            // The lookup works only for numFmt elements already read, so numFmts must come before
            // the xf lists. An id such as 164 that was defined earlier maps to its entry; an id
            // such as 14 that was never defined gives -1.
            XF.NumFmt = it == numFmtIndex_->end() ? -1 : it->second;
        } else if (name == "fontId") {
            XF.Font = static_cast<int32_t>(attributes.AttrInt(i, 0));
        } else if (name == "fillId") {
            XF.Fill = static_cast<int32_t>(attributes.AttrInt(i, 0));
        } else if (name == "borderId") {
            XF.Border = static_cast<int32_t>(attributes.AttrInt(i, 0));
        }
    }
}

// ---------------------------------------------------------------------------------------------

void TCT_CellFormula::HandleAttributes(TXmlAttributeList& attributes) {
    TXLSXFormula& f = Value;
    for (int i = 0; i < attributes.Count(); ++i) {
        const std::string_view name = attributes.AttrName(i);
        if (name == "t") {
            static const std::string_view kTypes[] = {"normal", "array", "dataTable", "shared"};
            f.Type = static_cast<TFormulaType>(EnumValue(attributes.AttrValueUtf8(i), kTypes));
        } else if (name == "ref") {
            f.Ref = attributes.AttrValueUtf8(i);
        } else if (name == "r1") {
            f.R1 = attributes.AttrValueUtf8(i);
        } else if (name == "r2") {
            f.R2 = attributes.AttrValueUtf8(i);
        } else if (name == "si") {
            // When the text is neither plain digits nor something AttrInt accepts, 65535 is
            // stored.
            f.Si = IntOf(attributes, i, 65535);
        } else if (name == "aca") {
            f.Aca = attributes.AttrBool(i, false);
        } else if (name == "ca") {
            f.Ca = attributes.AttrBool(i, false);
        } else if (name == "bx") {
            f.Bx = attributes.AttrBool(i, false);
        } else if (name == "dt2D") {
            f.Dt2D = attributes.AttrBool(i, false);
        } else if (name == "dtr") {
            f.Dtr = attributes.AttrBool(i, false);
        } else if (name == "del1") {
            f.Del1 = attributes.AttrBool(i, false);
        } else if (name == "del2") {
            f.Del2 = attributes.AttrBool(i, false);
        }
    }
}

void TCT_Cell::HandleAttributes(TXmlAttributeList& attributes) {
    for (int i = 0; i < attributes.Count(); ++i) {
        const std::string_view name = attributes.AttrName(i);
        if (name.size() != 1) continue;   // cm, vm, ph are not stored
        switch (name[0]) {
        case 'r': {
            // A reference that fails to parse is kept as text. The containing row throws with it
            // once the cell ends.
            const std::string_view ref = attributes.AttrValueUtf8(i);
            HasRef = true;
            RefValid = ParseCellRef(ref, Value.Col, Value.Row);
            if (!RefValid) RefText = ref;
            break;
        }
        case 's':
            Value.Style = IntOf(attributes, i, 0);
            break;
        case 't': {
            const std::string_view t = attributes.AttrValueUtf8(i);
            // The shared-string type "s" is checked directly, without the table search.
            if (t.size() == 1 && t[0] == 's') {
                Value.Type = ctSharedString;
            } else {
                static const std::string_view kCellTypes[] = {"b", "n", "d", "e", "s", "str", "inlineStr"};
                Value.Type = static_cast<TCellType>(EnumValue(t, kCellTypes));
            }
            break;
        }
        default:
            break;
        }
    }
}

TXmlElement* TCT_Cell::HandleElement(TXmlDocReader& reader) {
    const std::string_view name = reader.QualifiedName();
    TXLSXCell& cell = Value;
    if (name.size() == 1) {
        if (name[0] == 'v') {
            const std::string_view text = reader.TextUtf8();
            // The v text is read according to Type, so t must already be known; it is, because a
            // cell's attributes come before its children. The default type is ctNumber, set by
            // Clear.
            cell.HasValue = !text.empty();
            if (cell.Type == ctNumber) cell.NumberValid = ParseNumberText(text, cell.Number);
            else if (cell.Type == ctSharedString) cell.Index = ParseIndexText(text);
            else cell.V.assign(text);
            return this;
        }
        if (name[0] == 'f') {
            // The formula text comes from the start event itself. F is cleared first so that
            // attributes from the previous cell's formula are not kept; f_ then fills Value.F.
            cell.F.Clear();
            cell.HasF = true;
            cell.F.HasText = reader.HasText();
            cell.F.Text.assign(reader.TextUtf8());
            return &f_;
        }
        return this;
    }
    if (name == "is") {
        // An inline string is read by is_, and its plain text is copied into IsText once the is
        // element ends.
        is_.Clear();
        cell.HasIs = true;
        cell.IsText.clear();
        return &is_;
    }
    return this;
}

void TCT_Cell::AfterChild(TXmlDocReader&, TXmlElement& child) {
    if (&child == &is_) Value.IsText = is_.Value.PlainText();
}

// index is the row number to use when r is absent. lastCol_ = -1 places the first unreferenced
// cell at column 0.
void TCT_Row::Clear(int32_t index) {
    Value = TXLSXRow();
    Value.Index = index;
    lastCol_ = -1;
}

void TCT_Row::HandleAttributes(TXmlAttributeList& attributes) {
    TXLSXRow& row = Value;
    for (int i = 0; i < attributes.Count(); ++i) {
        const std::string_view name = attributes.AttrName(i);
        if (name == "r") {
            int64_t r;
            const std::string_view text = attributes.AttrValueUtf8(i);
            // r is one-based, from 1 to kMaxRow + 1, and is stored zero-based: r="5" gives Index
            // 4. Text that parses as neither form becomes 0 and throws.
            if (!ParseSmallUnsigned(text, r) && !ParseXmlInt(text, r)) r = 0;
            if (r < 1 || r > kMaxRow + 1)
                throw Exception(Format("Invalid row number \"%.*s\"", static_cast<int>(text.size()), text.data()));
            row.Index = static_cast<int32_t>(r - 1);
        } else if (name == "s") {
            row.Style = IntOf(attributes, i, 0);
        } else if (name == "ht") {
            row.Height = attributes.AttrDouble(i);
        } else if (name == "hidden") {
            if (attributes.AttrBool(i, false)) row.Options |= 0x01;
        } else if (name == "customHeight") {
            if (attributes.AttrBool(i, false)) row.Options |= 0x02;
        } else if (name == "collapsed") {
            if (attributes.AttrBool(i, false)) row.Options |= 0x04;
        } else if (name == "thickTop") {
            if (attributes.AttrBool(i, false)) row.Options |= 0x08;
        } else if (name == "thickBot") {
            if (attributes.AttrBool(i, false)) row.Options |= 0x10;
        } else if (name == "ph") {
            if (attributes.AttrBool(i, false)) row.Options |= 0x20;
        } else if (name == "outlineLevel") {
            const int64_t level = attributes.AttrInt(i, 0);
            // Clamped into 0..255 so that the cast to uint8_t cannot wrap.
            row.OutlineLevel = static_cast<uint8_t>(level < 0 ? 0 : level > 255 ? 255 : level);
        }
    }
}

TXmlElement* TCT_Row::HandleElement(TXmlDocReader& reader) {
    const std::string_view name = reader.QualifiedName();
    if (name.size() == 1 && name[0] == 'c') {
        // The one shared cell object is cleared for each c; its fields are then refilled from the
        // cell's attributes and children.
        cell_.Clear();
        return &cell_;
    }
    return this;
}

// A cell with a reference is where it says; one without follows the previous cell of its row.
void TCT_Row::AfterChild(TXmlDocReader&, TXmlElement& child) {
    if (&child != &cell_) return;
    TXLSXCell& cell = cell_.Value;
    // A referenced cell keeps the row and column of its reference, even when these differ from the
    // row element's index.
    if (cell_.HasRef) {
        if (!cell_.RefValid) throw Exception(Format("Invalid cell reference \"%s\"", cell_.RefText.c_str()));
    } else {
        // An unreferenced cell follows the previous one: after a cell at column 2, the next cell
        // without r gets column 3.
        cell.Row = Value.Index;
        cell.Col = lastCol_ + 1;
        if (cell.Row > kMaxRow) throw Exception(Format("Invalid row number \"%d\"", cell.Row + 1));
        if (cell.Col > kMaxCol) throw Exception(Format("Row %d has more than %d cells", cell.Row + 1, kMaxCol + 1));
    }
    // Each cell goes to the sink as it ends, so a row's cells reach the sink before Row is called
    // for that row.
    lastCol_ = cell.Col;
    sink_.Cell(cell);
}

TXmlElement* TCT_SheetData::HandleElement(TXmlDocReader& reader) {
    if (reader.QualifiedName() == "row") {
        // A row without r follows the previous row. The first row defaults to 0 because LastRow
        // starts at -1.
        row_.Clear(LastRow + 1);
        return &row_;
    }
    return this;
}

void TCT_SheetData::AfterChild(TXmlDocReader&, TXmlElement& child) {
    if (&child != &row_) return;
    sink_.Row(row_.Value);
    // Records the index the row actually used, so the next unnumbered row follows it.
    LastRow = row_.Value.Index;
}

TXmlElement* TCT_Worksheet::HandleElement(TXmlDocReader& reader) {
    const std::string_view name = reader.QualifiedName();
    // Only sheetData and dimension are read; cells and rows go straight to the sink.
    if (name == "sheetData") return &sheetData_;
    if (name == "dimension") {
        TXmlAttributeList& a = reader.Attributes();
        const int index = a.IndexOf("ref");
        // A dimension that does not parse is only a hint that is missing.
        if (index >= 0) HasDimension = ParseCellArea(a.AttrValueUtf8(index), Dimension);
        return this;
    }
    reader.SkipElement();   // views, columns, merged cells, formats, page setup, ...
    return this;
}

} // namespace tessaly
