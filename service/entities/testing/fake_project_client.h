#pragma once
/** A Project for tests: every operation gives the answer the test set (by
 * default the failure Transport("not used")), and the reads record what they
 * were asked. Set the answers before the client is shared; the calls may then
 * come from any thread.
 */
#include "service/entities/project_client.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace parvelo::testing_support {

class FakeProjectClient final : public ProjectClient {
public:
    template <typename T>
    using Answer = std::expected<T, ProjectClientError>;

    Answer<std::vector<ProjectRow>> items = not_used();
    Answer<std::optional<std::string>> field_id = not_used();
    Answer<void> field_update = not_used();
    Answer<std::vector<SelectOption>> options = not_used();
    Answer<std::string> draft_item = not_used();

    /** The node ids `fetch_items` was called with, in order. */
    [[nodiscard]] std::vector<std::string> fetched_for() const {
        const std::lock_guard lock(mutex_);
        return fetched_for_;
    }
    /** (node id, field name) of every `fetch_single_select_options`, in order. */
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> options_asked() const {
        const std::lock_guard lock(mutex_);
        return options_asked_;
    }

    Answer<std::vector<ProjectRow>> fetch_items(const std::string& project_node_id) const override {
        const std::lock_guard lock(mutex_);
        fetched_for_.push_back(project_node_id);
        return items;
    }
    Answer<std::optional<std::string>> fetch_field_id(const std::string&, const std::string&) const override {
        return field_id;
    }
    Answer<void> update_field_text(const std::string&, const std::string&, const std::string&,
                                   const std::string&) const override {
        return field_update;
    }
    Answer<std::vector<SelectOption>> fetch_single_select_options(const std::string& project_node_id,
                                                                  const std::string& field_name) const override {
        const std::lock_guard lock(mutex_);
        options_asked_.emplace_back(project_node_id, field_name);
        return options;
    }
    Answer<void> update_field_single_select(const std::string&, const std::string&, const std::string&,
                                            const std::string&) const override {
        return field_update;
    }
    Answer<std::string> create_draft_item(const std::string&, const std::string&) const override {
        return draft_item;
    }

private:
    static std::unexpected<ProjectClientError> not_used() {
        return std::unexpected(ProjectClientError::transport("not used"));
    }

    mutable std::mutex mutex_;
    mutable std::vector<std::string> fetched_for_;
    mutable std::vector<std::pair<std::string, std::string>> options_asked_;
};

}  // namespace parvelo::testing_support
