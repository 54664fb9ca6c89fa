#pragma once
// The products screen's handlers over a throw-away SQLite store and the fake
// gh: the dashboard fixture with a store in the current client, and the unit
// and product handlers registered with test services.
#include "app/dashboard/cards/card_link_handlers.h"
#include "app/dashboard/products/product_detail_handlers.h"
#include "app/dashboard/products/serial_units.h"
#include "app/dashboard/testing/dashboard_fixture.h"
#include "app/dashboard/testing/recording_opener.h"
#include "integrations/github/testing/fake_gh.h"
#include "service/db/sqlite_store.h"


namespace parvelo::testing_support {

/** The look-up of the unit issues an earlier try may have made. */
inline std::vector<std::string> unit_lookup_args() {
    return {"api", "repos/Kestrova/ulvane-outgoing/issues?labels=pv-product-unit&state=open&sort=created&"
                   "direction=desc&per_page=100"};
}
/** The fake gh's rule answering that look-up with `issues` (none by default). */
inline nlohmann::json unit_lookup_rule(const nlohmann::json& issues = nlohmann::json::array()) {
    return {{"args", unit_lookup_args()}, {"stdout", issues.dump()}};
}

class ProductsDashboard : public Dashboard {
protected:
    void SetUp() override {
        Dashboard::SetUp();
        auto opened = SqliteStore::open(dir_ / "cache.db");
        ASSERT_TRUE(opened.has_value());
        store_ = *opened;
    }

    /** Builds the context with the store and registers the products handlers
     *  over the fake gh, the recording link opener and the scripted chooser. */
    void start_with_store() {
        start(store_);
        context_->link_opener = opener_;
        ProductDetailServices services;
        services.choose_image = [this](QPointer<MainWindow>, std::function<void(std::optional<fs::path>)> chosen) {
            ++chooser_openings_;
            chosen(chosen_file_);
        };
        services.locate_gh = [this] { return std::optional<GhRunner>(GhRunner(gh_.gh_path().string())); };
        register_product_detail_handlers(*window_, context_, services);
        register_serial_unit_handlers(*window_, context_, UnitServices{services.locate_gh});
    }

    void add_product(std::string id, std::string name, std::optional<std::int64_t> issue = std::nullopt,
                     std::optional<std::string> image = std::nullopt, std::optional<std::string> shopify = std::nullopt) {
        ASSERT_TRUE(store_->upsert_product(Product{std::move(id), std::move(name), std::move(image), std::move(shopify),
                                                   issue}));
    }
    void add_unit(std::string product_id, std::string serial, std::string state = "Created") {
        SerialInstance unit;
        unit.serial_id = std::move(serial);
        unit.product_id = std::move(product_id);
        unit.state = std::move(state);
        ASSERT_TRUE(store_->upsert_serial_instance(unit));
    }
    void store_card(const std::string& id) {
        Card card;
        card.card_id = id;
        card.recipient_name = id;
        ASSERT_TRUE(store_->save_card(card));
    }

    /** gh answers: no earlier try's unit issue, the unit issue is #`number`
     *  with database id 9000 + number, and the sub-issue link succeeds. */
    void gh_creates_issue(int number) {
        const std::string n = std::to_string(number);
        gh_.set_rules(nlohmann::json::array({
            unit_lookup_rule(),
            {{"prefix", {"issue", "create"}}, {"stdout", "https://github.com/Kestrova/ulvane-outgoing/issues/" + n + "\n"}},
            {{"prefix", {"api", "repos/Kestrova/ulvane-outgoing/issues/" + n, "--jq", ".id"}},
             {"stdout", std::to_string(9000 + number) + "\n"}},
            {{"has", {"sub_issue_id=" + std::to_string(9000 + number)}}, {"stdout", "{}"}},
        }));
    }

    std::vector<std::string> unit_serials() const {
        std::vector<std::string> serials;
        for (const auto& unit : window_->get_product_detail_units()) serials.push_back(unit.serial_id);
        return serials;
    }

    std::shared_ptr<SqliteStore> store_;
    gh_testing::FakeGh gh_;
    std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
    std::optional<fs::path> chosen_file_;
    int chooser_openings_ = 0;
};

}  // namespace parvelo::testing_support
