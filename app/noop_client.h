#pragma once
/** The data client of a program without configuration.
 *
 * The window then works offline: no cards, catalogue and note writes refused
 * with "offline: noop client", syncs and renames accepted and ignored, and a
 * search over four built-in sample products for the product lookup. It keeps
 * no state and starts no thread, so any thread may call it.
 */
#include "app/data_client.h"

namespace parvelo {

/** The error every refused write gives. */
inline constexpr std::string_view offline_error_text = "offline: noop client";

class NoopClient final : public DataClient {
public:
    [[nodiscard]] std::vector<CardSnapshot> list_cards() const override;
    /** No sync thread: a requested pass never comes. */
    [[nodiscard]] bool runs_sync_passes() const override { return false; }
    [[nodiscard]] std::expected<void, std::string> request_sync() override;
    [[nodiscard]] std::expected<void, std::string> request_resync() override;
    /** Refused: `Offline` with `offline_error_text`. */
    [[nodiscard]] std::expected<std::string, EditError> create_item(
        const std::string& card_id, const std::string& name, const std::optional<std::string>& image_url,
        const std::optional<std::string>& code) override;
    /** Refused: `Offline` with `offline_error_text`. */
    [[nodiscard]] std::expected<void, EditError> deactivate_item(const std::string& item_id) override;
    [[nodiscard]] std::expected<void, EditError> update_item_field(const std::string& item_id,
                                                                   const std::string& value) override;
    /** Refused: `Offline` with `offline_error_text`. */
    [[nodiscard]] std::expected<void, EditError> add_note(const std::string& card_id,
                                                          const std::string& content) override;
    [[nodiscard]] std::vector<CatalogItem> search_items(const std::string& query) const override;
    [[nodiscard]] std::optional<RecipientDetail> recipient_detail(const std::string& recipient_key) const override;
    [[nodiscard]] std::expected<void, std::string> set_card_products(
        const std::string& card_id, const std::vector<std::string>& product_names,
        const std::vector<ProductRef>& product_refs) override;
    /** None: there is no sync pass. */
    [[nodiscard]] std::vector<RecipientOption> recipient_options() const override;
    /** Refused with `offline_error_text`. */
    [[nodiscard]] std::expected<std::string, std::string> assign_card_recipient(
        const std::string& card_id, const std::string& recipient_key) override;
};

}  // namespace parvelo
