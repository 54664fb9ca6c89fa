/*
 * Turns card snapshots into views, views into the rows the window draws, and rows back into views.
 * Snapshots pass through `build_card_rows` and then `collect_card_data`; `write_card_tile` fills a
 * row and ends with `set_product_badges`, which later product edits use as well. Texts that repeat
 * go through `alike_texts`, one share per thread, and avatar pictures through an
 * `AvatarImageCache` when the caller passes one. The remaining functions edit rows, pick them by
 * product or recipient, or build the chips, lookup entries and product tiles.
 */
#include "app/dashboard/card_rows.h"

#include "common/text/trim.h"

#include "app/dashboard/card_text.h"
#include "integrations/discord/avatar_cache.h"
#include "service/db/sqlite_store.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <unordered_set>
#include <string_view>
#include <utility>

namespace parvelo {
namespace {

// Into the view's own storage: a filter pass refills every view, and a fresh
// string per field and card is most of its cost.
void assign_unless_empty(std::optional<std::string>& to, std::string_view text) {
    // A row holds a missing text as an empty one, so empty turns back into an absent optional
    // here. An optional that already has a string is assigned in place, which lets it reuse its
    // buffer.
    if (text.empty()) {
        to.reset();
    } else if (to) {
        to->assign(text);
    } else {
        to.emplace(text);
    }
}

// Texts many cards have alike (statuses, dates, purposes, labels, product
// names) share one block per builder thread instead of one per card.
thread_local RowTextShare alike_texts;

// The text is also how a row's badge is recognised later: `show_saved_note` compares against it,
// so both must take it from here.
const char* badge_text(CardBadgeKind kind) {
    switch (kind) {
    case CardBadgeKind::PartialData: return "Partial data";
    case CardBadgeKind::MissingNote: return "Missing note";
    case CardBadgeKind::None: return "";
    }
    return "";
}

}  // namespace

// Compares the same four fields that `show_refresh_status` writes, so the two must change
// together. Idle is the case where neither flag is set; a row with matching flags but another
// label does not count as showing the status.
bool shows_refresh_status(const CardData& row, CardRefreshStatus status) {
    const bool refreshing = status == CardRefreshStatus::Refreshing;
    const bool failed = status == CardRefreshStatus::Failed;
    return row.refreshing == refreshing && row.refresh_failed == failed && row.retry_visible == failed &&
           row.refresh_label == (refreshing ? "Refreshing..." : "Refresh");
}

void show_refresh_status(CardData& row, CardRefreshStatus status) {
    row.refreshing = status == CardRefreshStatus::Refreshing;
    row.refresh_failed = status == CardRefreshStatus::Failed;
    row.retry_visible = row.refresh_failed;  // the "Retry" chip follows the failure flag
    row.refresh_label = row.refreshing ? "Refreshing..." : "Refresh";
}

CardData build_card_tile(const CardView& view) {
    CardData row;
    assign_card_tile(row, view);
    return row;
}

// Returns the picture for `path`, reading the file again only when its size or modification time
// differs from the cached entry. The caller gets a copy of the cached `UiImage`.
UiImage AvatarImageCache::image(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The second query runs only when the first succeeded; otherwise it could reset `ec` and hide
    // that the size is unknown.
    const auto modified = ec ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, ec);
    // Without both values a later change could not be noticed, so the entry is dropped and the
    // result is not cached.
    if (ec) {
        entries_.erase(path);
        return ui_image_from_file(path);
    }
    auto [at, made] = entries_.try_emplace(path);
    auto& entry = at->second;
    if (made || entry.size != size || entry.modified != modified) {
        entry.size = size;
        entry.modified = modified;
        entry.image = ui_image_from_file(path);
    }
    // Marks the entry as asked for in this pass, which is what keeps it through the next
    // `end_pass`.
    entry.used = true;
    return entry.image;
}

// Where both caches have a path, this one's entry stays: `merge` leaves duplicates behind in
// `other`, and the clear then drops them.
void AvatarImageCache::take_from(AvatarImageCache&& other) {
    entries_.merge(other.entries_);
    other.entries_.clear();
}

// Ends a pass by dropping the pictures nobody asked for since the previous call. The erase has to
// come before the marks are reset, or every entry would go.
void AvatarImageCache::end_pass() {
    std::erase_if(entries_, [](const auto& entry) { return !entry.second.used; });
    for (auto& [path, entry] : entries_) entry.used = false;
}

namespace {

// Every field is written, those the view does not give back to their
// defaults, so a row reused from an earlier pass keeps nothing of it. A view
// given as an rvalue gives up its texts instead of having them copied.
template <typename View>
void write_card_tile(CardData& row, View&& view, AvatarImageCache* avatars) {
    // `View` deduces to a reference type for an lvalue and to the plain type for an rvalue, so
    // this tells at compile time whether the caller gave the view up.
    constexpr bool take = !std::is_lvalue_reference_v<View>;
    const auto put = [](auto& to, auto& from) {
        if constexpr (take) {
            to = std::move(from);
        } else {
            to = from;
        }
    };
    const auto put_or_clear = [&put](RowText& to, auto& text) {
        if (text) {
            put(to, *text);
        } else {
            to.clear();
        }
    };
    // Looks the text up in the thread's share and never moves from the view, even when the view is
    // an rvalue. Takes both plain strings and optionals; an absent optional gives an empty text.
    const auto put_alike = [](RowText& to, const auto& text) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(text)>, std::string>) {
            to = alike_texts.get(text);
        } else {
            to = text ? alike_texts.get(*text) : RowText();
        }
    };
    put(row.card_id, view.card_id);
    put(row.recipient_name, view.recipient_name);
    put_alike(row.shipment_status, view.shipment_status);
    put(row.note, view.note);
    // The note shown is most often the newest note whole: one block for both.
    if (view.latest_note == view.note) {
        row.latest_note = row.note;
    } else {
        put(row.latest_note, view.latest_note);
    }
    put_alike(row.contact_label, view.contact_label);
    put(row.initials, view.initials);
    put(row.unassigned_customer_name, view.unassigned_customer_name);
    put_alike(row.shipped_date, view.shipped_date);
    put_alike(row.shipment_label, view.shipment_label);
    put(row.recipient_key, view.recipient_key);
    put_alike(row.shipment_status_date, view.shipment_status_date);
    put_or_clear(row.discord_user_id, view.discord_user_id);
    put_or_clear(row.discord_username, view.discord_username);
    put_or_clear(row.email, view.email);
    put_alike(row.purpose, view.purpose);
    put_alike(row.vision_rx_od, view.vision_rx_od);
    put_alike(row.vision_rx_os, view.vision_rx_os);
    put_or_clear(row.shopify_customer_url, view.shopify_customer_url);
    put_or_clear(row.shopify_order_url, view.shopify_order_url);
    row.badge = alike_texts.get(badge_text(view.badge_kind));
    row.is_stale = view.is_stale;
    row.stale_label = view.is_stale ? "STALE" : "";
    row.retry_label = "Retry";
    // White stands for a purpose without a colour.
    row.purpose_color = view.purpose_color ? parse_hex_color(*view.purpose_color) : Rgba{255, 255, 255, 255};
    // The row's `product_names` come from the shipped names, while the chips at the end are built
    // from `view.product_names`; the two lists can differ.
    put(row.product_names, view.shipped_product_names);
    put(row.products_on_hand, view.recipient_products);
    if (!view.avatar_path) {
        row.avatar = UiImage{};
    } else {
        row.avatar = avatars ? avatars->image(*view.avatar_path) : ui_image_from_file(*view.avatar_path);
    }
    row.archive_state = static_cast<int>(view.archive_state);
    // A row built from a snapshot knows no refresh; the refresh book, kept
    // apart from the rows, is written over it where a card waits or failed.
    show_refresh_status(row, CardRefreshStatus::Idle);
    row.menu_entry_visible = true;
    row.is_unassigned = view.is_unassigned;
    // Zero means no known update time. `fill_filtered_fields_from_card_data` reads it back the
    // same way, so an absent value survives the round trip.
    row.last_updated_at = view.last_updated.value_or(0);
    row.last_status_update.clear();
    row.pending_text.clear();
    row.details_open = false;
    // Reads `view.product_names` after the moves above, which works because none of them takes
    // that field. Anything added above must leave it in place.
    set_product_badges(row, view.product_names, std::nullopt);
}

}  // namespace

void assign_card_tile(CardData& row, const CardView& view, AvatarImageCache* avatars) {
    write_card_tile(row, view, avatars);
}

void assign_card_tile(CardData& row, CardView&& view, AvatarImageCache* avatars) {
    write_card_tile(row, std::move(view), avatars);
}

CardView card_view_from_card_data(const CardData& row) {
    CardView view;
    fill_card_view_from_card_data(view, row);
    return view;
}

// Writes only the fields listed here; the others keep what the view held before. A caller that
// reuses a view must therefore not read the others as belonging to this row.
void fill_filtered_fields_from_card_data(CardView& view, const CardData& row) {
    view.card_id = row.card_id;
    view.recipient_name = row.recipient_name;
    view.shipment_status = row.shipment_status;
    view.shipment_status_date = row.shipment_status_date;
    // Resizing and then assigning keeps the strings already in the vector, so a reused view seldom
    // needs new storage for its names.
    view.product_names.resize(row.product_badges.size());
    for (std::size_t i = 0; i < row.product_badges.size(); ++i) view.product_names[i] = row.product_badges[i].name;
    view.last_updated = row.last_updated_at != 0 ? std::optional<std::int64_t>(row.last_updated_at) : std::nullopt;
    view.archive_state = archive_state_of_row(row.archive_state);
    view.contact_label = row.contact_label;
    assign_unless_empty(view.email, row.email);
    assign_unless_empty(view.purpose, row.purpose);
}

// Adds more fields to the filtered ones, but not all a view has: `latest_note` and `badge_kind`,
// for example, are not restored from the row.
void fill_card_view_from_card_data(CardView& view, const CardData& row) {
    fill_filtered_fields_from_card_data(view, row);
    view.note = row.note;
    view.initials = row.initials;
    assign_unless_empty(view.discord_user_id, row.discord_user_id);
    assign_unless_empty(view.shopify_customer_url, row.shopify_customer_url);
    assign_unless_empty(view.shopify_order_url, row.shopify_order_url);
}

std::vector<CardView> build_card_rows(const std::vector<CardSnapshot>& snapshots, const std::string& store_slug,
                                       std::chrono::system_clock::time_point now) {
    return build_card_rows(snapshots, store_slug, now, listed_avatar_files());
}

// Lists the avatar folder once, so that a lookup for each card is a search in a set. The returned
// function owns that set and is a picture of the moment: a file added later is not found until a
// new lookup is made. A folder that does not exist leaves the set empty, so no card gets an
// avatar.
AvatarFileLookup listed_avatar_files() {
    const auto dir = avatar_cache_dir();
    if (!dir) return [](const std::string& user_id) { return avatar_cache_path(user_id); };
    std::unordered_set<std::string> names;
    std::error_code ec;
    // Both the constructor and `increment` report through `ec` instead of throwing; checking it
    // first ends the loop on a failure part way through.
    for (std::filesystem::directory_iterator entry(*dir, ec), end; !ec && entry != end; entry.increment(ec)) {
        names.insert(entry->path().filename().string());
    }
    // A folder that cannot be read through is asked file by file.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return [](const std::string& user_id) { return avatar_cache_path(user_id); };
    }
    return [names = std::move(names)](const std::string& user_id) -> std::optional<std::filesystem::path> {
        auto path = avatar_cache_path(user_id);
        if (!path || !names.contains(path->filename().string())) return std::nullopt;
        return path;
    };
}

// The one `avatar_file` lookup serves every snapshot, and the views come out in the order of the
// snapshots.
std::vector<CardView> build_card_rows(const std::vector<CardSnapshot>& snapshots, const std::string& store_slug,
                                       std::chrono::system_clock::time_point now, const AvatarFileLookup& avatar_file) {
    std::vector<CardView> views;
    views.reserve(snapshots.size());
    for (const auto& snapshot : snapshots) views.push_back(build_card_view(snapshot, store_slug, now, avatar_file));
    return views;
}

std::vector<CardData> collect_card_data(const std::vector<CardView>& views) {
    std::vector<CardData> rows;
    rows.reserve(views.size());
    for (const auto& view : views) rows.push_back(build_card_tile(view));
    return rows;
}

// Makes one chip per name, in order, with the name trimmed before initials and colour are derived
// from it. Only the chip at `last_index` can get `image_url`, and an empty url counts as no image.
std::vector<NameBadgeData> avatar_rows(const std::vector<std::string>& names, std::size_t last_index,
                                       const std::optional<std::string>& image_url) {
    std::vector<NameBadgeData> chips;
    chips.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        NameBadgeData chip;
        chip.name = alike_texts.get(trim_unicode_space(names[i]));
        chip.title = chip.name;
        chip.initials = badge_initials(chip.name);
        chip.color_index = badge_color_index(chip.name);
        if (i == last_index && image_url) chip.image_url = *image_url;
        chip.has_image = !chip.image_url.empty();
        chips.push_back(std::move(chip));
    }
    return chips;
}

// Rebuilds all chips from the names, so nothing of the earlier chips is carried over. The summary
// is the first name and the number of others: "Lamp", "Desk" and "Chair" give "Lamp +2", while
// "Lamp" alone gives "Lamp".
void set_product_badges(CardData& row, const std::vector<std::string>& names,
                        const std::optional<std::string>& image_url) {
    // An empty list has to leave here: `names.size() - 1` would wrap around and `front()` needs an
    // element.
    if (names.empty()) {
        row.product_badges.clear();
        row.product_summary.clear();
        return;
    }
    row.product_badges = avatar_rows(names, names.size() - 1, image_url);
    const auto first = std::string(trim_unicode_space(names.front()));
    row.product_summary = alike_texts.get(names.size() == 1 ? first : first + " +" + std::to_string(names.size() - 1));
}

void set_product_badges_from_names(CardData& row, const std::vector<std::string>& names) {
    set_product_badges(row, names, std::nullopt);
}

// The names come back as the chips hold them, so already trimmed when `avatar_rows` made the
// chips.
std::vector<std::string> badge_names(const CardData& row) {
    std::vector<std::string> names;
    names.reserve(row.product_badges.size());
    for (const auto& chip : row.product_badges) names.emplace_back(chip.name.view());
    return names;
}

// Goes through the whole list without stopping at the first match, because a card can have more
// than one row.
void set_card_note(std::vector<CardData>& rows, const std::string& card_id, const std::string& text) {
    for (auto& row : rows) {
        if (row.card_id == card_id) show_saved_note(row, text);
    }
}

void show_saved_note(CardData& row, const std::string& text) {
    row.note = text;
    row.latest_note = text;
    // A note is there: only the missing-note badge goes, partial data stays.
    if (row.badge == badge_text(CardBadgeKind::MissingNote)) row.badge.clear();
}

// Returns copies of the matching rows. Only the chip's name is trimmed, so `name` must come in
// trimmed; the comparison is exact, including case.
std::vector<CardData> cards_with_product(const std::vector<CardData>& rows, const std::string& name) {
    std::vector<CardData> result;
    for (const auto& row : rows) {
        const bool has = std::any_of(row.product_badges.begin(), row.product_badges.end(),
                                     [&](const NameBadgeData& chip) { return std::string(trim_unicode_space(chip.name)) == name; });
        if (has) result.push_back(row);
    }
    return result;
}

std::vector<CardData> cards_of_recipient(const std::vector<CardData>& rows, const std::string& name) {
    std::vector<CardData> result;
    for (const auto& row : rows) {
        if (row.recipient_name == name) result.push_back(row);
    }
    return result;
}

// The chips and their order come from `status_chip_labels`, so a label in the filter that is not
// listed there gets no chip.
std::vector<StatusChipData> status_filter_rows(const std::set<std::string, std::less<>>& status_filter) {
    std::vector<StatusChipData> chips;
    for (const auto& label : status_chip_labels()) {
        chips.push_back({label, status_chip_color, status_filter.contains(label)});
    }
    return chips;
}

// Keeps the first `limit` products in their order and moves their texts out, which is why the list
// is taken by value. With a limit of 5 and 8 products, the loop stops at the sixth; a limit of 0
// gives no rows.
std::vector<ProductLookupData> product_lookup_rows(std::vector<Product> products, std::size_t limit) {
    std::vector<ProductLookupData> rows;
    rows.reserve(std::min(limit, products.size()));
    for (auto& product : products) {
        if (rows.size() == limit) break;
        rows.push_back({std::move(product.name), product.image_url.value_or(""), std::move(product.product_id)});
    }
    return rows;
}

std::vector<ProductTileSource> product_tile_sources(const std::vector<Product>& products) {
    std::vector<ProductTileSource> sources;
    sources.reserve(products.size());
    for (const auto& product : products) sources.push_back({product.product_id, product.name, product.image_url.value_or("")});
    return sources;
}

// A failed read gives an empty list, which the caller cannot tell from a store without products.
std::vector<ProductTileSource> product_tile_sources(SqliteStore& store) {
    auto products = store.list_products();
    if (!products) return {};
    return product_tile_sources(*products);
}

std::vector<ProductTileData> plain_product_tiles(const std::vector<ProductTileSource>& sources) {
    std::vector<ProductTileData> tiles;
    for (const auto& source : sources) {
        ProductTileData tile;
        tile.image_url = source.image_url;
        tile.name = source.name;
        tile.product_id = source.product_id;
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

// Folds only the letters A to Z, so bytes outside ASCII must match exactly and the locale plays no
// part. "Desk" equals "dESK", while an accented capital differs from its small letter.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace parvelo
