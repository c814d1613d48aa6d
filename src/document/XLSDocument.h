#pragma once
// The workbook component: holds the in-memory workbook and reads a file into it, choosing the
// reader by the file name's extension and the file's first bytes.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "workbook/XLSReadResult.h"
#include "workbook/XLSSheetData.h"

namespace tessaly {

class TStream;

// The readers the component dispatches to; tests replace them to observe the dispatch.
struct TXLSReaders {
    std::function<TXLSReadResult(TWbManager&, TStream&)> ReadXlsx;
    // The BIFF readers take the password of an encrypted workbook (empty: the defaults only).
    std::function<TXLSReadResult(TWbManager&, const std::string&, const std::u16string&)> ReadBiffFile;
    std::function<TXLSReadResult(TWbManager&, TStream&, const std::u16string&)> ReadBiffStream;
    // The package of an encrypted Office Open XML workbook (a compound file), decrypted with the
    // password (empty: the default one), telling the default password when it opened it; empty
    // when the file holds no encrypted package.
    std::function<std::vector<uint8_t>(std::span<const uint8_t>, const std::u16string&, std::u16string& used)> DecryptPackage;

    static TXLSReaders Default();
};

class TXLSDocument : public TXLSWorkbook {
public:
    TXLSDocument();
    explicit TXLSDocument(TXLSReaders readers);

    static std::string ComponentVersion() { return "2.0.1"; }

    // The file to read: a path in UTF-8. Setting it reads nothing.
    void SetFilename(const std::string& fileName) { filename_ = fileName; }
    const std::string& Filename() const { return filename_; }

    void LoadWorkbook() { LoadWorkbookFile(filename_); }
    // A compound file holding an encrypted package is decrypted and read as .xlsx, whatever its
    // name. Otherwise a name ending in .xls or .xlm (any case) is read as BIFF; any other file
    // is read as .xlsx when it starts with a ZIP local header, as BIFF otherwise.
    void LoadWorkbookFile(const std::string& fileName);
    void LoadWorkbookStream(TStream& stream, bool detect);

    // The default password that opened the last encrypted workbook (empty when none).
    const std::u16string& UsedPassword() const { return usedPassword_; }
    // The password the following reads open an encrypted workbook with; empty: the default
    // passwords only. Held in memory only, for as long as the caller leaves it set.
    void SetPassword(std::u16string password) { password_ = std::move(password); }

private:
    bool LoadEncryptedPackage(std::span<const uint8_t> file);
    void BeginRead(TExcelVersion version);
    void EndRead(const TXLSReadResult& result);

    TXLSReaders readers_;
    std::string filename_;
    std::u16string usedPassword_;
    std::u16string password_;
};

} // namespace tessaly
