// archive_store.json: the records read are written and read back the same, and
// the quick reader of the written layout agrees with the general reader.
#include "app/dashboard/archive_store.h"
#include "fuzz/fuzz_check.h"

using namespace parvelo;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);
    const auto records = parse_archive_json(text);
    require(records == parse_archive_json_in_full(text),
            "archive store: the written layout's reader reads as the general reader");
    if (!records) return 0;
    const auto again = parse_archive_json(render_archive_json(*records));
    require(again && *again == *records, "archive store: records read are written and read back the same");
    return 0;
}
