#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <zlib.h>

#include "fec/workbook/workbook_list.h"

// The workbook's package rebuilt around the lists' sheets: the library's small entries are copied
// as they are, and the lists' XML is compressed here as it is produced, so that no sheet is ever
// held whole in memory. It is compressed at a lower level than the library's: the sheets repeat so
// much that the file grows by about a fifth, for a third of the time.

namespace orv {

namespace {

constexpr int deflate_level = 2;
constexpr size_t piece_bytes = 1 << 18;
constexpr uint32_t local_signature = 0x04034b50, central_signature = 0x02014b50,
                   end_signature = 0x06054b50;
constexpr size_t local_size = 30, central_size = 46, end_size = 22;

uint32_t get32(const std::string& b, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t get16(const std::string& b, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void put32(std::string& b, size_t at, uint64_t v) {
    for (size_t k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k) & 0xFF);
}

// One entry of the library's package: its central record and where its local header starts.
struct Entry {
    std::string central;
    std::string name;
    size_t local = 0;
    size_t stored = 0; // compressed bytes after the local header
};

// The entries of a package written by the library a moment ago: no comment, no multi-part,
// sizes and offsets on 32 bits. Anything else is refused rather than guessed at.
bool read_entries(const std::string& zip, std::vector<Entry>& entries, std::string& end) {
    if (zip.size() < end_size || get32(zip, zip.size() - end_size) != end_signature) return false;
    end = zip.substr(zip.size() - end_size);
    const size_t count = get16(end, 10), size = get32(end, 12), start = get32(end, 16);
    if (start > zip.size() - end_size || size > zip.size() - end_size - start) return false;
    size_t at = start;
    for (size_t k = 0; k < count; ++k) {
        if (at + central_size > start + size || get32(zip, at) != central_signature) return false;
        const size_t length =
            central_size + get16(zip, at + 28) + get16(zip, at + 30) + get16(zip, at + 32);
        if (at + length > start + size) return false;
        Entry e;
        e.central = zip.substr(at, length);
        e.name = zip.substr(at + central_size, get16(zip, at + 28));
        e.local = get32(zip, at + 42);
        const size_t stored = get32(zip, at + 20);
        if (e.local + local_size > start || get32(zip, e.local) != local_signature) return false;
        const size_t header = local_size + get16(zip, e.local + 26) + get16(zip, e.local + 28);
        if (e.local + header > start || stored > start - e.local - header) return false;
        e.stored = stored;
        entries.push_back(std::move(e));
        at += length;
    }
    return true;
}

class Output {
  public:
    explicit Output(const std::filesystem::path& path) : f_(std::fopen(path.c_str(), "wb")) {
        if (f_) std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
    }
    ~Output() {
        if (f_) std::fclose(f_);
    }
    bool ok() const { return f_ && ok_; }
    uint64_t at() const { return at_; }
    void write(const char* p, size_t n) {
        if (ok() && n && std::fwrite(p, 1, n, f_) != n) ok_ = false;
        at_ += n;
    }
    void write(const std::string& s) { write(s.data(), s.size()); }
    // Overwrites bytes already written, at `where`.
    void patch(uint64_t where, const std::string& bytes) {
        if (!ok()) return;
        const auto back = static_cast<off_t>(at_);
        if (fseeko(f_, static_cast<off_t>(where), SEEK_SET) != 0 ||
            std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size() ||
            fseeko(f_, back, SEEK_SET) != 0)
            ok_ = false;
    }
    bool close() {
        const bool good = ok() && std::fclose(f_) == 0;
        f_ = nullptr;
        return good;
    }

  private:
    std::FILE* f_;
    bool ok_ = true;
    uint64_t at_ = 0;
};

struct Deflated {
    bool ok = false;
    uint32_t crc = 0;
    uint64_t raw = 0, stored = 0;
};

// The sheet's XML, deflated as it comes, written after its local header.
Deflated deflate_sheet(const ListSheet& sheet, Output& out) {
    Deflated d;
    z_stream z{};
    if (deflateInit2(&z, deflate_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return d;
    std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, deflateEnd);
    std::string xml, packed(piece_bytes, '\0');
    xml.reserve(piece_bytes + (1 << 16));
    uLong crc = crc32(0, nullptr, 0);
    auto feed = [&](const std::string& in, bool last) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        int r;
        do {
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = static_cast<uInt>(packed.size());
            r = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            if (r == Z_STREAM_ERROR) return false;
            const size_t n = packed.size() - z.avail_out;
            out.write(packed.data(), n);
            d.stored += n;
        } while (z.avail_out == 0 || (last && r != Z_STREAM_END));
        return out.ok();
    };
    const bool done = sheet.write(xml, piece_bytes, [&](std::string& piece) {
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.data()), piece.size());
        d.raw += piece.size();
        const bool fed = feed(piece, false);
        piece.clear();
        return fed;
    });
    d.ok = done && feed(std::string(), true);
    d.crc = static_cast<uint32_t>(crc);
    return d;
}

} // namespace

lxw_error replace_list_sheets(const std::filesystem::path& path,
                              const std::vector<std::pair<size_t, const ListSheet*>>& sheets) {
    if (sheets.empty()) return LXW_NO_ERROR;
    // Failures are named as the library names its own while it writes the package.
    constexpr lxw_error broken = LXW_ERROR_ZIP_FILE_OPERATION, too_big = LXW_ERROR_ZIP_BAD_ZIP_FILE;
    std::string zip;
    {
        std::ifstream in(path, std::ios::binary);
        zip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) return broken;
    }
    std::vector<Entry> entries;
    std::string end;
    if (!read_entries(zip, entries, end)) return broken;
    std::map<std::string, const ListSheet*> replaced;
    for (const auto& [number, sheet] : sheets)
        replaced["xl/worksheets/sheet" + std::to_string(number) + ".xml"] = sheet;

    size_t found = 0;
    for (const Entry& e : entries) found += replaced.count(e.name);
    if (found != replaced.size()) return broken;

    Output out(path);
    for (Entry& e : entries) {
        const size_t header = local_size + get16(zip, e.local + 26) + get16(zip, e.local + 28);
        const uint64_t local = out.at();
        if (local >= 0xFFFFFFFF) return too_big;
        put32(e.central, 42, local);
        auto sheet = replaced.find(e.name);
        if (sheet == replaced.end()) {
            out.write(zip.data() + e.local, header + e.stored);
            continue;
        }
        std::string head = zip.substr(e.local, header);
        out.write(head);
        const Deflated d = deflate_sheet(*sheet->second, out);
        if (!d.ok) return broken;
        if (d.raw >= 0xFFFFFFFF || d.stored >= 0xFFFFFFFF) return too_big;
        for (std::string* record : {&head, &e.central}) {
            const size_t base = record == &head ? 14 : 16;
            put32(*record, base, d.crc);
            put32(*record, base + 4, d.stored);
            put32(*record, base + 8, d.raw);
        }
        out.patch(local, head);
    }
    const uint64_t directory = out.at();
    for (const Entry& e : entries) out.write(e.central);
    if (directory >= 0xFFFFFFFF || out.at() - directory >= 0xFFFFFFFF) return too_big;
    put32(end, 12, out.at() - directory);
    put32(end, 16, directory);
    out.write(end);
    if (!out.close()) return broken;
    return LXW_NO_ERROR;
}

} // namespace orv
