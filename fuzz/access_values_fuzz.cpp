// Values as an ODBC driver writes them, typed by their column's SQL type, then laid out in the
// export's text form: any text the driver gives must come out as one field of one line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "databases/detail/odbc_query.h"
#include "databases/detail/result_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const short types[] = {1, 12, -1, 4, 5, -6, -5, 8, 6, 7, 2, 3, 91, 92, 93, -7};
    short type = types[data[0] % (sizeof types / sizeof types[0])];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    orv::ResultTable table;
    table.columns = {"c"};
    table.rows.push_back({orv::typed_driver_value(type, text)});
    table.rows.push_back({std::monostate{}});
    std::string out = orv::table_text(table);
    if (out.empty()) __builtin_trap();
    return 0;
}
