#include "document/XLSDocument.h"

#include <cstring>

#include "core/MappedFile.h"
#include "core/Stream.h"
#include "xls/BiffReader.h"
#include "xls/EncryptedPackage.h"
#include "xlsx/XLSReadXLSX.h"

namespace tessaly {

namespace {

std::string LowerExtension(const std::string& fileName) {
    const size_t dot = fileName.find_last_of('.');
    const size_t slash = fileName.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = fileName.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

bool StartsWithZipHeader(TStream& stream) {
    const int64_t position = stream.Position();
    uint8_t signature[4] = {};
    const size_t n = stream.Read(signature, sizeof signature);
    stream.Seek(position, SeekOrigin::Begin);
    static const uint8_t kLocalHeader[4] = {0x50, 0x4B, 0x03, 0x04};
    return n == 4 && std::memcmp(signature, kLocalHeader, 4) == 0;
}

constexpr uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool StartsWithCompoundSignature(TStream& stream) {
    const int64_t position = stream.Position();
    uint8_t signature[8] = {};
    const size_t n = stream.Read(signature, sizeof signature);
    stream.Seek(position, SeekOrigin::Begin);
    return n == 8 && std::memcmp(signature, kCompoundSignature, 8) == 0;
}

bool FileStartsWithCompoundSignature(const std::string& fileName) {
    try {
        TFileStream stream(fileName);
        return StartsWithCompoundSignature(stream);
    } catch (const std::exception&) {
        return false;   // the reader chosen by the name reports why the file cannot be read
    }
}

} // namespace

TXLSReaders TXLSReaders::Default() {
    TXLSReaders readers;
    readers.ReadXlsx = ReadXlsxWorkbook;
    readers.DecryptPackage = [](std::span<const uint8_t> file, const std::u16string& password, std::u16string& used) {
        if (!HoldsEncryptedPackage(file)) return std::vector<uint8_t>();
        TDecryptedPackage package = tessaly::DecryptPackage(file, password);
        used = std::move(package.UsedPassword);
        return std::move(package.Bytes);
    };
    readers.ReadBiffFile = [](TWbManager& workbook, const std::string& fileName, const std::u16string& password) {
        return ReadBiffWorkbookFile(workbook, fileName, password);
    };
    readers.ReadBiffStream = [](TWbManager& workbook, TStream& stream, const std::u16string& password) {
        return ReadBiffWorkbookStream(workbook, stream, password);
    };
    return readers;
}

TXLSDocument::TXLSDocument() : TXLSDocument(TXLSReaders::Default()) {}

TXLSDocument::TXLSDocument(TXLSReaders readers) : readers_(std::move(readers)) {}

void TXLSDocument::LoadWorkbookFile(const std::string& fileName) {
    filename_ = fileName;
    // An encrypted Office Open XML workbook is a compound file, whatever its name says.
    if (readers_.DecryptPackage && FileStartsWithCompoundSignature(fileName)) {
        const TMappedFile file(fileName);
        if (LoadEncryptedPackage(file.Bytes())) return;
    }
    const std::string extension = LowerExtension(fileName);
    if (extension == ".xls" || extension == ".xlm") {
        usedPassword_.clear();
        BeginRead(xvExcel97);
        EndRead(readers_.ReadBiffFile(Manager(), fileName, password_));
        return;
    }
    Version = xvExcel2007;
    TFileStream stream(fileName);
    LoadWorkbookStream(stream, true);
}

void TXLSDocument::LoadWorkbookStream(TStream& stream, bool detect) {
    usedPassword_.clear();
    if (detect && readers_.DecryptPackage && StartsWithCompoundSignature(stream)) {
        const int64_t position = stream.Position();
        std::span<const uint8_t> bytes = stream.Contiguous();
        std::vector<uint8_t> copy;
        if (bytes.empty()) {
            copy.resize(static_cast<size_t>(stream.Size() - position));
            copy.resize(stream.Read(copy.data(), copy.size()));
            bytes = copy;
        } else {
            bytes = bytes.subspan(static_cast<size_t>(position));
        }
        if (LoadEncryptedPackage(bytes)) return;
        stream.Seek(position, SeekOrigin::Begin);
    }
    if (!detect || StartsWithZipHeader(stream)) {
        BeginRead(xvExcel2007);
        EndRead(readers_.ReadXlsx(Manager(), stream));
    } else {
        BeginRead(xvExcel97);
        EndRead(readers_.ReadBiffStream(Manager(), stream, password_));
    }
}

bool TXLSDocument::LoadEncryptedPackage(std::span<const uint8_t> file) {
    BeginRead(xvExcel2007);   // a failed decryption leaves no sheet behind either
    std::u16string used;
    std::vector<uint8_t> package = readers_.DecryptPackage(file, password_, used);
    if (package.empty()) return false;
    TMemoryStream stream(std::move(package));
    TXLSReadResult result = readers_.ReadXlsx(Manager(), stream);
    result.UsedPassword = used;
    EndRead(result);
    return true;
}

// Every read starts from an empty workbook without sheets: until a read completes, SheetAt(0)
// fails, so a failed read never looks like an empty workbook.
void TXLSDocument::BeginRead(TExcelVersion version) {
    Version = version;
    ClearWorkbook(0);
    Manager().FileVersion = version;
    Manager().BeginLoad();
}

void TXLSDocument::EndRead(const TXLSReadResult& result) {
    usedPassword_ = result.UsedPassword;
    if (result.FileVersion != xvNone) Version = result.FileVersion;   // BIFF5 and older too
    AfterRead();
}

} // namespace tessaly
