// archive_store.json: the records read are written and read back the same.
#include "app/dashboard/archive_store.h"
#include "fuzz/fuzz_check.h"

using namespace parvelo;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto records = parse_archive_json(fuzz::as_text(data, size));
    if (!records) return 0;
    const auto again = parse_archive_json(render_archive_json(*records));
    require(again && *again == *records, "archive store: records read are written and read back the same");
    return 0;
}
