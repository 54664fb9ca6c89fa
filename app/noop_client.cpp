/*
 * Answers calls from fixed values: an empty result, plain success or a refusal. Two helpers build
 * the refusal because the interface reports errors in two types, a bare string and an EditError;
 * both take their text from offline_error_text, so the wording is the same whichever call is
 * refused. The search filters a sample list built anew for each call, so nothing done to one
 * result shows up in the next.
 */
#include "app/noop_client.h"

#include "common/text/case.h"

namespace parvelo {
namespace {

std::vector<CatalogItem> sample_items() {
    return {
        CatalogItem{.id = "cat-1", .name = "Wireless Earbuds", .image_url = std::nullopt, .code = "123456"},
        CatalogItem{.id = "cat-2", .name = "Laptop Stand", .image_url = std::nullopt, .code = std::nullopt},
        CatalogItem{.id = "cat-3", .name = "Mug Set", .image_url = std::nullopt, .code = "789012"},
        CatalogItem{.id = "cat-4", .name = "Phone Case", .image_url = std::nullopt, .code = std::nullopt},
    };
}

// Converts to results with different value types, so it serves both the void of set_card_products
// and the string of assign_card_recipient.
std::unexpected<std::string> offline() { return std::unexpected(std::string(offline_error_text)); }

std::unexpected<EditError> offline_edit() {
    return std::unexpected(EditError{.kind = EditError::Kind::Offline, .text = std::string(offline_error_text)});
}

}  // namespace

std::vector<CardSnapshot> NoopClient::list_cards() const { return {}; }

std::expected<void, std::string> NoopClient::request_sync() { return {}; }

std::expected<void, std::string> NoopClient::request_resync() { return {}; }

std::expected<std::string, EditError> NoopClient::create_item(const std::string&, const std::string&,
                                                              const std::optional<std::string>&,
                                                              const std::optional<std::string>&) {
    return offline_edit();
}

std::expected<void, EditError> NoopClient::deactivate_item(const std::string&) { return offline_edit(); }

// Succeeds without looking at the id, so an unknown one is accepted too, and a later search still
// finds the old name.
std::expected<void, EditError> NoopClient::update_item_field(const std::string&, const std::string&) { return {}; }

std::expected<void, EditError> NoopClient::add_note(const std::string&, const std::string&) { return offline_edit(); }

std::vector<CatalogItem> NoopClient::search_items(const std::string& query) const {
    // Only the name is searched; ids and codes never match.
    const std::string needle = unicode_lower(query);
    std::vector<CatalogItem> kept;
    // The list is this call's own copy, so its items can be moved out. An empty needle is found at
    // position 0 of each name and keeps all four.
    for (auto& item : sample_items()) {
        if (unicode_lower(item.name).find(needle) != std::string::npos) kept.push_back(std::move(item));
    }
    return kept;
}

std::optional<RecipientDetail> NoopClient::recipient_detail(const std::string&) const { return std::nullopt; }

std::expected<void, std::string> NoopClient::set_card_products(const std::string&, const std::vector<std::string>&,
                                                               const std::vector<ProductRef>&) {
    return offline();
}

std::vector<RecipientOption> NoopClient::recipient_options() const { return {}; }

std::expected<std::string, std::string> NoopClient::assign_card_recipient(const std::string&, const std::string&) {
    return offline();
}

}  // namespace parvelo
