/*
 * Builds a compound file with a single stream under the root, entirely in memory. The sector
 * counts are settled first, because the header and the FAT both need the final positions. The
 * parts then follow in a fixed order: header, stream data, one directory sector, FAT sectors,
 * DIFAT sectors. Sector numbers start after the header, so sector 0 is the first piece of the
 * stream, and appending in another order would break the numbers already written.
 */
#include "platform/report/export/CompoundFile.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace report::compoundfile {

namespace {

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kIdsPerSector = kSectorSize / 4;
// 109 slots of 4 bytes starting at offset 76 fill the header exactly to byte 512.
constexpr std::uint32_t kHeaderFatSlots = 109;
constexpr std::uint32_t kMiniStreamCutoff = 4096;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

// Writes the low byte first, as the format requires, over bytes that must already exist: the
// caller sizes the buffer.
void Put16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Rounds up to whole sectors: 4096 bytes take 8, 4097 take 9.
std::uint32_t Sectors(std::uint64_t bytes) { return static_cast<std::uint32_t>((bytes + kSectorSize - 1) / kSectorSize); }

// One 128-byte directory entry.
std::string DirectoryEntry(const std::string& name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                           std::uint32_t size) {
    std::string entry(128, '\0');
    if (!name.empty()) {
        // Each byte becomes one 16-bit unit, so the name is not decoded as UTF-8.
        for (std::size_t i = 0; i < name.size(); ++i) Put16(entry, i * 2, static_cast<unsigned char>(name[i]));
        // The length is in bytes and counts the closing zero: "Root Entry" has 10 characters and
        // gives 22.
        Put16(entry, 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
    }
    entry[66] = static_cast<char>(type);
    entry[67] = 1;  // black node of the red-black tree
    Put32(entry, 68, kNoStream);
    Put32(entry, 72, kNoStream);
    Put32(entry, 76, child);
    Put32(entry, 116, start);
    Put32(entry, 120, size);
    return entry;
}

}  // namespace

std::string WriteSingleStream(const std::string& name, std::string stream) {
    // 31 characters and the closing zero fill the entry's 64-byte name field.
    if (name.empty() || name.size() > 31) throw std::invalid_argument("compound file stream name length");
    // Readers look for streams below the cutoff in the mini stream, which is not written here.
    // Padding with zeros keeps the stream in ordinary sectors, and the directory records the
    // padded size.
    if (stream.size() < kMiniStreamCutoff) stream.resize(kMiniStreamCutoff, '\0');
    if (stream.size() > 0xFFFFFFFFull - kSectorSize) throw std::length_error("compound file stream too large");

    const std::uint32_t dataSectors = Sectors(stream.size());
    const std::uint32_t directorySectors = 1;  // root + stream + two unused entries
    // FAT sectors map every sector, themselves and the DIFAT sectors included.
    std::uint32_t fatSectors = 1, difatSectors = 0;
    // Each added FAT sector needs an entry too, so the count grows until the table covers itself.
    // With 127 data sectors, one FAT sector makes 129 in total, over its 128 entries; two make 130
    // and fit.
    for (;;) {
        // Rounds up the FAT sectors beyond the header's 109, at 127 to a DIFAT sector: 110 to 236
        // need one, 237 needs two.
        difatSectors = fatSectors > kHeaderFatSlots
                           ? (fatSectors - kHeaderFatSlots + kIdsPerSector - 2) / (kIdsPerSector - 1)
                           : 0;
        const std::uint64_t total = std::uint64_t(dataSectors) + directorySectors + fatSectors + difatSectors;
        if (std::uint64_t(fatSectors) * kIdsPerSector >= total) break;
        ++fatSectors;
    }
    const std::uint32_t directoryStart = dataSectors;
    const std::uint32_t fatStart = directoryStart + directorySectors;
    const std::uint32_t difatStart = fatStart + fatSectors;

    std::vector<std::uint32_t> fat(std::size_t(fatSectors) * kIdsPerSector, kFreeSector);
    // The stream lies in consecutive sectors, so each entry points to the next one and the last
    // ends the chain.
    for (std::uint32_t s = 0; s < dataSectors; ++s) fat[s] = s + 1 < dataSectors ? s + 1 : kEndOfChain;
    fat[directoryStart] = kEndOfChain;
    for (std::uint32_t s = 0; s < fatSectors; ++s) fat[fatStart + s] = kFatSector;
    for (std::uint32_t s = 0; s < difatSectors; ++s) fat[difatStart + s] = kDifatSector;

    std::string out(kSectorSize, '\0');
    static constexpr unsigned char kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(kSignature[i]);
    Put16(out, 24, 0x003E);  // minor version
    Put16(out, 26, 0x0003);  // major version 3: 512-byte sectors
    Put16(out, 28, 0xFFFE);  // little-endian
    Put16(out, 30, 9);       // sector size 2^9
    Put16(out, 32, 6);       // mini sector size 2^6
    Put32(out, 44, fatSectors);
    Put32(out, 48, directoryStart);
    Put32(out, 56, kMiniStreamCutoff);
    Put32(out, 60, kEndOfChain);  // no mini FAT
    Put32(out, 64, 0);
    Put32(out, 68, difatSectors ? difatStart : kEndOfChain);
    Put32(out, 72, difatSectors);
    for (std::uint32_t i = 0; i < kHeaderFatSlots; ++i)
        Put32(out, 76 + 4 * i, i < fatSectors ? fatStart + i : kFreeSector);

    out.reserve(kSectorSize * (1 + std::size_t(dataSectors) + directorySectors + fatSectors + difatSectors));
    out += stream;
    // Fills up the last data sector, so the directory begins on a sector boundary.
    out.resize(kSectorSize * (1 + std::size_t(dataSectors)), '\0');

    std::string directory;
    // Child 1 is the index of the stream's entry, which must therefore come second. The root has
    // no mini stream, hence no start sector and size 0.
    directory += DirectoryEntry("Root Entry", 5, 1, kEndOfChain, 0);
    directory += DirectoryEntry(name, 2, kNoStream, 0, static_cast<std::uint32_t>(stream.size()));
    // Two blank entries bring the directory to 4 × 128 = 512 bytes, one whole sector.
    std::string unused = DirectoryEntry("", 0, kNoStream, 0, 0);
    directory += unused;
    directory += unused;
    out += directory;

    std::string fatBytes(fat.size() * 4, '\0');
    for (std::size_t i = 0; i < fat.size(); ++i) Put32(fatBytes, i * 4, fat[i]);
    out += fatBytes;

    // DIFAT sectors: the FAT sector numbers beyond the header's 109, 127 per
    // sector, the last slot chaining to the next DIFAT sector.
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        std::string sector(kSectorSize, '\0');
        for (std::uint32_t i = 0; i < kIdsPerSector - 1; ++i) {
            // The second DIFAT sector (d = 1) starts at FAT index 109 + 127 = 236.
            const std::uint32_t fatIndex = kHeaderFatSlots + d * (kIdsPerSector - 1) + i;
            Put32(sector, 4 * i, fatIndex < fatSectors ? fatStart + fatIndex : kFreeSector);
        }
        Put32(sector, 4 * (kIdsPerSector - 1), d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
        out += sector;
    }
    return out;
}

}  // namespace report::compoundfile
