/*
 * Holds the sales lines as records of typed cells, in blocks of kBlockRecords records, with one
 * caption per column. SetValue converts each value to its column's kind from kLineColumns,
 * throwing on overflow. Every change is wrapped in a BeginReset/EndReset pair on the observer,
 * except inside a BeginUpdate/EndUpdate batch, which gives one pair for the whole batch.
 * TLineValue stores short text inline and longer text in its own heap buffer.
 */
#include "app/LineTable.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "app/NumberTexts.h"
#include "core/Exception.h"
#include "core/Format.h"
#include "core/NumberText.h"

namespace tessaly {

namespace {

constexpr TAlignment L = TAlignment::Left;
constexpr TAlignment C = TAlignment::Center;
constexpr TAlignment R = TAlignment::Right;
constexpr TLineValueKind kText = TLineValueKind::Text;

// These names appear in the overflow message.
const char* KindName(TLineValueKind kind) {
    switch (kind) {
        case TLineValueKind::Empty: return "Empty";
        case TLineValueKind::Integer: return "Int64";
        case TLineValueKind::Text: return "String";
        case TLineValueKind::Currency: return "Currency";
        case TLineValueKind::Float: return "Double";
    }
    return "Unknown";
}

[[noreturn]] void Overflow(TLineValueKind from, TLineValueKind to) {
    throw Exception(Format("Overflow while converting variant of type (%s) into type (%s)",
                           KindName(from), KindName(to)));
}

// A number of any kind as an extended value (text is read as a number).
long double NumberOf(const TLineValue& value) {
    switch (value.Kind()) {
        case TLineValueKind::Integer: return static_cast<long double>(value.AsInteger());
        case TLineValueKind::Currency: return static_cast<long double>(value.AsCurrency().Scaled) / 10000;
        case TLineValueKind::Float: return value.AsFloat();
        case TLineValueKind::Text: return StrToFloat(value.AsTextValue());
        case TLineValueKind::Empty: break;
    }
    return 0;
}

// Rounds to an integer, halves to even (the processor's rounding), within the 64-bit range.
bool RoundToInt64(long double value, int64_t& result) {
    if (!std::isfinite(value)) return false;
    const long double rounded = std::nearbyint(value);
    if (rounded < -9223372036854775808.0L || rounded >= 9223372036854775808.0L) return false;
    result = static_cast<int64_t>(rounded);
    return true;
}

} // namespace

// Kind is what SetValue converts each cell to, and Caption seeds the table's captions. Only the
// serial number (Integer), the amount (Currency) and the deduction (Float) are not text, so
// quantity, price and rate are kept as typed.
const std::array<TLineColumn, kLineColumnCount> kLineColumns = {{
    {"GridView1Column1", "序号", TLineValueKind::Integer, R, L, 52, false},
    {"GridView1Column2", "商品名称", kText, L, C, 0, false},
    {"GridView1Column3", "规格型号", kText, L, L, 78, false},
    {"GridView1Column4", "计量单位", kText, C, C, 61, false},
    {"GridView1Column11", "数量", kText, R, C, 0, false},
    {"GridView1Column10", "单价(含税)", kText, R, C, 73, false},
    {"GridView1Column12", "金额(含税)", TLineValueKind::Currency, R, C, 69, true},
    {"GridView1Column13", "税率", kText, C, C, 0, false},
    {"GridView1Column5", "税收分类编码", kText, C, C, 85, false},
    {"GridView1Column6", "企业自编码", kText, C, C, 80, false},
    {"GridView1Column7", "是否使用优惠政策", kText, L, C, 106, false},
    {"GridView1Column8", "零税率标识", kText, L, C, 0, false},
    {"GridView1Column9", "优惠政策说明", kText, L, L, 0, false},
    {"GridView1Column14", "差额税计算扣除额", TLineValueKind::Float, L, L, 0, false},
}};

std::string CurrencyToText(TCurrency value) {
    const bool negative = value.Scaled < 0;
    // The magnitude is taken in unsigned arithmetic, so the most negative Scaled value also has
    // one.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value.Scaled) : static_cast<uint64_t>(value.Scaled);
    std::string text;
    if (negative) text.push_back('-');
    text += std::to_string(magnitude / 10000);
    unsigned fraction = static_cast<unsigned>(magnitude % 10000);
    // Four decimals with trailing zeros trimmed: Scaled -12500 gives "-1.25" and 30000 gives "3".
    if (fraction != 0) {
        char decimals[4];
        for (int i = 3; i >= 0; --i, fraction /= 10) decimals[i] = static_cast<char>('0' + fraction % 10);
        size_t count = 4;
        while (decimals[count - 1] == '0') --count;
        text.push_back('.');
        text.append(decimals, count);
    }
    return text;
}

bool IsPresentValue(const TLineValue& value) {
    // Only an Empty value or zero-length text counts as absent; "0" and text of blanks are
    // present.
    return !value.IsEmpty() && !(value.Kind() == TLineValueKind::Text && value.AsTextValue().empty());
}

int SalesListEnd(const TLineTable& lines) {
    for (int i = 0; i < lines.RecordCount(); ++i) {
        const TLineValue& name = lines.Value(i, liName);
        // A non-text name is judged by its text form, so the list ends at the first record whose
        // name is blank in either form.
        if (name.Kind() == TLineValueKind::Text ? IsBlankText(name.AsTextValue()) : IsBlankText(name.ToText())) return i;
    }
    return lines.RecordCount();
}

TLineValue TLineValue::Text(std::string_view value) {
    // The length is kept in 32 bits.
    if (value.size() > UINT32_MAX) throw std::length_error("text too long for a cell");
    TLineValue result(TLineValueKind::Text, 0);
    result.size_ = static_cast<uint32_t>(value.size());
    // Text longer than kInlineText gets its own heap buffer; shorter text is copied into the
    // value, and empty text copies nothing.
    if (value.size() > kInlineText) {
        result.heap_ = new char[value.size()];
        std::memcpy(result.heap_, value.data(), value.size());
    } else if (!value.empty()) {
        std::memcpy(result.inline_, value.data(), value.size());
    }
    return result;
}

TLineValue TLineValue::Float(double value) {
    TLineValue result(TLineValueKind::Float, 0);
    result.float_ = value;
    return result;
}

TLineValue::TLineValue(const TLineValue& other) : kind_(other.kind_), size_(other.size_), integer_(other.integer_) {
    // Heap text gets a buffer of its own, so each value frees only what it owns.
    if (other.OnHeap()) {
        heap_ = new char[size_];
        std::memcpy(heap_, other.heap_, size_);
    }
}

TLineValue::TLineValue(TLineValue&& other) noexcept : kind_(other.kind_), size_(other.size_), integer_(other.integer_) {
    // The source is left Empty with size 0, so releasing it later frees nothing.
    other.kind_ = TLineValueKind::Empty;
    other.size_ = 0;
    other.integer_ = 0;
}

TLineValue& TLineValue::operator=(const TLineValue& other) {
    // The copy is made first, so a failing allocation leaves this value unchanged.
    if (this != &other) *this = TLineValue(other);
    return *this;
}

TLineValue& TLineValue::operator=(TLineValue&& other) noexcept {
    if (this != &other) {
        // This value's own buffer is freed before the source's contents are taken.
        Release();
        kind_ = other.kind_;
        size_ = other.size_;
        integer_ = other.integer_;
        other.kind_ = TLineValueKind::Empty;
        other.size_ = 0;
        other.integer_ = 0;
    }
    return *this;
}

void TLineValue::Release() {
    if (OnHeap()) delete[] heap_;
}

std::string_view TLineValue::AsTextValue() const {
    // A non-text value gives an empty view.
    if (kind_ != TLineValueKind::Text) return {};
    return {OnHeap() ? heap_ : inline_, size_};
}

bool TLineValue::operator==(const TLineValue& other) const {
    // Kinds must match, so Integer 1 and Currency 1 differ. Floats compare with ==, so NaN differs
    // from itself.
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case TLineValueKind::Empty: return true;
        case TLineValueKind::Integer:
        case TLineValueKind::Currency: return integer_ == other.integer_;
        case TLineValueKind::Float: return float_ == other.float_;
        case TLineValueKind::Text: return AsTextValue() == other.AsTextValue();
    }
    return false;
}

std::string TLineValue::ToText() const {
    switch (Kind()) {
        case TLineValueKind::Empty: return {};
        case TLineValueKind::Integer: return std::to_string(AsInteger());
        case TLineValueKind::Text: return std::string(AsTextValue());
        case TLineValueKind::Currency: return CurrencyToText(AsCurrency());
        // 15 significant digits.
        case TLineValueKind::Float: return FormatGeneral(AsFloat(), 15);
    }
    return {};
}

TLineValue ConvertLineValue(const TLineValue& value, TLineValueKind kind) {
    const TLineValueKind from = value.Kind();
    // Empty stays Empty whatever the target kind, and a value already of that kind is returned
    // unchanged.
    if (from == kind || from == TLineValueKind::Empty) return value;
    switch (kind) {
        case TLineValueKind::Text:
            return TLineValue::Text(value.ToText());
        case TLineValueKind::Integer: {
            int64_t result = 0;
            if (!RoundToInt64(NumberOf(value), result)) Overflow(from, kind);
            return TLineValue::Integer(result);
        }
        case TLineValueKind::Currency: {
            int64_t scaled = 0;
            // Text "1.23456" gives 12345.6, rounded 12346, that is 1.2346.
            if (!RoundToInt64(NumberOf(value) * 10000, scaled)) Overflow(from, kind);
            return TLineValue::Currency(TCurrency{scaled});
        }
        case TLineValueKind::Float: {
            const long double number = NumberOf(value);
            const double result = static_cast<double>(number);
            // Only a finite number beyond the range of double is an overflow; an infinite input
            // stays infinite.
            if (std::isinf(result) && !std::isinf(number)) Overflow(from, kind);
            return TLineValue::Float(result);
        }
        case TLineValueKind::Empty:
            break;
    }
    return TLineValue();
}

TLineValue ConvertLineValue(TLineValue&& value, TLineValueKind kind) {
    // Moving avoids copying heap text when no conversion is needed.
    if (value.Kind() == kind || value.IsEmpty()) return std::move(value);
    return ConvertLineValue(static_cast<const TLineValue&>(value), kind);
}

// One reset of the view around a change, unless a batch is running.
class TLineTable::Change {
public:
    explicit Change(TLineTable& table) : table_(table) {
        // Inside a batch, BeginUpdate has already sent the one BeginReset, so a single change
        // sends nothing.
        if (!table_.Updating() && table_.observer_) table_.observer_->BeginReset();
    }
    ~Change() {
        if (!table_.Updating() && table_.observer_) table_.observer_->EndReset();
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

private:
    TLineTable& table_;
};

TLineTable::TLineTable() {
    for (int i = 0; i < kLineColumnCount; ++i) captions_[static_cast<size_t>(i)] = kLineColumns[static_cast<size_t>(i)].Caption;
}

void TLineTable::SetRecordCount(int count) {
    if (count < 0) count = 0;
    // An unchanged count returns before any reset is sent.
    if (count == RecordCount()) return;
    Change change(*this);
    // Enough blocks for `count` records, rounding up.
    const size_t blocks = (static_cast<size_t>(count) + kBlockRecords - 1) / kBlockRecords;
    if (count < recordCount_) {
        // Dropped records are emptied; whole blocks past the count are given back.
        for (int r = count; r < recordCount_ && static_cast<size_t>(r / kBlockRecords) < blocks; ++r)
            RecordAt(r).fill(TLineValue());
        blocks_.resize(blocks);
    }
    while (blocks_.size() < blocks) blocks_.push_back(std::make_unique<Record[]>(kBlockRecords));
    recordCount_ = count;
}

const TLineValue& TLineTable::Value(int record, int item) const {
    if (record < 0 || record >= RecordCount()) throw EListError(record);
    if (item < 0 || item >= kLineColumnCount) throw EListError(item);
    return RecordAt(record)[static_cast<size_t>(item)];
}

void TLineTable::SetValue(int record, int item, TLineValue value) {
    if (record < 0 || record >= RecordCount()) throw EListError(record);
    if (item < 0 || item >= kLineColumnCount) throw EListError(item);
    // The conversion runs before the Change, so an overflow throws with the cell unchanged and no
    // reset sent.
    TLineValue converted = ConvertLineValue(std::move(value), kLineColumns[static_cast<size_t>(item)].Kind);
    Change change(*this);
    RecordAt(record)[static_cast<size_t>(item)] = std::move(converted);
}

const std::string& TLineTable::Caption(int item) const {
    if (item < 0 || item >= kLineColumnCount) throw EListError(item);
    return captions_[static_cast<size_t>(item)];
}

void TLineTable::SetCaption(int item, std::string caption) {
    if (item < 0 || item >= kLineColumnCount) throw EListError(item);
    captions_[static_cast<size_t>(item)] = std::move(caption);
    // Captions send CaptionsChanged instead of a reset, inside a batch too.
    if (observer_) observer_->CaptionsChanged();
}

void TLineTable::BeginUpdate() {
    // Only the outermost BeginUpdate sends BeginReset; nested calls only count.
    if (updateDepth_++ == 0 && observer_) observer_->BeginReset();
}

void TLineTable::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored.
    if (updateDepth_ == 0) return;
    if (--updateDepth_ == 0 && observer_) observer_->EndReset();
}

void TLineTable::ApplyBestFit() {
    // Without an observer nothing happens.
    if (observer_) observer_->BestFitColumns();
}

} // namespace tessaly
