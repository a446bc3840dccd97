/*
 * Decides the separator from the first line alone, which must begin, blanks aside, with
 * JournalCode and JournalLib joined by a tab or a "|".
 */
#include "fec/io/separator.h"

#include <cctype>
#include <fstream>
#include <string>

namespace orv {

Value recherche_separateur(const std::filesystem::path& path) {
    std::error_code ec;
    std::string name = path.filename().string();
    std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : "";
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!std::filesystem::is_regular_file(path, ec) || ext != ".txt") return NoValue{};
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return Text(U"E");
    std::string_view head = trim_bytes(line);
    // getline stops only at LF, so in a file whose lines end in a lone CR it returns far more than
    // the first line.
    if (size_t cr = head.find('\r'); cr != std::string_view::npos)
        head = trim_bytes(head.substr(0, cr));
    if (head.rfind("JournalCode\tJournalLib", 0) == 0) return Text(U"\t");
    if (head.rfind("JournalCode|JournalLib", 0) == 0) return Text(U"|");
    return Text(U"E");
}

} // namespace orv
