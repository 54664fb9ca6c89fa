// A sync pass that changes nothing, over 10,000 recipients and their orders,
// beside each of its two listings alone, all in one run:
//   project   the GitHub Project's items, 100 pages of 100, through the real
//             `gh` client over the project's fake `gh`, each page answered
//             after a delay (a real page costs a `gh` run and a round trip);
//   orders    the shop's orders, 40 pages of 250, through the real Shopify
//             client over a loopback server, each page after a delay;
//   pass      a whole pass over both, after a first pass stored the same
//             cards and recipients, so it writes nothing new.
// The pass reads both listings at once, so it should take about as long as
// the longer of the two alone. Rounds interleave the three; medians are
// printed with the ranges. The issue phase is left out (no issues client):
// its few `gh` runs do not depend on the number of cards.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/sync/sync_pass.h"
#include "common/log/log_line.h"
#include "integrations/github/gh_cli_client.h"
#include "integrations/github/testing/fake_gh.h"
#include "integrations/http/testing/loopback_server.h"
#include "integrations/shopify/shopify_orders.h"
#include "platform/tempfiles/private_temp_dir.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

constexpr int kRecipients = 10'000;
constexpr int kProjectPageSize = 100;
constexpr int kOrdersPageSize = 250;
constexpr int kProjectPageMs = 25;
constexpr int kOrdersPageMs = 60;
constexpr int kRounds = 3;
constexpr const char* kOrdersPath = "/admin/api/2024-01/orders.json";

[[noreturn]] void die(const std::string& what) {
    log_parts("sync_pass_bench: ", what);
    std::exit(1);
}

nlohmann::json field_value(const std::string& name, const std::string& text) {
    return {{"field", {{"name", name}}}, {"text", text}};
}

// Recipient n's Project item: its key and the shop customer it is.
nlohmann::json project_item(int n) {
    const auto id = std::to_string(n);
    auto values = nlohmann::json::array();
    values.push_back(field_value("Title", "recipient-" + id));
    values.push_back(field_value("Shopify Profile URL",
                                 "https://admin.shopify.com/store/shop/customers/" + std::to_string(7'000'000 + n)));
    values.push_back(field_value("Purpose", n % 2 ? "Research" : "Outreach"));
    return {{"id", "PVTI_" + id}, {"fieldValues", {{"nodes", std::move(values)}}}};
}

// One rule per page of the Project: the first page has no cursor, page k
// answers the cursor the page before it ended with. Each page is a file
// beside the rules, so the fake reads only its own page on each run.
nlohmann::json project_rules(const std::filesystem::path& folder) {
    auto rules = nlohmann::json::array();
    const int pages = kRecipients / kProjectPageSize;
    for (int page = 0; page < pages; ++page) {
        auto nodes = nlohmann::json::array();
        for (int n = page * kProjectPageSize; n < (page + 1) * kProjectPageSize; ++n) nodes.push_back(project_item(n));
        const bool more = page + 1 < pages;
        nlohmann::json info = {{"hasNextPage", more}};
        if (more) info["endCursor"] = "c" + std::to_string(page + 1);
        const auto file = "page-" + std::to_string(page) + ".json";
        std::ofstream(folder / file)
            << nlohmann::json{{"data", {{"node", {{"items", {{"pageInfo", info}, {"nodes", nodes}}}}}}}}.dump();
        nlohmann::json rule = {{"stdout_file", file}, {"sleep_ms", kProjectPageMs}};
        if (page == 0) {
            rule["lacks"] = {"cursor="};
        } else {
            rule["has"] = {"cursor=c" + std::to_string(page)};
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

std::string orders_page(int page) {
    std::string body = R"({"orders":[)";
    for (int n = page * kOrdersPageSize; n < std::min(kRecipients, (page + 1) * kOrdersPageSize); ++n) {
        if (n != page * kOrdersPageSize) body += ',';
        body += R"({"id":)" + std::to_string(58'000'000 + n) + R"(,"customer":{"id":)" + std::to_string(7'000'000 + n) +
                R"(,"first_name":"Ada","last_name":"Lovelace","email":"ada)" + std::to_string(n) +
                R"(@example.com"},"fulfillment_status":)" + (n % 3 ? R"("fulfilled")" : "null") + "}";
    }
    return body + "]}";
}

void serve_orders(testing::LoopbackServer& shop) {
    const int pages = (kRecipients + kOrdersPageSize - 1) / kOrdersPageSize;
    std::vector<std::string> bodies;
    for (int page = 0; page < pages; ++page) bodies.push_back(orders_page(page));
    shop.on_get(kOrdersPath, [bodies, pages, base = shop.base_url()](const testing::RecordedRequest& request) {
        int page = 0;
        if (const auto at = request.query.find("page_info="); at != std::string::npos) {
            page = std::atoi(request.query.c_str() + at + 10);
        }
        auto answer = testing::CannedResponse{}
                          .with_body(bodies.at(static_cast<std::size_t>(std::clamp(page, 0, pages - 1))))
                          .with_delay(std::chrono::milliseconds(kOrdersPageMs));
        if (page + 1 < pages) {
            answer = answer.with_headers({{"Link", "<" + base + kOrdersPath + "?limit=250&page_info=" +
                                                       std::to_string(page + 1) + R"(>; rel="next")"}});
        }
        return answer;
    });
}

template <typename Work>
double seconds_of(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figure {
    std::vector<double> runs;
    [[nodiscard]] double median() const {
        auto sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    [[nodiscard]] double low() const { return *std::min_element(runs.begin(), runs.end()); }
    [[nodiscard]] double high() const { return *std::max_element(runs.begin(), runs.end()); }
};

int run() {
    auto dir = platform::PrivateTempDir::create();
    if (!dir) die(dir.error());
    setenv("XDG_CONFIG_HOME", (dir->path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir->path() / "data").c_str(), 1);
    // The shop is on loopback: no proxy may stand between.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);

    gh_testing::FakeGh gh;
    gh.set_rules(project_rules(gh.rules_path().parent_path()));
    testing::LoopbackServer shop;
    serve_orders(shop);

    auto project = std::make_shared<const GhCliClient>(GhRunner(gh.gh_path().string()));
    auto shopify = ShopifyClient::create_with_base_url("shop", "token", shop.base_url());
    if (!shopify) die(shopify.error());
    auto opened = SqliteStore::open(dir->path() / "parvelo.db");
    if (!opened) die(opened.error().debug_text());
    const SyncPassInputs inputs{.store = *opened,
                                .project = project,
                                .shopify = std::make_shared<const ShopifyClient>(std::move(*shopify)),
                                .issues = nullptr,
                                .github_project_node_id = "PVT_1",
                                .stop = nullptr,
                                .recipient_writes = nullptr};
    // The first pass stores every card; the timed ones find them unchanged.
    if (auto first = sync_once(inputs); !first) die("first pass failed: " + first.error());

    Figure project_alone;
    Figure orders_alone;
    Figure pass;
    for (int round = 0; round < kRounds; ++round) {
        project_alone.runs.push_back(seconds_of([&] {
            const auto items = project->fetch_items("PVT_1");
            if (!items || items->size() != static_cast<std::size_t>(kRecipients)) die("project listing failed");
        }));
        orders_alone.runs.push_back(seconds_of([&] {
            const auto listing = fetch_orders(*inputs.shopify, "par-velo");
            if (listing.error || listing.orders.size() != static_cast<std::size_t>(kRecipients)) {
                die("order listing failed");
            }
        }));
        pass.runs.push_back(seconds_of([&] {
            if (auto outcome = sync_once(inputs); !outcome) die("pass failed: " + outcome.error());
        }));
    }
    const auto cards = (*opened)->load_cards();
    if (!cards || cards->size() != static_cast<std::size_t>(kRecipients)) die("the pass did not store every card");

    std::printf("%d recipients and orders; Project pages of %d after %d ms, shop pages of %d after %d ms; %d rounds\n",
                kRecipients, kProjectPageSize, kProjectPageMs, kOrdersPageSize, kOrdersPageMs, kRounds);
    for (const auto& [name, figure] : {std::pair{"Project listing alone", &project_alone},
                                       std::pair{"order listing alone", &orders_alone},
                                       std::pair{"no-change pass", &pass}}) {
        std::printf("%-24s %7.2f s  (%.2f to %.2f)\n", name, figure->median(), figure->low(), figure->high());
    }
    const double longer = std::max(project_alone.median(), orders_alone.median());
    std::printf("no-change pass against the longer listing alone: %.2fx (target <= 1.2x)\n", pass.median() / longer);
    return 0;
}

}  // namespace
}  // namespace parvelo

int main() { return parvelo::run(); }
