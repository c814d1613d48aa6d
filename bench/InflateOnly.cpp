// Inflates every entry of an .xlsx package through the reader's own ZIP entries (zlib with a raw
// deflate stream, 64 KiB of input at a time, CRC-32 checked) and throws the bytes away: the
// floor under `tessaly-cli dump --stats` of the same file, which also scans and stores.
#include <cstdio>
#include <exception>
#include <memory>

#include "core/Stream.h"
#include "xlsx/XLSZip.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_inflate WORKBOOK.xlsx\n");
        return 64;
    }
    try {
        tessaly::TFileStream file(argv[1]);
        tessaly::TXLSZipArchive zip;
        zip.OpenRead(file);
        static unsigned char buffer[128 * 1024];
        unsigned long long total = 0;
        for (int i = 0; i < zip.EntryCount(); ++i) {
            const auto entry = zip.OpenEntry(i);
            for (size_t n; (n = entry->Read(buffer, sizeof buffer)) > 0;) total += n;
        }
        std::printf("entries %d bytes %llu\n", zip.EntryCount(), total);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return 0;
}
