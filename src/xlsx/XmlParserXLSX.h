#pragma once
// The SpreadsheetML element classes on the cell-reading road: workbook and sheet list, shared
// strings (plain and rich), styles as far as cells need them (fonts and cell formats by
// position), and the sheet data with its rows, cells and formulas. Rows, cells and string items
// are single reused objects; a finished one is handed to the cell sink at its end tag. Element
// names are matched without their prefix when the prefix is bound to the SpreadsheetML main
// namespace (transitional or Strict); unknown elements and attributes are passed over.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/Types.h"
#include "workbook/WbDataStyleSheet.h"
#include "xlsx/XLSCellSink.h"
#include "xlsx/XmlDocument.h"

namespace tessaly {

class TStream;

// Reads one SpreadsheetML part into the given root objects (matched by the root element's name).
class TXmlDocXLSX {
public:
    struct Root {
        std::string_view Name;
        TXmlElement* Element;
    };
    void Parse(TStream& stream, std::initializer_list<Root> roots);
};

// Font properties, as written in a styles font or a rich-text run's rPr.
class TFontProperties : public TXmlElement {
public:
    TWbFont Font;
    void Clear() { Font = TWbFont(); }
    TXmlElement* HandleElement(TXmlDocReader& reader) override;
};

// An element whose children do not matter, only that it occurred (fill, border, xf children).
class TXmlIgnoredElement final : public TXmlElement {};

class TCT_RElt final : public TXmlElement {
public:
    TXLSXRun* Target = nullptr;          // the run being read
    TXmlElement* HandleElement(TXmlDocReader& reader) override;
    void AfterChild(TXmlDocReader& reader, TXmlElement& child) override;

private:
    TFontProperties rPr_;
};

// A rich or plain text: a shared-string item (si) or an inline string (is).
class TCT_Rst final : public TXmlElement {
public:
    TXLSXText Value;
    void Clear() { Value.Clear(); }
    TXmlElement* HandleElement(TXmlDocReader& reader) override;

private:
    TCT_RElt run_;          // one object for every run, writing into Value.Runs
    TXmlIgnoredElement phonetic_;
};

class TCT_Sst final : public TXmlElement {
public:
    explicit TCT_Sst(TXLSCellSink& sink) : sink_(sink) {}
    TXmlElement* HandleElement(TXmlDocReader& reader) override;
    void AfterChild(TXmlDocReader& reader, TXmlElement& child) override;

private:
    TXLSCellSink& sink_;
    TCT_Rst item_;
};

class TCT_Sheet final : public TXmlElement {
public:
    std::u16string Name;
    int64_t SheetId = 0;
    uint8_t State = 0;
    std::string RelId;
    void HandleAttributes(TXmlAttributeList& attributes) override;
};

class TCT_Workbook final : public TXmlElement {
public:
    bool Date1904 = false;
    TXmlElementList<TCT_Sheet> Sheets;
    TXmlElement* HandleElement(TXmlDocReader& reader) override;

private:
    class TSheets final : public TXmlElement {
    public:
        explicit TSheets(TCT_Workbook& owner) : owner_(owner) {}
        TXmlElement* HandleElement(TXmlDocReader& reader) override;

    private:
        TCT_Workbook& owner_;
    };
    TSheets sheets_{*this};
};

class TCT_Stylesheet final : public TXmlElement {
public:
    explicit TCT_Stylesheet(TWbDataStyleSheet& styles);
    TXmlElement* HandleElement(TXmlDocReader& reader) override;

private:
    // A list element (fonts, cellXfs, ...) whose items are counted and handed over by position.
    class TList final : public TXmlElement {
    public:
        TList(TCT_Stylesheet& owner, int kind) : owner_(owner), kind_(kind) {}
        int Count = 0;
        TXmlElement* HandleElement(TXmlDocReader& reader) override;
        void AfterChild(TXmlDocReader& reader, TXmlElement& child) override;

    private:
        TCT_Stylesheet& owner_;
        int kind_;
    };
    class TXf final : public TXmlElement {
    public:
        explicit TXf(const std::unordered_map<int64_t, int32_t>& numFmtIndex) : numFmtIndex_(&numFmtIndex) {}
        TWbXF XF;
        void HandleAttributes(TXmlAttributeList& attributes) override;

    private:
        const std::unordered_map<int64_t, int32_t>* numFmtIndex_;
    };
    friend class TList;

    TWbDataStyleSheet& styles_;
    TList numFmts_{*this, 0}, fonts_{*this, 1}, fills_{*this, 2}, borders_{*this, 3}, cellStyleXfs_{*this, 4},
        cellXfs_{*this, 5};
    std::unordered_map<int64_t, int32_t> numFmtIndex_;   // numFmtId -> entry of the style table
    TFontProperties font_;
    TXf xf_{numFmtIndex_};
    TXmlIgnoredElement ignored_;   // fills and borders: only counted
};

class TCT_CellFormula final : public TXmlElement {
public:
    explicit TCT_CellFormula(TXLSXFormula& value) : Value(value) {}
    TXLSXFormula& Value;
    void HandleAttributes(TXmlAttributeList& attributes) override;
};

class TCT_Cell final : public TXmlElement {
public:
    TXLSXCell Value;
    // The reference as written: the position it gives, or the text when it does not parse.
    bool HasRef = false;
    bool RefValid = false;
    std::string RefText;

    void Clear() {
        HasRef = false;
        Value.Style = 0;
        Value.Type = ctNumber;
        Value.HasValue = false;
        Value.V.clear();
        Value.HasF = false;
        Value.HasIs = false;
    }
    TXmlElement* HandleElement(TXmlDocReader& reader) override;
    void HandleAttributes(TXmlAttributeList& attributes) override;
    void AfterChild(TXmlDocReader& reader, TXmlElement& child) override;

private:
    TCT_CellFormula f_{Value.F};
    TCT_Rst is_;
};

class TCT_Row final : public TXmlElement {
public:
    explicit TCT_Row(TXLSCellSink& sink) : sink_(sink) {}
    TXLSXRow Value;
    void Clear(int32_t index);
    TXmlElement* HandleElement(TXmlDocReader& reader) override;
    void HandleAttributes(TXmlAttributeList& attributes) override;
    void AfterChild(TXmlDocReader& reader, TXmlElement& child) override;

private:
    TXLSCellSink& sink_;
    int32_t lastCol_ = -1;        // column of the previous cell of this row
    TCT_Cell cell_;
};

class TCT_SheetData final : public TXmlElement {
public:
    explicit TCT_SheetData(TXLSCellSink& sink) : sink_(sink), row_(sink) {}
    int32_t LastRow = -1;
    TXmlElement* HandleElement(TXmlDocReader& reader) override;
    void AfterChild(TXmlDocReader& reader, TXmlElement& child) override;

private:
    TXLSCellSink& sink_;
    TCT_Row row_;
};

class TCT_Worksheet final : public TXmlElement {
public:
    explicit TCT_Worksheet(TXLSCellSink& sink) : sheetData_(sink) {}
    bool HasDimension = false;
    TXLSCellArea Dimension;
    TXmlElement* HandleElement(TXmlDocReader& reader) override;

private:
    TCT_SheetData sheetData_;
};

} // namespace tessaly
