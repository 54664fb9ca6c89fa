#pragma once
// What GitHub's GraphQL API answers for a Project, for the fake gh to print.
#include <nlohmann/json.hpp>

namespace parvelo::gh_testing {

// The Project's fields: only Purpose, a single select with the one option Creator.
inline nlohmann::json purpose_fields() {
    return {{"data",
             {{"node",
               {{"fields",
                 {{"nodes",
                   {{{"name", "Purpose"},
                     {"options", {{{"id", "opt-c"}, {"name", "Creator"}, {"color", "RED"}}}}}}}}}}}}}};
}

}  // namespace parvelo::gh_testing
