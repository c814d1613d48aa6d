/*
 * Delivers the events that TXmlScanner records in chunks to the tokenizer's handlers (BeginTag,
 * EndTag, Comment, ProcessingInstruction), keeping the element depth and a stack of namespace
 * declarations scoped by depth. Texts and attribute values stay in the chunk's buffer and are
 * entity-decoded in place only when first asked for, so every view handed out is valid only while
 * its chunk is being dispatched. Parse either alternates Fill and Dispatch on the calling thread
 * or, for a large stream of known size on a machine with more than one hardware thread, lets
 * TScanAhead scan chunks on another thread and pass them through a bounded queue in document
 * order.
 */
#include "xlsx/XmlTokenizer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "core/AsciiCase.h"
#include "core/Exception.h"
#include "core/Format.h"
#include "core/Stream.h"
#include "core/Utf.h"
#include "xlsx/BoundedQueue.h"
#include "xlsx/ReadAheadStream.h"
#include "xlsx/XmlValues.h"

namespace tessaly {

namespace {

// Stream size in bytes (2 MiB by default) from which Parse scans on a second thread; it is atomic
// so it can be set from any thread.
std::atomic<uint64_t> gScanAheadMinimum{2u << 20};

// Unsigned byte sum that wraps modulo 2^32, e.g. "ab" gives 97 + 98 = 195.
uint32_t ByteSum(std::string_view text) {
    uint32_t sum = 0;
    for (char c : text) sum += static_cast<uint8_t>(c);
    return sum;
}

} // namespace

uint64_t ScanAheadMinimum() { return gScanAheadMinimum.load(); }
void SetScanAheadMinimum(uint64_t bytes) { gScanAheadMinimum.store(bytes); }

// ---------------------------------------------------------------------------------------------

std::string_view TXmlAttributeList::AttrPrefix(int index) const {
    // Splits at the last colon, so "a:b:c" has the prefix "a:b"; a name without a colon has an
    // empty prefix.
    const std::string_view name = AttrName(index);
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

std::string_view TXmlAttributeList::AttrLocalName(int index) const {
    const std::string_view name = AttrName(index);
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

uint32_t TXmlAttributeList::AttrNameSum(int index) const { return ByteSum(AttrName(index)); }

// The Decoded flag keeps a value from being decoded twice, which would turn "&amp;lt;" first into
// "&lt;" and then into "<".
void TXmlAttributeList::Decode(TXmlRawAttribute& a) {
    a.ValueLength = static_cast<uint32_t>(DecodeXmlEntities(a.Value, a.ValueLength));
    a.Decoded = true;
}

std::u16string TXmlAttributeList::AttrValue(int index) { return Utf8ToUtf16(AttrValueUtf8(index)); }

std::string TXmlAttributeList::AttrAsText(int index) {
    std::string text(AttrName(index));
    text += "=\"";
    text += AttrValueUtf8(index);
    text += '"';
    return text;
}

// An attribute without a prefix gets no namespace here, not even a default one declared with
// xmlns.
std::string_view TXmlAttributeList::AttrNamespace(int index) const {
    const std::string_view prefix = AttrPrefix(index);
    if (prefix.empty() || !owner_) return {};
    return owner_->NamespaceOf(prefix);
}

// Linear search on the full qualified name; the first match wins and -1 means absent.
int TXmlAttributeList::IndexOf(std::string_view name) const {
    for (int i = 0; i < count_; ++i)
        if (AttrName(i) == name) return i;
    return -1;
}

// A value that does not parse yields defaultValue here, and 0.0 in AttrDouble.
int64_t TXmlAttributeList::AttrInt(int index, int64_t defaultValue) {
    int64_t value;
    return ParseXmlInt(AttrValueUtf8(index), value) ? value : defaultValue;
}

bool TXmlAttributeList::AttrBool(int index, bool defaultValue) {
    return ParseXmlBool(AttrValueUtf8(index), defaultValue);
}

double TXmlAttributeList::AttrDouble(int index) {
    double value;
    return ParseXmlDouble(AttrValueUtf8(index), value) ? value : 0.0;
}

// ---------------------------------------------------------------------------------------------

TXmlTokenizer::TXmlTokenizer() { attributes_.owner_ = this; }
TXmlTokenizer::~TXmlTokenizer() = default;

void TXmlTokenizer::FoldNamespace(std::string_view uri) { folded_.emplace_back(uri); }

// Searches from the most recent declaration back, so an inner redeclaration shadows an outer one;
// "xml" is bound implicitly unless it is redeclared.
std::string_view TXmlTokenizer::NamespaceOf(std::string_view prefix) const {
    for (auto it = namespaces_.rbegin(); it != namespaces_.rend(); ++it)
        if (it->prefix == prefix) return it->uri;
    if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
    return {};
}

std::string_view TXmlTokenizer::QualifiedName() const { return {qualified_, qualifiedLength_}; }

uint32_t TXmlTokenizer::NameSum() const { return ByteSum(QualifiedName()); }

// Zeroing eventsLeft_ ends Dispatch's loop once the current handler returns, and stop_ makes
// Dispatch return false.
void TXmlTokenizer::Stop() {
    stop_ = true;
    eventsLeft_ = 0;
}

// The first call decodes in place in the chunk and stores the shorter length, and later calls
// return that same view.
std::string_view TXmlTokenizer::TextUtf8() {
    if (!hasText_) return {};
    if (!textDecoded_) {
        textLength_ = DecodeXmlEntities(text_, textLength_);
        textDecoded_ = true;
    }
    return {text_, textLength_};
}

std::u16string TXmlTokenizer::Text() {
    std::u16string text;
    AppendText(text);
    return text;
}

void TXmlTokenizer::AppendText(std::u16string& out) { AppendUtf8ToUtf16(TextUtf8(), out); }

// Only the XML declaration is checked; a declaration without an encoding is accepted, and any
// encoding other than utf-8 (in any letter case) throws.
void TXmlTokenizer::ProcessingInstruction() {
    if (QualifiedName() != "xml") return;
    const int index = attributes_.IndexOf("encoding");
    if (index < 0) return;
    const std::string_view encoding = attributes_.AttrValueUtf8(index);
    if (!EqualsIgnoringAsciiCase(encoding, "utf-8"))
        throw Exception(Format("Unsupported encoding of xml: \"%.*s\". Must be utf-8", static_cast<int>(encoding.size()),
                               encoding.data()));
}

// Namespace declarations in scope are few in real documents; more than this are not taken (so that
// looking a prefix up stays cheap whatever a document declares).
constexpr size_t kMaxNamespaces = 256;

// "xmlns" declares the default namespace (empty prefix) and "xmlns:x" the prefix x; names such as
// "xmlnsfoo" or a bare "xmlns:" are skipped. Each entry records the current depth so that it is
// popped when its element closes.
void TXmlTokenizer::DeclareNamespaces() {
    for (int i = 0; i < attributes_.count_ && namespaces_.size() < kMaxNamespaces; ++i) {
        const TXmlRawAttribute& a = attributes_.items_[i];
        if (a.NameLength < 5 || std::memcmp(a.Name, "xmlns", 5) != 0) continue;
        std::string prefix;
        if (a.NameLength > 6 && a.Name[5] == ':') prefix.assign(a.Name + 6, a.NameLength - 6);
        else if (a.NameLength != 5) continue;
        const std::string_view uri = attributes_.AttrValueUtf8(i);
        const bool folded = std::find(folded_.begin(), folded_.end(), uri) != folded_.end();
        namespaces_.push_back({std::move(prefix), std::string(uri), depth_, folded});
    }
}

// Only the innermost binding of the prefix counts. If its URI was folded, the prefix is dropped,
// so "x:row" is reported as "row"; an unbound prefix leaves the name unchanged.
void TXmlTokenizer::ResolveElementPrefix() {
    const std::string_view prefix = Prefix();
    for (auto it = namespaces_.rbegin(); it != namespaces_.rend(); ++it) {
        if (it->prefix != prefix) continue;
        if (it->folded) {
            prefix_ = local_;
            prefixLength_ = 0;
            qualified_ = local_;
            qualifiedLength_ = localLength_;
        }
        return;
    }
}

// Colon is an offset within the name: for "x:row", Colon = 1 gives a prefix of length 1 and a
// local name of length 5 - 1 - 1 = 3.
void TXmlTokenizer::SetName(const TXmlEvent& e, char* base) {
    char* name = base + e.NameOffset;
    qualified_ = name;
    qualifiedLength_ = e.NameLength;
    prefix_ = name;
    if (e.Colon == UINT32_MAX) {
        prefixLength_ = 0;
        local_ = name;
        localLength_ = e.NameLength;
    } else {
        prefixLength_ = e.Colon;
        local_ = name + e.Colon + 1;
        localLength_ = e.NameLength - e.Colon - 1;
    }
}

// Depth is raised before declarations are taken, so they are stored with this element's depth. A
// closed element (empty, or text followed at once by its end tag) gets EndTag right after
// BeginTag, without text or attributes, and its declarations are popped.
void TXmlTokenizer::DispatchStart() {
    ++depth_;
    sawRoot_ = true;
    if (sawXmlns_) DeclareNamespaces();
    if (prefixLength_ > 0) ResolveElementPrefix();
    BeginTag();
    if (closed_) {
        hasText_ = false;
        attributes_.count_ = 0;
        EndTag();
        while (!namespaces_.empty() && namespaces_.back().depth >= depth_) namespaces_.pop_back();
        --depth_;
    }
}

// Declarations whose depth is at least the closing element's depth are popped before the depth
// drops, so they leave scope with that element.
void TXmlTokenizer::DispatchEnd() {
    if (depth_ == 0) return;   // an end tag without a start tag
    if (prefixLength_ > 0) ResolveElementPrefix();
    hasText_ = false;
    attributes_.count_ = 0;
    EndTag();
    while (!namespaces_.empty() && namespaces_.back().depth >= depth_) namespaces_.pop_back();
    --depth_;
}

// Delivers the events of one chunk; a scanning failure recorded after them is raised. Stop
// ends the loop by leaving no events to deliver.
bool TXmlTokenizer::Dispatch(TXmlChunk& chunk) {
    // Events hold offsets, and the pointers are rebuilt against this chunk, so the chunk must not
    // be refilled or freed until this loop ends.
    char* const base = chunk.Buffer.get();
    TXmlRawAttribute* const attributes = chunk.Attributes.data();
    const TXmlEvent* next = chunk.Events.data();
    eventsLeft_ = chunk.Events.size();
    while (eventsLeft_ > 0) {
        --eventsLeft_;
        const TXmlEvent* e = next++;
        SetName(*e, base);
        switch (e->Kind) {
        case TXmlEventKind::Start:
            attributes_.items_ = attributes + e->FirstAttribute;
            attributes_.count_ = static_cast<int>(e->AttributeCount);
            hasText_ = e->HasText;
            textDecoded_ = e->TextDecoded;
            text_ = (e->TextInArena ? chunk.Arena.data() : base) + e->TextOffset;
            textLength_ = e->TextLength;
            emptyElement_ = e->Empty;
            closed_ = e->Empty || e->Closed;
            sawXmlns_ = e->Xmlns;
            DispatchStart();
            break;
        case TXmlEventKind::End:
            DispatchEnd();
            break;
        case TXmlEventKind::Instruction:
            attributes_.items_ = attributes + e->FirstAttribute;
            attributes_.count_ = static_cast<int>(e->AttributeCount);
            hasText_ = false;
            ProcessingInstruction();
            break;
        case TXmlEventKind::Comment:
            comment_ = std::string_view(base + e->TextOffset, e->TextLength);
            Comment();
            break;
        }
    }
    if (stop_) return false;   // what lies after the stop, a scanning failure too, is not reached
    // A recorded failure is raised only after every event scanned before it has been delivered.
    if (chunk.Error) std::rethrow_exception(chunk.Error);
    return true;
}

// Ending inside an element, or without any element at all, is an error unless a handler stopped
// the parse.
void TXmlTokenizer::Finish() {
    if (!stop_ && (depth_ != 0 || !sawRoot_)) ThrowUnexpectedXmlEnd();
}

// Per-document state is reset so that one tokenizer can parse several documents in turn; a stream
// of unknown size (negative) is always scanned on this thread.
int64_t TXmlTokenizer::Parse(TStream& input) {
    taken_ = 0;
    depth_ = 0;
    sawRoot_ = false;
    namespaces_.clear();
    attributes_.count_ = 0;
    hasText_ = false;
    const int64_t size = input.Size();
    if (size >= 0 && static_cast<uint64_t>(size) >= ScanAheadMinimum() && std::thread::hardware_concurrency() > 1)
        ParseAhead(input);
    else
        ParseHere(input);
    return taken_;
}

// Scanning and dispatching take turns on this thread.
void TXmlTokenizer::ParseHere(TStream& input) {
    TXmlScanner scanner(input);
    TXmlChunk chunk;
    for (;;) {
        // The same chunk is refilled each round, which is fine because Dispatch has finished with
        // the previous one.
        scanner.Fill(chunk);
        taken_ = scanner.Taken();
        if (!Dispatch(chunk)) return;
        if (chunk.Last) break;
    }
    Finish();
}

namespace {

// The scanner on a thread of its own, a few chunks ahead of the dispatch. A stream in memory
// costs nothing to read; any other (an inflating ZIP entry) is read on a third thread, so that
// reading, scanning and dispatching overlap.
class TScanAhead {
public:
    explicit TScanAhead(TStream& input) {
        TStream* source = &input;
        // An empty Contiguous view marks a stream that is not in memory, and that stream is read
        // through a read-ahead stream.
        if (input.Contiguous().empty()) {
            inflater_ = std::make_unique<TReadAheadStream>(input);
            source = inflater_.get();
        }
        scanner_ = std::thread([this, source] { Scan(*source); });
    }
    // The scanning thread reads from the read-ahead stream, so it is stopped and joined first;
    // only then does the read-ahead stream (and its thread) go.
    ~TScanAhead() {
        chunks_.Stop();
        scanner_.join();
        inflater_.reset();
    }
    TScanAhead(const TScanAhead&) = delete;
    TScanAhead& operator=(const TScanAhead&) = delete;

    // The next chunk in document order (never nullptr: the last chunk says so), then Done.
    TXmlChunk& Next() {
        // When no chunk comes, the failure that the scanning thread recorded with End is raised.
        TXmlChunk* chunk = chunks_.Front();
        if (!chunk) std::rethrow_exception(chunks_.Failure());
        return *chunk;
    }
    // Pop hands the slot back to the scanner for refilling, so it comes only after Dispatch is
    // done with the chunk.
    void Done() { chunks_.Pop(); }
    int64_t Taken() const { return taken_.load(); }

private:
    void Scan(TStream& source) {
        try {
            TXmlScanner scanner(source);
            // A null free slot ends scanning, as after the destructor's Stop.
            while (TXmlChunk* chunk = chunks_.NextFree()) {
                scanner.Fill(*chunk);
                taken_.store(scanner.Taken());
                const bool last = chunk->Last;
                chunks_.Push(last);
                if (last) return;
            }
        } catch (...) {
            // Anything thrown while reading or scanning reaches the consumer through the queue
            // instead of ending the thread.
            chunks_.End(std::current_exception());
        }
    }

    std::unique_ptr<TReadAheadStream> inflater_;
    TBoundedQueue<TXmlChunk, 16> chunks_;
    std::atomic<int64_t> taken_{0};
    std::thread scanner_;
};

} // namespace

void TXmlTokenizer::ParseAhead(TStream& input) {
    // The destructor stops and joins the threads on every way out, including a stop or an
    // exception from a handler.
    TScanAhead ahead(input);
    for (;;) {
        TXmlChunk& chunk = ahead.Next();
        taken_ = ahead.Taken();
        if (!Dispatch(chunk)) return;
        // Last is read before Done because once Done runs, the scanner may refill the chunk.
        const bool last = chunk.Last;
        ahead.Done();
        if (last) break;
    }
    Finish();
}

} // namespace tessaly
