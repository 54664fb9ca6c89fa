#pragma once
/** What the window says when start-up runs without its configuration or its
 *  database: what failed, the file's path, and what the user can do. The
 *  file itself is left as it is in every case; the texts say so. */
#include <string>

#include "app/config.h"
#include "app/live_client.h"

namespace parvelo {

/** "The settings file could not be read: {path}, line {n}: {reason}. ..." */
[[nodiscard]] std::string config_problem_text(const ConfigReadError& error);

/** "The local database could not be opened: {path}. ..." with the cause in
 *  words: a newer version's file (its schema version), a damaged file, a
 *  full disk, a folder Parvelo may not write to, a disk that fails. */
[[nodiscard]] std::string database_problem_text(const DatabaseOpenError& error);

}  // namespace parvelo
