#pragma once
/** How the "Purpose" look-up of every data client gets its Project client:
 *  the core's options carry a maker to start-up and to the controller, and
 *  tests hand in one over a fake `gh`. A maker is a plain value; any thread
 *  may call it, and each call makes a client of its own. */
#include <expected>
#include <functional>

#include "integrations/github/gh_error.h"
#include "integrations/github/gh_runner.h"
#include "service/entities/project_client.h"

namespace parvelo {

/** Makes the Project client the "Purpose" options are read with; its runs
 *  take the given options, which carry the data client's stop flag. */
using ProjectClientMaker = std::function<std::expected<ProjectClientPtr, GhError>(const GhRunnerOptions&)>;

}  // namespace parvelo
