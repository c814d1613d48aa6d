/*
 * Opens Office Open XML workbooks that are stored encrypted in a compound file.
 * HoldsEncryptedPackage only looks for the EncryptedPackage stream. DecryptPackage reads
 * EncryptionInfo and picks Standard or Agile encryption by its version pair. It then tries the
 * password, or the default password when none is given, checks the size the package declares, and
 * lets the chosen form decrypt the stream. The two throw helpers tag each error as a damaged file
 * or an unsupported form.
 */
#include "xls/EncryptedPackage.h"

#include "core/ByteOrder.h"
#include "core/Exception.h"
#include "core/Format.h"
#include "xls/CompoundFile.h"
#include "xls/PackageEncryption.h"

namespace tessaly {

namespace {

constexpr const char16_t* kDefaultPassword = u"VelvetSweatshop";
// EncryptionInfo is a few hundred bytes (Standard) to a few kilobytes of XML (Agile).
constexpr uint64_t kMaxEncryptionInfo = 1 << 20;

// Joins the stream's pieces, which are spans into the file, into one contiguous copy for the
// parsers and decryptors.
std::vector<uint8_t> StreamBytes(const TCompoundStream& stream) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(stream.Size));
    for (const auto& piece : stream.Pieces) bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes;
}

} // namespace

bool HoldsEncryptedPackage(std::span<const uint8_t> file) {
    // The signature test spares a full parse for files that are not compound documents.
    if (!TCompoundFile::IsCompoundFile(file)) return false;
    try {
        return TCompoundFile(file).OpenRootStream(u"EncryptedPackage").has_value();
    } catch (const std::exception&) {
        return false;   // a damaged compound file: the BIFF reader tells what is wrong
    }
}

// Each character becomes two bytes, low byte first, and only the first 255 characters count, so a
// 300-character password gives 510 bytes.
std::vector<uint8_t> PasswordBytes(std::u16string_view password) {
    std::vector<uint8_t> bytes;
    for (char16_t c : password.substr(0, 255)) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

void ThrowDamagedEncryption(const std::string& what) {
    throw Exception("Damaged encrypted workbook: " + what, TErrorKind::DamagedWorkbook);
}

void ThrowUnsupportedEncryption(const std::string& what) {
    throw Exception("Unsupported encryption of the workbook: " + what, TErrorKind::EncryptedWorkbook);
}

TDecryptedPackage DecryptPackage(std::span<const uint8_t> file, std::u16string_view password) {
    const TCompoundFile compound(file);
    const auto infoStream = compound.OpenRootStream(u"EncryptionInfo");
    const auto packageStream = compound.OpenRootStream(u"EncryptedPackage");
    if (!packageStream) ThrowDamagedEncryption("no EncryptedPackage stream");
    if (!infoStream) {
        // Rights management (IRM) keeps its key elsewhere, in the DataSpaces storage.
        ThrowUnsupportedEncryption("no EncryptionInfo stream (rights management?)");
    }
    // The size is checked before the copy: at least 8 bytes, so that the 4-byte version has data
    // after it, and at most 1 MiB, so that an absurd size is never copied.
    if (infoStream->Size < 8 || infoStream->Size > kMaxEncryptionInfo) ThrowDamagedEncryption("EncryptionInfo has an impossible size");
    const std::vector<uint8_t> info = StreamBytes(*infoStream);
    const uint16_t major = LoadU16(info.data());
    const uint16_t minor = LoadU16(info.data() + 2);
    std::unique_ptr<TPackageEncryption> encryption;
    // Version 4.4 is Agile and x.2 with a major of 2 to 4 is Standard; every other pair throws, so
    // encryption is non-null below. Both makers receive the bytes after the version.
    if (major == 4 && minor == 4) encryption = MakeAgileEncryption(std::span(info).subspan(4));
    else if (major >= 2 && major <= 4 && minor == 2) encryption = MakeStandardEncryption(std::span(info).subspan(4));
    else if ((major == 3 || major == 4) && minor == 3) ThrowUnsupportedEncryption("extensible encryption");
    else ThrowUnsupportedEncryption(Format("encryption version %u.%u", major, minor));

    TDecryptedPackage result;
    if (password.empty()) {
        // Without a password only the default one is tried. If it fails, the error says that a
        // password is needed rather than that one is wrong. On success, UsedPassword reports that
        // the default opened the file.
        if (!encryption->TryPassword(kDefaultPassword))
            throw Exception("E1003: The workbook is encrypted (" + encryption->Name() + "), a password is needed",
                            TErrorKind::PasswordNeeded);
        result.UsedPassword = kDefaultPassword;
    } else if (!encryption->TryPassword(password)) {
        throw Exception("E1004: The password does not open the encrypted workbook (" + encryption->Name() + ")",
                        TErrorKind::PasswordWrong);
    }

    // The stream begins with the package's size; the encrypted data after it covers at least
    // that many bytes.
    if (packageStream->Size < 8) ThrowDamagedEncryption("EncryptedPackage is shorter than its size field");
    const std::vector<uint8_t> stream = StreamBytes(*packageStream);
    const uint64_t declared = LoadU64(stream.data());
    // A zero size, or one larger than the bytes after the 8-byte field, is refused; a 1000-byte
    // stream, for example, allows at most 992.
    if (declared == 0 || declared > stream.size() - 8)
        ThrowDamagedEncryption(Format("EncryptedPackage declares %llu bytes, the stream holds %llu",
                                      static_cast<unsigned long long>(declared),
                                      static_cast<unsigned long long>(stream.size() - 8)));
    // The output is sized to the declared length, as DecryptPackage requires, and the stream is
    // passed to it still holding its size field.
    result.Bytes.resize(static_cast<size_t>(declared));
    encryption->DecryptPackage(stream, result.Bytes);
    return result;
}

} // namespace tessaly
